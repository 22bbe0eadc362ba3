/*
 * Runs the program on its own: a TScheduleRunner reads the schedule from the database and hands
 * each firing, once any command list going out has finished, to Apply; a TAddressWatch runs beside
 * it. LaunchShow picks the first show, and PlayStateChanged turns a Media Ended followed by
 * Stopped into the configured end-of-show step. Every start goes through StartShow, which selects
 * the show's row in the main window's list so that the window's own start path runs, with the
 * cause passed through SetNextStartCause around it. Active() gates each entry point.
 */
#include "app/Unattended.h"

#include "platform/Pause.h"
#include "playback/RunShow.h"

#include "app/AddressWatch.h"
#include "app/MainCuelark.h"
#include "model/PublicVariable.h"
#include "model/UnattendedSettings.h"
#include "platform/Log.h"
#include "platform/Pause.h"
#include "platform/Player.h"
#include "playback/RunShow.h"
#include "playback/ScheduleRunner.h"
#include "store/Database.h"
#include "store/Helpers.h"
#include "store/IniFile.h"

#include <QTimer>
#include <QTreeWidget>

namespace {
// Used only for the log; empty when there is no show file or no name.
QString ShowName(int64_t showID) {
    return ShowIniFile ? ShowIniFile->ReadString(QString::number(showID),
                                                 QStringLiteral("ShowName"), QString())
                       : QString();
}

// StartShow takes this position as the row in lsvShow, so the Shows vector and the list are in the
// same order; -1 when no show has the ID.
int ShowIndex(int64_t showID) {
    for (size_t i = 0; i < Shows.size(); ++i)
        if (Shows[i].ShowID == showID)
            return static_cast<int>(i);
    return -1;
}
} // namespace

TUnattended::TUnattended(TfrmMainCuelark* window, std::unique_ptr<IScheduleClock> clock)
    : QObject(window), window_(window) {
    runner_ = new TScheduleRunner(
        std::move(clock), [] { return ReadSchedule(DBConnection); },
        [this](const TScheduleFiring& f) {
            // An entry due while a command list goes out acts after it.
            RunAfterList(this, [this, f] { Apply(f); });
        },
        this);
    addressWatch_ = new TAddressWatch(window, this);
}

TUnattended::~TUnattended() = default;

// False once Stop was called, while the program closes, or before the window has its player and
// show list.
bool TUnattended::Active() const {
    return !stopped_ && !AppClosing && window_ && window_->wmp && window_->lsvShow;
}

void TUnattended::Start() {
    stopped_ = false;
    // Without a connection the runner never starts, so LaunchShow skips the schedule and goes
    // straight to StartShowID.
    if (DBConnection && DBConnection->Connected()) {
        try {
            // A failure to add the table is logged and the runner is started anyway.
            EnsureScheduleTable(DBConnection);
        } catch (const std::exception& e) {
            qCWarning(lcStore, "Cannot add the table Schedule: %s", e.what());
        }
        runner_->Start(pblAppPath(QStringLiteral("Database/DB.sqlite")));
    } else {
        qCWarning(lcShow, "Schedule: no database; the schedule rests");
    }
    addressWatch_->Start();
    // A zero-delay single shot defers the launch until the event loop runs, after Start has
    // returned.
    QTimer::singleShot(0, this, [this] { LaunchShow(); });
}

void TUnattended::Stop() {
    stopped_ = true;
    runner_->Stop();
    addressWatch_->Stop();
}

int64_t TUnattended::LaunchShow() {
    if (!Active())
        return 0;
    if (runner_->Running()) {
        const int64_t now = runner_->Clock().Now().LocalSecond;
        // When the show the schedule names is not in the list, StartShow returns false and the
        // StartShowID fallback below is tried.
        if (const std::optional<TScheduleFiring> resume =
                ScheduleRules::ResumeAt(runner_->Entries(), now)) {
            const QString cause =
                QStringLiteral("on launch, resuming the schedule's start at %1 (entry %2)")
                    .arg(ScheduleRules::TimeText(resume->Entry.SecondOfDay))
                    .arg(resume->Entry.ScheduleID);
            if (StartShow(resume->Entry.ShowID, cause))
                return resume->Entry.ShowID;
        }
    }
    const TUnattendedSettings settings = ReadUnattendedSettings();
    // A StartShowID of 0 means none is set.
    if (settings.StartShowID != 0 && StartShow(settings.StartShowID, QStringLiteral("on launch")))
        return settings.StartShowID;
    return 0;
}

