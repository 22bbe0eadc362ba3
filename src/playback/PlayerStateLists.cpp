#include "playback/PlayerStateLists.h"

#include "commands/CommandRows.h"
#include "commands/Dispatch.h"
#include "platform/Player.h"
#include "model/PublicVariable.h"
#include "store/Database.h"

#include <vector>

void wmpPlayStateChange(IPlayer* wmp, int newState) {
    if (AppClosing)
        return;
    if (newState != IPlayer::psStopped && newState != IPlayer::psPaused &&
        newState != IPlayer::psPlaying)
        return;
    SendPlayerStateCommands(newState);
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
    if (!DBQuery3)
        return;
    const std::vector<TControlObject> list =
        ReadCommandsToSend(*DBQuery3, QString("select * from ") + table + " order by SequenceNo ");
    RunCommandList(list, true, QString::fromLatin1(name));
}
