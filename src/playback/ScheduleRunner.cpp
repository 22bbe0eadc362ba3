#include "playback/ScheduleRunner.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {
// Days from 1970-01-01 to the Julian day number.
constexpr int64_t JulianDayOf1970 = 2440588;
} // namespace

int64_t LocalSecondOf(int64_t wallMs) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(wallMs, Qt::LocalTime);
    return (local.date().toJulianDay() - JulianDayOf1970) * ScheduleSecondsPerDay +
           local.time().msecsSinceStartOfDay() / 1000;
}

int64_t IScheduleClock::WallMsOf(int64_t localSecond, const TClockReading& now) const {
    // To the start of that second: the wall clock's milliseconds into the
    // present second are already gone.
    const int64_t intoSecond = ((now.WallMs % 1000) + 1000) % 1000;
    return now.WallMs - intoSecond + (localSecond - now.LocalSecond) * 1000;
}

int64_t TSystemScheduleClock::WallMsOf(int64_t localSecond, const TClockReading& now) const {
    const int64_t fallback = IScheduleClock::WallMsOf(localSecond, now);
    int64_t day = localSecond / ScheduleSecondsPerDay;
    if (localSecond % ScheduleSecondsPerDay < 0)
        --day;
    const QDateTime at(QDate::fromJulianDay(day + JulianDayOf1970),
                       QTime::fromMSecsSinceStartOfDay(
                           static_cast<int>(localSecond - day * ScheduleSecondsPerDay) * 1000),
                       Qt::LocalTime);
    if (!at.isValid())
        return fallback;
    const int64_t wall = at.toMSecsSinceEpoch();
    // A local time that does not exist (the hour skipped in spring) may map
    // to before now: the estimate then, which is never in the past.
    return wall > now.WallMs || localSecond <= now.LocalSecond ? wall : fallback;
}

TClockReading TSystemScheduleClock::Now() const {
    static const QElapsedTimer monotonic = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    TClockReading r;
    r.MonotonicMs = monotonic.elapsed();
    r.WallMs = QDateTime::currentMSecsSinceEpoch();
    r.LocalSecond = LocalSecondOf(r.WallMs);
    return r;
}

namespace {
std::function<std::unique_ptr<IScheduleClock>()>& ClockFactory() {
    static std::function<std::unique_ptr<IScheduleClock>()> factory;
    return factory;
}
} // namespace

std::unique_ptr<IScheduleClock> NewScheduleClock() {
    if (ClockFactory())
        if (std::unique_ptr<IScheduleClock> clock = ClockFactory()())
            return clock;
    return std::make_unique<TSystemScheduleClock>();
}

void SetScheduleClockFactory(std::function<std::unique_ptr<IScheduleClock>()> factory) {
    ClockFactory() = std::move(factory);
}

TScheduleRunner::TScheduleRunner(std::unique_ptr<IScheduleClock> clock, TLoader load, TAction act,
                                 QObject* parent)
    : QObject(parent), clock_(std::move(clock)), load_(std::move(load)), act_(std::move(act)) {
    if (!clock_)
        clock_ = NewScheduleClock();
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &TScheduleRunner::Check);
    // A write to the database comes as several changes of the file: one
    // reading after they settle.
    reloadSoon_ = new QTimer(this);
    reloadSoon_->setSingleShot(true);
    reloadSoon_->setInterval(200);
    connect(reloadSoon_, &QTimer::timeout, this, &TScheduleRunner::Reload);
}

TScheduleRunner::~TScheduleRunner() = default;

void TScheduleRunner::Start(const QString& databaseFile) {
    running_ = true;
    file_ = databaseFile;
    tracker_.Reset(clock_->Now());
    WatchFile();
    Reload();
}

void TScheduleRunner::Stop() {
    running_ = false;
    timer_->stop();
    reloadSoon_->stop();
    delete watcher_;
    watcher_ = nullptr;
}

void TScheduleRunner::WatchFile() {
    if (file_.isEmpty() || !running_)
        return;
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
            // A file replaced (not written in place) drops out of the watch.
            WatchFile();
            reloadSoon_->start();
        });
    }
    if (!watcher_->files().contains(file_) && QFileInfo::exists(file_))
        watcher_->addPath(file_);
}

void TScheduleRunner::Reload() {
    if (!running_)
        return;
    try {
        std::vector<TScheduleEntry> entries = load_();
        if (entries != entries_) {
            entries_ = std::move(entries);
            qCInfo(lcShow, "Schedule: %d entries", static_cast<int>(entries_.size()));
        }
    } catch (const std::exception& e) {
        qCWarning(lcShow, "Schedule: cannot read the table Schedule: %s", e.what());
    } catch (...) {
        qCWarning(lcShow, "Schedule: cannot read the table Schedule");
    }
    // With no timer armed nothing could fall due (there was no enabled
    // entry): the time since is no gap to catch up on.
    if (!timer_->isActive())
        tracker_.Reset(clock_->Now());
    // What fell due while the entries were read is not lost: look now.
    Check();
}

void TScheduleRunner::Check() {
    if (!running_)
        return;
    const TClockReading now = clock_->Now();
    const TScheduleTracker::TStep step = tracker_.Advance(entries_, now);
    switch (step.Event) {
    case TScheduleTracker::TClockEvent::JumpedBack:
        if (step.JumpMs < -1000)
            qCInfo(lcShow, "Schedule: the clock went back %lld s; nothing fires twice",
                   static_cast<long long>(-step.JumpMs / 1000));
        else
            qCInfo(lcShow, "Schedule: local time went back (daylight saving time ended)");
        break;
    case TScheduleTracker::TClockEvent::JumpedForward:
        qCInfo(lcShow, "Schedule: the clock went forward %lld s; what it skipped fires now",
               static_cast<long long>(step.JumpMs / 1000));
        break;
    case TScheduleTracker::TClockEvent::JumpedTooFar:
        qCWarning(lcShow,
                  "Schedule: the clock went forward %lld s (more than 5 minutes); "
                  "what it skipped does not fire",
                  static_cast<long long>(step.JumpMs / 1000));
        break;
    case TScheduleTracker::TClockEvent::None:
        break;
    }
    for (const TScheduleFiring& f : step.Due) {
        if (!running_)
            return;
        if (act_)
            act_(f);
    }
    Arm();
}

void TScheduleRunner::Arm() {
    if (!running_)
        return;
    const TClockReading now = clock_->Now();
    const std::optional<int64_t> next = ScheduleRules::NextDueAfter(entries_, tracker_.Mark());
    // No enabled entry: nothing to wake for. A change to the table arms it.
    if (!next) {
        timer_->stop();
        return;
    }
    // Across a change to or from daylight saving time the clock knows when
    // the local second comes; at most a minute ahead in any case, so that a
    // clock set forward or back is seen.
    const int64_t wait = std::min<int64_t>(RecheckMs, clock_->WallMsOf(*next, now) - now.WallMs);
    timer_->start(static_cast<int>(std::max<int64_t>(wait, 0)));
}

int TScheduleRunner::ArmedMs() const {
    return timer_->isActive() ? timer_->interval() : -1;
}
