/*
 * Starts shows picked in the show list and fires their time points on each tick of the run-show
 * timer. The reason for the next start is held in one shared string that StartSelectedShow reads.
 * The tick finds every time point at the current whole second of the player's position and sends
 * its commands in order.
 */
#include "playback/RunShow.h"

#include "commands/Dispatch.h"
#include "platform/BusyCursor.h"
#include "platform/Log.h"
#include "platform/Player.h"
#include "model/PublicVariable.h"
#include "playback/ShowModel.h"
#include "store/IniFile.h"

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// One string shared by every caller, so a cause set by one caller is read by the next start.
QString& nextStartCause() {
    static QString cause;
    return cause;
}
} // namespace

void SetNextStartCause(const QString& cause) {
    nextStartCause() = cause;
}

void StartSelectedShow(QTreeWidget* lsvShow, IPlayer* wmp, int& CurrentShowIndex) {
    QTreeWidgetItem* item = lsvShow->currentItem();
    if (!item || !item->isSelected())
        return;
    // Column 1 holds the show ID; text that is not a number gives 0. If no show has that ID,
    // CurrentShowIndex keeps its old value.
    const QString s = item->text(1);
    const int showID = s.toInt();
    for (size_t i = 0; i < Shows.size(); ++i) {
        if (Shows[i].ShowID == showID) {
            CurrentShowIndex = static_cast<int>(i);
            break;
        }
    }
    const QString url = ShowIniFile ? ShowIniFile->ReadString(s, "URL", QString()) : QString();

    const QString cause =
        nextStartCause().isEmpty() ? QStringLiteral("a click in the show list") : nextStartCause();
    TBusyList busy(lsvShow);
    try {
        // New media load time points and start from the top; the same non-empty media only resume
        // when not already playing; an empty URL the player also holds does nothing.
        if (wmp->URL() != url) {
            qCInfo(lcShow, "Starting show %d (%s) by %s: %s", showID, qPrintable(item->text(0)),
                   qPrintable(cause), qPrintable(url));
            LoadShowTimePoints(s);
            wmp->SetURL(url);
            wmp->Play();
            PlayingShowID = showID;
        } else if (!wmp->URL().isEmpty() && wmp->PlayState() != IPlayer::psPlaying) {
            qCInfo(lcShow, "Playing show %d (%s) on by %s", showID, qPrintable(item->text(0)),
                   qPrintable(cause));
            wmp->Play();
        }
    } catch (const std::exception& e) {
        qCWarning(lcShow, "Starting show %d failed: %s", showID, e.what());
    }
}

void timerRunShowTimer(IPlayer* wmp, int CurrentShowIndex) {
    try {
        if (AppClosing)
            return;
        if (wmp->PlayState() != IPlayer::psPlaying)
            return;
        const double position = wmp->CurrentPosition();
        // Out-of-range or non-finite positions are skipped so the int64 conversion below cannot
        // overflow.
        if (!std::isfinite(position) || std::fabs(position) > 1e9)
            return;
        // Truncation puts 12.9 s into second 12.
        const auto p = static_cast<int64_t>(std::trunc(position));
        if (CurrentShowIndex < 0 || static_cast<size_t>(CurrentShowIndex) >= Shows.size())
            return;
        const size_t show = static_cast<size_t>(CurrentShowIndex);
        // Time points are held in second order: the first one at this second
        // is found without walking the show.
        const std::vector<TTimePoint>& timePoints = Shows[show].TimePoints;
        const auto first = std::lower_bound(
            timePoints.begin(), timePoints.end(), p,
            [](const TTimePoint& tp, int64_t second) { return tp.SecondOfTimePoint < second; });
        for (auto i = static_cast<size_t>(first - timePoints.begin());; ++i) {
            // Looked up afresh each time: an error box shown while sending runs
            // events, and one of them may reload the show's time points.
            if (show >= Shows.size() || i >= Shows[show].TimePoints.size())
                return;
            const TTimePoint& tp = Shows[show].TimePoints[i];
            if (tp.SecondOfTimePoint != p)
                return;
            // An empty time point ends the tick: later ones at this second wait.
            if (tp.Commands.empty())
                return;
            // A copy, because sending may reload the time points and leave a reference pointing at
            // freed memory.
            const std::vector<TControlObject> commands = tp.Commands;
            RunCommandList(commands, false, "time point " + TimePointCaption(p));
        }
    } catch (const std::exception& e) {
        qCWarning(lcShow, "Sending a time point failed: %s", e.what());
    }
}
