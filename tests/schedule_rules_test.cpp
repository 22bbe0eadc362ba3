// The schedule's rules on plain numbers (model/ScheduleRules): the days mask,
// which entries fall due between two local times, the next due second, what
// a restart resumes, and how the tracker follows a clock that jumps or
// changes to and from daylight saving time. Tables of cases; no timers.
#include "model/ScheduleRules.h"
#include "playback/ScheduleRunner.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {
constexpr int64_t Day = 86400;
// 2024-01-01, a Monday, 00:00:00 local.
constexpr int64_t Monday = 19723 * Day;
constexpr int64_t H = 3600;
constexpr int64_t M = 60;

TScheduleEntry Entry(int64_t id, int second, TScheduleAction action = TScheduleAction::Start,
                     int days = 127, int64_t show = 1, bool enabled = true) {
    TScheduleEntry e;
    e.ScheduleID = id;
    e.SecondOfDay = second;
    e.Action = action;
    e.Days = days;
    e.ShowID = show;
    e.Enabled = enabled;
    return e;
}

std::vector<int64_t> Ids(const std::vector<TScheduleFiring>& firings) {
    std::vector<int64_t> out;
    for (const TScheduleFiring& f : firings)
        out.push_back(f.Entry.ScheduleID);
    return out;
}

TEST(ScheduleRules, WeekdaysAndTheDaysMask) {
    const struct {
        int64_t local;
        int weekday;
    } days[] = {
        {0, 3},                    // 1970-01-01, a Thursday
        {Monday, 0},               // 2024-01-01
        {Monday + 6 * Day, 6},     // Sunday
        {Monday + 7 * Day - 1, 6}, // Sunday's last second
        {Monday + 7 * Day, 0},
        {-1, 2}, // 1969-12-31, a Wednesday
    };
    for (const auto& d : days) {
        SCOPED_TRACE(d.local);
        EXPECT_EQ(ScheduleRules::Weekday(d.local), d.weekday);
    }
    const struct {
        int mask;
        int64_t local;
        bool runs;
    } masks[] = {
        {1, Monday, true}, // bit 0 Monday
        {1, Monday + Day, false},
        {2, Monday + Day + 5, true},  // bit 1 Tuesday
        {64, Monday + 6 * Day, true}, // bit 6 Sunday
        {64, Monday + 5 * Day, false},
        {0x1F, Monday + 4 * Day, true},  // Mon-Fri: Friday
        {0x1F, Monday + 5 * Day, false}, // Saturday
        {127, Monday + 3 * Day, true},
        {0, Monday, false},
    };
    for (const auto& m : masks) {
        SCOPED_TRACE(testing::Message() << m.mask << " " << m.local);
        EXPECT_EQ(ScheduleRules::RunsOn(m.mask, m.local), m.runs);
    }
    EXPECT_EQ(ScheduleRules::DaysText(127), "Every day");
    EXPECT_EQ(ScheduleRules::DaysText(0x1F), "Mon-Fri");
    EXPECT_EQ(ScheduleRules::DaysText(0x60), "Sat, Sun");
    EXPECT_EQ(ScheduleRules::DaysText(0x15), "Mon, Wed, Fri");
    EXPECT_EQ(ScheduleRules::DaysText(0), "Never");
    EXPECT_EQ(ScheduleRules::TimeText(0), "00:00:00");
    EXPECT_EQ(ScheduleRules::TimeText(9 * 3600 + 5 * 60 + 7), "09:05:07");
    EXPECT_EQ(ScheduleRules::TimeText(86399), "23:59:59");
}

