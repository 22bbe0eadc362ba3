#pragma once
// The schedule's rules, on plain numbers: which entries fall due between two
// local wall-clock times, when the next one does, what a restart resumes,
// and how the schedule follows a clock that jumps. No widgets, no timers and
// no clock of its own: the runner (playback/ScheduleRunner) reads the clock
// and hands the readings in, tests hand in tables of them.
//
// Local time is counted in "local seconds": seconds since 1970-01-01
// 00:00:00 on the local wall clock, as if that clock were UTC (so day n
// starts at n * 86400 whatever the time zone and daylight saving).
#include "store/ScheduleTable.h"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// One occurrence of an entry: the entry (a copy) and the local second it is for.
struct TScheduleFiring {
    TScheduleEntry Entry;
    int64_t LocalSecond = 0;
    bool operator==(const TScheduleFiring&) const = default;
};

namespace ScheduleRules {
// 0 Monday ... 6 Sunday, for the day that local second lies in.
int Weekday(int64_t localSecond);
// Whether a days mask (bit 0 Monday ... bit 6 Sunday) takes that day.
bool RunsOn(int days, int64_t localSecond);

// The occurrences of the enabled entries in (from, to], in time order, those
// at one second in ScheduleID order. An empty range gives none; a range
// longer than two days is cut to its last two days.
std::vector<TScheduleFiring> DueBetween(const std::vector<TScheduleEntry>& entries, int64_t from,
                                        int64_t to);

// The first local second after `after` at which an enabled entry falls due
// (within the next 8 days), or nothing.
std::optional<int64_t> NextDueAfter(const std::vector<TScheduleEntry>& entries, int64_t after);

// The start to resume when the program starts at local second now: the last
// occurrence in (now - 24 h, now] when it starts a show (a later stop or
// pause means the schedule wants nothing playing).
std::optional<TScheduleFiring> ResumeAt(const std::vector<TScheduleEntry>& entries, int64_t now);

// "Every day", "Mon-Fri", "Sat, Sun", "Mon, Wed, Fri", "Never".
const char* DayName(int weekday);
QString DaysText(int days);
// "HH:MM:SS".
QString TimeText(int secondOfDay);
} // namespace ScheduleRules

// One reading of the clock: wall time (UTC milliseconds since 1970), a
// monotonic time (milliseconds, never jumps) and the wall time as local seconds.
struct TClockReading {
    int64_t WallMs = 0;
    int64_t MonotonicMs = 0;
    int64_t LocalSecond = 0;
};

// Follows the clock from reading to reading and tells what falls due:
// - normally everything in (last local second, this one];
// - the wall clock jumping back (set back, or the repeated hour at the end
//   of daylight saving time) fires no occurrence twice: what fired is
//   remembered for two days;
// - the wall clock jumping forward by up to MaxForwardJumpMs (measured
//   against the monotonic clock) fires what it skipped, once; a longer jump
//   (or the machine asleep longer) fires none of what it skipped;
// - daylight saving follows local time: an entry fires at its wall-clock
//   second in summer and winter alike; an entry inside the hour skipped in
//   spring fires when that hour is skipped (the local time reaches it at once).
class TScheduleTracker {
  public:
    static constexpr int64_t MaxForwardJumpMs = 5 * 60 * 1000;

    enum class TClockEvent { None, JumpedBack, JumpedForward, JumpedTooFar };
    struct TStep {
        std::vector<TScheduleFiring> Due;
        TClockEvent Event = TClockEvent::None;
        int64_t JumpMs = 0; // wall time moved this much more than the monotonic time
    };

    // From now on: nothing up to this reading fires.
    void Reset(const TClockReading& now);
    bool Started() const { return started_; }
    // What falls due from the last reading up to this one.
    TStep Advance(const std::vector<TScheduleEntry>& entries, const TClockReading& now);
    // The local second up to which everything has been looked at.
    int64_t Mark() const { return mark_; }

  private:
    bool started_ = false;
    TClockReading last_;
    int64_t mark_ = 0;
    // (ScheduleID, local second) of what fired, for two days back.
    std::set<std::pair<int64_t, int64_t>> fired_;
};
