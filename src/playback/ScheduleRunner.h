#pragma once
// Runs the schedule: reads the table Schedule, follows the clock with
// TScheduleTracker and hands each entry that falls due to its owner. It wakes
// only when needed: one single-shot timer for the next due second, at most a
// minute ahead (so that a clock set forward or back is seen within a minute),
// and a watch on the database file, so that a row written by another program
// counts at once.
#include "model/ScheduleRules.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QFileSystemWatcher;
class QTimer;

// Where the runner reads the time; tests put in one they set by hand.
class IScheduleClock {
  public:
    virtual ~IScheduleClock() = default;
    virtual TClockReading Now() const = 0;
    // The wall time (UTC ms) at which the local wall clock shows localSecond,
    // as seen from the reading now. This one keeps now's offset from UTC.
    virtual int64_t WallMsOf(int64_t localSecond, const TClockReading& now) const;
};

// The machine's clock and time zone: WallMsOf knows when daylight saving
// time starts or ends on the way.
class TSystemScheduleClock : public IScheduleClock {
  public:
    TClockReading Now() const override;
    int64_t WallMsOf(int64_t localSecond, const TClockReading& now) const override;
};

// Local seconds (see model/ScheduleRules.h) of a UTC time, in the machine's time zone.
int64_t LocalSecondOf(int64_t wallMs);

// The clock a new runner of the program takes: the machine's, unless a test
// put in a factory of its own (an empty factory restores the machine's).
std::unique_ptr<IScheduleClock> NewScheduleClock();
void SetScheduleClockFactory(std::function<std::unique_ptr<IScheduleClock>()> factory);

class TScheduleRunner : public QObject {
    Q_OBJECT
  public:
    using TLoader = std::function<std::vector<TScheduleEntry>()>;
    using TAction = std::function<void(const TScheduleFiring& firing)>;

    // clock: owned. load: reads the entries (errors leave the last ones in
    // force). act: called for each occurrence due, in order.
    TScheduleRunner(std::unique_ptr<IScheduleClock> clock, TLoader load, TAction act,
                    QObject* parent = nullptr);
    ~TScheduleRunner() override;

    // Reads the entries and starts following the clock from now: nothing
    // before now fires. databaseFile (may be empty) is watched for changes.
    void Start(const QString& databaseFile = QString());
    void Stop();
    bool Running() const { return running_; }

    // Reads the table again (after an edit) and re-arms the timer.
    void Reload();
    // Looks at the clock now: fires what fell due and re-arms the timer.
    // The timer calls it; tests call it after setting their clock.
    void Check();

    const std::vector<TScheduleEntry>& Entries() const { return entries_; }
    IScheduleClock& Clock() const { return *clock_; }
    // The timer's interval as last armed, in ms, or -1 when it is not armed.
    int ArmedMs() const;

    // The longest the timer waits before it looks at the clock again.
    static constexpr int RecheckMs = 60 * 1000;

  private:
    void Arm();
    void WatchFile();

    std::unique_ptr<IScheduleClock> clock_;
    TLoader load_;
    TAction act_;
    TScheduleTracker tracker_;
    std::vector<TScheduleEntry> entries_;
    QTimer* timer_ = nullptr;
    QTimer* reloadSoon_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QString file_;
    bool running_ = false;
};