TEST(ScheduleRules, WhatFallsDueBetweenTwoLocalTimes) {
    const std::vector<TScheduleEntry> entries = {
        Entry(1, 9 * H),                                         // every day 09:00
        Entry(2, 9 * H, TScheduleAction::Stop),                  // the same second, later ID
        Entry(3, 18 * H, TScheduleAction::Stop, 0x1F),           // weekdays 18:00
        Entry(4, 12 * H, TScheduleAction::Start, 127, 1, false), // disabled
        Entry(5, 0),                                             // midnight
        Entry(6, 10 * H, TScheduleAction::Pause, 0x40),          // Sundays 10:00
    };
    const struct {
        const char* what;
        int64_t from, to;
        std::vector<int64_t> ids;
    } cases[] = {
        {"the second itself, both in ID order", Monday + 9 * H - 1, Monday + 9 * H, {1, 2}},
        {"the range is open at its start", Monday + 9 * H, Monday + 9 * H + 1, {}},
        {"an empty range", Monday + 9 * H, Monday + 9 * H, {}},
        {"a range backwards", Monday + 9 * H + 5, Monday + 9 * H, {}},
        {"a disabled entry never", Monday + 11 * H, Monday + 13 * H, {}},
        {"weekdays: Friday 18:00", Monday + 4 * Day + 17 * H, Monday + 4 * Day + 19 * H, {3}},
        {"weekdays: not Saturday", Monday + 5 * Day + 17 * H, Monday + 5 * Day + 19 * H, {}},
        {"Sundays only", Monday + 6 * Day + 9 * H + 30 * M, Monday + 6 * Day + 10 * H, {6}},
        {"across midnight", Monday + Day - 10, Monday + Day + 10, {5}},
        {"a whole day in time order", Monday + 1, Monday + Day, {1, 2, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ids(ScheduleRules::DueBetween(entries, c.from, c.to)), c.ids);
    }
    const std::vector<TScheduleFiring> due =
        ScheduleRules::DueBetween(entries, Monday + 8 * H, Monday + 10 * H);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].LocalSecond, Monday + 9 * H);
}

TEST(ScheduleRules, TheNextDueSecond) {
    const std::vector<TScheduleEntry> entries = {
        Entry(1, 9 * H, TScheduleAction::Start, 0x40), // Sundays 09:00
        Entry(2, 8 * H, TScheduleAction::Start, 127, 1, false),
    };
    EXPECT_EQ(ScheduleRules::NextDueAfter(entries, Monday), Monday + 6 * Day + 9 * H);
    EXPECT_EQ(ScheduleRules::NextDueAfter(entries, Monday + 6 * Day + 9 * H),
              Monday + 13 * Day + 9 * H);
    EXPECT_EQ(ScheduleRules::NextDueAfter({}, Monday), std::nullopt);
    EXPECT_EQ(ScheduleRules::NextDueAfter({Entry(3, 5, TScheduleAction::Start, 0)}, Monday),
              std::nullopt)
        << "no day in the mask";
    EXPECT_EQ(ScheduleRules::NextDueAfter({Entry(4, 5)}, Monday + 4), Monday + 5);
}

