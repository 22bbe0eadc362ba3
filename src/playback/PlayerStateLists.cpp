/*
 * Runs stored command lists as the player changes state. wmpPlayStateChange passes on only
 * Stopped, Paused and Playing. For Playing it first reloads the playing show's failed time points,
 * then sends the Play list, then turns full screen on. SendPlayerStateCommands maps the state to
 * its table and sends the rows in SequenceNo order; a read error is logged and reported, and the
 * rows that could be read still go out.
 */
#include "playback/PlayerStateLists.h"

#include "commands/CommandRows.h"
#include "commands/Dispatch.h"
#include "model/PublicVariable.h"
#include "platform/FaultReport.h"
#include "platform/Log.h"
#include "platform/Player.h"
#include "playback/ShowModel.h"
#include "store/Database.h"

#include <vector>

void wmpPlayStateChange(IPlayer* wmp, int newState) {
    // While the application closes, no list is sent.
    if (AppClosing)
        return;
    // Transitioning, MediaEnded and any other state send nothing.
    if (newState != IPlayer::psStopped && newState != IPlayer::psPaused &&
        newState != IPlayer::psPlaying)
        return;
    if (newState == IPlayer::psPlaying)
        ReloadFailedTimePoints();
    SendPlayerStateCommands(newState);
    // AppClosing is checked again after the list has run.
    if (newState == IPlayer::psPlaying && wmp && !AppClosing && !wmp->FullScreen())
        wmp->SetFullScreen(true);
}

void SendPlayerStateCommands(int kind) {
    const char* table = nullptr;
    const char* name = nullptr;
    switch (kind) {
    case IPlayer::psStopped:
        table = "CommandsForStop";
        name = "Stop list";
        break;
    case IPlayer::psPaused:
        table = "CommandsForPause";
        name = "Pause list";
        break;
    case IPlayer::psPlaying:
        table = "CommandsForPlay";
        name = "Play list";
        break;
    default:
        return;
    }
    // Without that query object no list is sent, whatever the state.
    if (!DBQuery3)
        return;
    const QString sql = QString("select * from ") + table + " order by SequenceNo ";
    std::vector<TControlObject> list;
    try {
        list = ReadCommandList(*DBQuery3, sql);
    } catch (const EDatabaseError& e) {
        const QString text = QStringLiteral("The %1 command list was not read whole: %2")
                                 .arg(QString::fromLatin1(table), QString::fromUtf8(e.what()));
        qCWarning(lcStore, "%s", qPrintable(text));
        ReportFault(text);
        // What can be read still goes out: the rows before the one that failed.
        list = ReadCommandsToSend(*DBQuery3, sql);
    }
    RunCommandList(list, true, QString::fromLatin1(name));
}

void ReloadFailedTimePoints() {
    // Only the first show matching PlayingShowID whose time points failed to load is reloaded.
    for (const TShow& show : Shows)
        if (show.ShowID == PlayingShowID && show.TimePointsLoadFailed) {
            LoadShowTimePoints(QString::number(show.ShowID));
            return;
        }
}
