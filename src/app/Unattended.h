#pragma once
// What the program does by itself, for installations nobody attends: the
// schedule (table Schedule), the show started on launch ([Unattended]
// StartShowID, or the one the schedule says should be playing), what
// follows the end of a show ([Unattended] AtEnd), and the watch for the
// configured address. Owned by the main window, which hands it the player's
// state changes; every show it starts, it starts as a click on the show in
// the main window's list would, and logs why.
#include "model/ScheduleRules.h"
#include "playback/ScheduleRunner.h"

#include <QObject>
#include <QString>
#include <memory>

class TAddressWatch;
class TfrmMainCuelark;

class TUnattended : public QObject {
    Q_OBJECT
  public:
    // clock: the schedule's clock; NewScheduleClock() when null.
    explicit TUnattended(TfrmMainCuelark* window, std::unique_ptr<IScheduleClock> clock = nullptr);
    ~TUnattended() override;

    // Adds the table Schedule to a database without it, starts the schedule
    // and the address watch, and once the event loop runs starts the show
    // the launch calls for (LaunchShow).
    void Start();
    // The schedule rests and nothing more starts (the program is ending).
    void Stop();

    // On launch: the show the schedule's last entry in the past 24 hours
    // started, when that entry is a start (a restart resumes the
    // installation); otherwise [Unattended] StartShowID, when set. Returns
    // the show started, or 0.
    int64_t LaunchShow();

    // The main window's handler calls it after the state's list went out:
    // Media Ended, then Stopped (after the Stop list) applies AtEnd.
    void PlayStateChanged(int newState);

    // Starts the show as a click on it in the show list would (Play list,
    // full screen, its time points); cause goes to the log. False when there
    // is no such show or the program is ending.
    bool StartShow(int64_t showID, const QString& cause);
    // Carries out one schedule entry.
    void Apply(const TScheduleFiring& firing);

    TScheduleRunner* Runner() const { return runner_; }
    TAddressWatch* AddressWatch() const { return addressWatch_; }

  private:
    void AtEnd();
    bool Active() const;

    TfrmMainCuelark* window_;
    TScheduleRunner* runner_ = nullptr;
    TAddressWatch* addressWatch_ = nullptr;
    bool endedPending_ = false;
    bool stopped_ = false;
};