TEST(ScheduleRules, WhatARestartResumes) {
    const std::vector<TScheduleEntry> entries = {
        Entry(1, 9 * H, TScheduleAction::Start, 127, 7),   Entry(2, 12 * H, TScheduleAction::Pause),
        Entry(3, 13 * H, TScheduleAction::Start, 127, 8),  Entry(4, 18 * H, TScheduleAction::Stop),
        Entry(5, 20 * H, TScheduleAction::Start, 0x40, 9), // Sundays only
    };
    const struct {
        const char* what;
        int64_t now;
        std::optional<int64_t> show;
    } cases[] = {
        {"after the start at 09:00", Monday + 10 * H, 7},
        {"at the start's own second", Monday + 9 * H, 7},
        {"after the pause: nothing", Monday + 12 * H + 30 * M, std::nullopt},
        {"after the second start", Monday + 17 * H, 8},
        {"after the stop: nothing", Monday + 19 * H, std::nullopt},
        {"before 09:00 the day before's stop counts", Monday + Day + 8 * H, std::nullopt},
        {"Sunday evening's start", Monday + 6 * Day + 21 * H, 9},
        {"... still at Monday's 08:00 (within 24 h)", Monday + 7 * Day + 8 * H, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto resume = ScheduleRules::ResumeAt(entries, c.now);
        EXPECT_EQ(resume ? std::optional<int64_t>(resume->Entry.ShowID) : std::nullopt, c.show);
    }
    // Older than 24 hours does not count.
    EXPECT_EQ(ScheduleRules::ResumeAt({Entry(1, 9 * H, TScheduleAction::Start, 1)},
                                      Monday + Day + 9 * H + 1),
              std::nullopt);
    EXPECT_TRUE(ScheduleRules::ResumeAt({Entry(1, 9 * H, TScheduleAction::Start, 1)},
                                        Monday + Day + 9 * H - 1));
}

// The tracker, step by step: each row moves the wall clock and the monotonic
// clock by the given seconds (the local clock follows the wall clock, plus
// a local shift where daylight saving starts or ends) and says which entries
// fire at that reading.
struct TrackerStep {
    const char* what;
    int64_t wall;  // seconds the wall clock moves
    int64_t mono;  // seconds the monotonic clock moves
    int64_t shift; // extra seconds local time moves (daylight saving)
    std::vector<int64_t> fires;
    TScheduleTracker::TClockEvent event = TScheduleTracker::TClockEvent::None;
};

void RunSteps(const std::vector<TScheduleEntry>& entries, int64_t startLocal,
              const std::vector<TrackerStep>& steps) {
    TScheduleTracker tracker;
    TClockReading now{1'700'000'000'000, 5'000, startLocal};
    tracker.Reset(now);
    for (const TrackerStep& s : steps) {
        SCOPED_TRACE(s.what);
        now.WallMs += s.wall * 1000;
        now.MonotonicMs += s.mono * 1000;
        now.LocalSecond += s.wall + s.shift;
        const TScheduleTracker::TStep step = tracker.Advance(entries, now);
        EXPECT_EQ(Ids(step.Due), s.fires);
        EXPECT_EQ(step.Event, s.event);
    }
}

using Ev = TScheduleTracker::TClockEvent;

TEST(ScheduleTracker, NormalTicksFireEachEntryOnceAtItsSecond) {
    RunSteps({Entry(1, 9 * H), Entry(2, 9 * H + 1)}, Monday + 9 * H - 2,
             {
                 {"a second before", 1, 1, 0, {}},
                 {"09:00:00", 1, 1, 0, {1}},
                 {"the same second read again", 0, 0, 0, {}},
                 {"09:00:01", 1, 1, 0, {2}},
                 {"a minute on", 60, 60, 0, {}},
                 {"the next day at 09:00:00", Day - 61, Day - 61, 0, {1}},
             });
}

TEST(ScheduleTracker, NothingBeforeTheStartFires) {
    RunSteps({Entry(1, 9 * H)}, Monday + 9 * H, {{"a second after the start", 1, 1, 0, {}}});
}

TEST(ScheduleTracker, AJumpBackNeverFiresTwice) {
    RunSteps({Entry(1, 9 * H), Entry(2, 9 * H + 30)}, Monday + 9 * H - 1,
             {
                 {"09:00:00 fires", 1, 1, 0, {1}},
                 {"set back 10 minutes", -600, 1, 0, {}, Ev::JumpedBack},
                 {"09:00:00 again: not again", 600, 600, 0, {}},
                 {"09:00:30 has not fired yet", 30, 30, 0, {2}},
                 {"set back a minute", -60, 0, 0, {}, Ev::JumpedBack},
                 {"09:00:30 again: not again", 60, 60, 0, {}},
                 {"the next day fires as usual", Day, Day, 0, {1, 2}},
             });
}

TEST(ScheduleTracker, AJumpBackByDaysDoesNotStopTheSchedule) {
    RunSteps({Entry(1, 9 * H)}, Monday + 9 * H + 1,
             {
                 {"set back three days and a little", -3 * Day - 10, 1, 0, {}, Ev::JumpedBack},
                 {"that day's 09:00 fires", 10, 10, 0, {1}},
             });
}

TEST(ScheduleTracker, AJumpForwardOfUpTo5MinutesFiresWhatItSkippedOnce) {
    RunSteps({Entry(1, 9 * H), Entry(2, 9 * H + 2 * M), Entry(3, 9 * H + 10 * M)},
             Monday + 9 * H - 10,
             {
                 {"5 minutes forward within a second", 300, 1, 0, {1, 2}, Ev::JumpedForward},
                 {"a second later nothing again", 1, 1, 0, {}},
                 {"6 minutes forward: 09:10 skipped", 360, 1, 0, {}, Ev::JumpedTooFar},
                 {"and not fired later", 60, 60, 0, {}},
             });
}

TEST(ScheduleTracker, AJumpOfExactlyFiveMinutesAfterAMinuteOfWaitingStillFires) {
    // The jump is measured against the monotonic clock, not the time between readings.
    RunSteps({Entry(1, 9 * H + 3 * M)}, Monday + 9 * H,
             {{"a minute of waiting plus a 5-minute jump", 360, 60, 0, {1}, Ev::JumpedForward}});
}

TEST(ScheduleTracker, DaylightSavingFollowsLocalTime) {
    // Spring: at 02:00 local time goes to 03:00; the wall clock runs on.
    RunSteps({Entry(1, 2 * H + 30 * M), Entry(2, 3 * H), Entry(3, 8 * H)}, Monday + 2 * H - 1,
             {
                 {"01:59:59 -> 03:00:00: the missing hour's entry fires once, with 03:00",
                  1,
                  1,
                  H,
                  {1, 2}},
                 {"08:00 summer time", 5 * H, 5 * H, 0, {3}},
             });
    // Autumn: at 03:00 local time goes back to 02:00; the repeated hour fires nothing twice.
    RunSteps({Entry(1, 2 * H + 30 * M), Entry(2, 8 * H)}, Monday + 2 * H,
             {
                 {"02:30 the first time", 30 * M, 30 * M, 0, {1}},
                 {"03:00 -> 02:00", 30 * M, 30 * M, -H, {}, Ev::JumpedBack},
                 {"02:30 the second time", 30 * M, 30 * M, 0, {}},
                 {"08:00 winter time, 5.5 hours of real time later",
                  5 * H + 30 * M,
                  5 * H + 30 * M,
                  0,
                  {2}},
             });
}

// The machine's clock: local seconds follow the time zone's rules. Berlin
// changes to summer time on 2024-03-31 at 01:00 UTC and back on 2024-10-27
// at 01:00 UTC.
TEST(ScheduleClock, LocalSecondsFollowTheTimeZone) {
    if (!QFile::exists("/usr/share/zoneinfo/Europe/Berlin"))
        GTEST_FAIL() << "tzdata is missing (scripts/install-deps.sh installs it)";
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const int64_t march31 = 19813 * Day; // 2024-03-31 00:00 local, as local seconds
    const int64_t springUtcMs = (19813 * Day + 1 * H) * 1000;
    EXPECT_EQ(LocalSecondOf(springUtcMs - 1000), march31 + 2 * H - 1); // 01:59:59 CET
    EXPECT_EQ(LocalSecondOf(springUtcMs), march31 + 3 * H);            // 03:00:00 CEST
    const int64_t october27 = 20023 * Day;
    const int64_t autumnUtcMs = (20023 * Day + 1 * H) * 1000;
    EXPECT_EQ(LocalSecondOf(autumnUtcMs - 1000), october27 + 3 * H - 1); // 02:59:59 CEST
    EXPECT_EQ(LocalSecondOf(autumnUtcMs), october27 + 2 * H);            // 02:00:00 CET
    EXPECT_EQ(LocalSecondOf(19723LL * Day * 1000),
              Monday + 1 * H); // 2024-01-01 00:00 UTC is 01:00 CET
    // When a local second comes, seen from before a change: the timer is
    // armed to the right real time across it.
    const TSystemScheduleClock clock;
    const TClockReading beforeSpring{springUtcMs - 30'000, 0, march31 + 2 * H - 30};
    EXPECT_EQ(clock.WallMsOf(march31 + 3 * H, beforeSpring), springUtcMs);
    EXPECT_EQ(clock.WallMsOf(march31 + 3 * H + 10, beforeSpring), springUtcMs + 10'000);
    const TClockReading beforeAutumn{autumnUtcMs - 30'000, 0, october27 + 3 * H - 30};
    EXPECT_EQ(clock.WallMsOf(october27 + 4 * H, beforeAutumn), autumnUtcMs + 2 * H * 1000);
    // The skipped hour's 02:30 is never put in the past.
    EXPECT_GT(clock.WallMsOf(march31 + 2 * H + 30 * 60, beforeSpring), beforeSpring.WallMs);
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}
} // namespace