bool TUnattended::StartShow(int64_t showID, const QString& cause) {
    if (!Active())
        return false;
    const int index = ShowIndex(showID);
    QTreeWidgetItem* item = index >= 0 ? window_->lsvShow->topLevelItem(index) : nullptr;
    if (!item) {
        qCWarning(lcShow, "Show %lld not found; not started (%s)", static_cast<long long>(showID),
                  qPrintable(cause));
        return false;
    }
    qCInfo(lcShow, "Starting show %lld \"%s\" (%s)", static_cast<long long>(showID),
           qPrintable(ShowName(showID)), qPrintable(cause));
    // Cleared so that a Stopped following this start runs AtEnd only if a new Media Ended comes
    // first.
    endedPending_ = false;
    // Making the row current and selected again would emit no change, so the start is called
    // directly.
    if (item->isSelected() && window_->lsvShow->currentItem() == item) {
        // Selecting it again would change nothing: as the double-click does.
        SetNextStartCause(cause);
        window_->StartSelectedShow();
        SetNextStartCause(QString());
    } else {
        // The list's own handler starts it, as for a click.
        SetNextStartCause(cause);
        window_->lsvShow->setCurrentItem(item);
        item->setSelected(true);
        SetNextStartCause(QString());
    }
    return true;
}

void TUnattended::Apply(const TScheduleFiring& firing) {
    if (!Active())
        return;
    const TScheduleEntry& e = firing.Entry;
    switch (e.Action) {
    case TScheduleAction::Start:
        StartShow(e.ShowID, QStringLiteral("schedule, entry %1 at %2")
                                .arg(e.ScheduleID)
                                .arg(ScheduleRules::TimeText(e.SecondOfDay)));
        break;
    case TScheduleAction::Stop:
        qCInfo(lcShow, "Stopping the player (schedule, entry %lld at %s)",
               static_cast<long long>(e.ScheduleID),
               qPrintable(ScheduleRules::TimeText(e.SecondOfDay)));
        // The Stopped or Paused this causes is not the end of a show, so a pending Media Ended is
        // dropped.
        endedPending_ = false;
        window_->wmp->Stop();
        break;
    case TScheduleAction::Pause:
        qCInfo(lcShow, "Pausing the player (schedule, entry %lld at %s)",
               static_cast<long long>(e.ScheduleID),
               qPrintable(ScheduleRules::TimeText(e.SecondOfDay)));
        endedPending_ = false;
        window_->wmp->Pause();
        break;
    }
}

// Only Media Ended then Stopped with none of Playing, Paused or Transitioning between them runs
// AtEnd; other states leave the flag as it is.
void TUnattended::PlayStateChanged(int newState) {
    switch (newState) {
    case IPlayer::psMediaEnded:
        endedPending_ = true;
        break;
    case IPlayer::psStopped:
        if (endedPending_) {
            endedPending_ = false;
            AtEnd();
        }
        break;
    case IPlayer::psPlaying:
    case IPlayer::psPaused:
    case IPlayer::psTransitioning:
        endedPending_ = false;
        break;
    default:
        break;
    }
}

void TUnattended::AtEnd() {
    // PlayingShowID of 0 or below means no show is playing, so there is nothing to follow.
    if (!Active() || PlayingShowID <= 0)
        return;
    // The settings are read anew at each end, so a change applies without a restart.
    const TUnattendedSettings settings = ReadUnattendedSettings();
    switch (settings.AtEnd) {
    case TAtEnd::Stop:
        qCInfo(lcShow, "Show %d ended", PlayingShowID);
        break;
    case TAtEnd::Repeat:
        StartShow(PlayingShowID, QStringLiteral("repeat at end"));
        break;
    case TAtEnd::Next: {
        const int index = ShowIndex(PlayingShowID);
        if (index < 0 || Shows.empty())
            return;
        // Wraps round: with 4 shows, the show at index 3 is followed by (3 + 1) % 4 = 0, the
        // first.
        const size_t next = (static_cast<size_t>(index) + 1) % Shows.size();
        StartShow(Shows[next].ShowID, QStringLiteral("next at end of show %1").arg(PlayingShowID));
        break;
    }
    }
}
