/*
 * Works out schedule occurrences on local seconds: which entries fall due in a half-open range,
 * the next due time, and the show start to resume after a restart. Every occurrence is built as
 * day times 86400 plus the entry's SecondOfDay, for each day the range touches, and kept only if
 * its weekday bit is set. TScheduleTracker keeps the last reading, a mark up to which everything
 * has been looked at, and a set of what already fired; Advance compares wall and monotonic time to
 * tell a jump back, a jump forward and a jump too far apart, and feeds (mark, now] to DueBetween.
 * Reset must come first; the first Advance only performs it.
 */
#include "model/ScheduleRules.h"

#include <QStringList>
#include <algorithm>

namespace {
constexpr int64_t Day = ScheduleSecondsPerDay;

// Rounds toward minus infinity instead of toward zero: -1 / 86400 truncates to 0, but the
// remainder is non-zero and the signs differ, so q becomes -1 and local second -1 lies in day -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// An entry counts only when it is enabled, takes at least one weekday and has a second inside one
// day.
bool Valid(const TScheduleEntry& e) {
    return e.Enabled && (e.Days & ScheduleEveryDay) != 0 && e.SecondOfDay >= 0 &&
           e.SecondOfDay < Day;
}

// Time first; ties at one second go by ScheduleID, so the order never depends on the order of
// entries.
bool Earlier(const TScheduleFiring& a, const TScheduleFiring& b) {
    if (a.LocalSecond != b.LocalSecond)
        return a.LocalSecond < b.LocalSecond;
    return a.Entry.ScheduleID < b.Entry.ScheduleID;
}
} // namespace

namespace ScheduleRules {
int Weekday(int64_t localSecond) {
    // 1970-01-01 was a Thursday (3, counting Monday as 0).
    const int64_t day = FloorDiv(localSecond, Day);
    // The added 7 and second modulo keep the result in 0..6 for days before 1970: day -4 gives (-1
    // % 7 + 7) % 7 = 6, a Sunday.
    return static_cast<int>(((day + 3) % 7 + 7) % 7);
}

bool RunsOn(int days, int64_t localSecond) {
    return (days >> Weekday(localSecond)) & 1;
}

std::vector<TScheduleFiring> DueBetween(const std::vector<TScheduleEntry>& entries, int64_t from,
                                        int64_t to) {
    std::vector<TScheduleFiring> out;
    if (to <= from)
        return out;
    // Cuts any longer range to its last two days, so a long gap cannot produce a flood of old
    // occurrences.
    from = std::max(from, to - 2 * Day);
    const int64_t firstDay = FloorDiv(from, Day);
    const int64_t lastDay = FloorDiv(to, Day);
    for (int64_t day = firstDay; day <= lastDay; ++day) {
        for (const TScheduleEntry& e : entries) {
            if (!Valid(e))
                continue;
            const int64_t at = day * Day + e.SecondOfDay;
            // Half-open: an occurrence exactly at from belongs to the previous call, one at to to
            // this one.
            if (at > from && at <= to && RunsOn(e.Days, at))
                out.push_back({e, at});
        }
    }
    std::sort(out.begin(), out.end(), Earlier);
    return out;
}

std::optional<int64_t> NextDueAfter(const std::vector<TScheduleEntry>& entries, int64_t after) {
    std::optional<int64_t> best;
    const int64_t firstDay = FloorDiv(after, Day);
    // Days are visited in increasing order and every SecondOfDay is under one day, so the first
    // day that gives an occurrence holds the earliest one; the loop stops there.
    for (int64_t day = firstDay; day <= firstDay + 8 && !best; ++day) {
        for (const TScheduleEntry& e : entries) {
            if (!Valid(e))
                continue;
            const int64_t at = day * Day + e.SecondOfDay;
            if (at > after && RunsOn(e.Days, at) && (!best || at < *best))
                best = at;
        }
    }
    return best;
}

std::optional<TScheduleFiring> ResumeAt(const std::vector<TScheduleEntry>& entries, int64_t now) {
    // due is sorted, so back() is the latest occurrence of the last 24 hours; if it is not a
    // Start, nothing is resumed.
    const std::vector<TScheduleFiring> due = DueBetween(entries, now - Day, now);
    if (due.empty() || due.back().Entry.Action != TScheduleAction::Start)
        return std::nullopt;
    return due.back();
}

const char* DayName(int weekday) {
    static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return weekday >= 0 && weekday < 7 ? names[weekday] : "";
}

QString DaysText(int days) {
    // Bits above Sunday are dropped; 0x1F is bits 0 to 4, Monday to Friday, and 0x15 gives "Mon,
    // Wed, Fri".
    days &= ScheduleEveryDay;
    if (days == ScheduleEveryDay)
        return QStringLiteral("Every day");
    if (days == 0)
        return QStringLiteral("Never");
    if (days == 0x1F)
        return QStringLiteral("Mon-Fri");
    QStringList names;
    for (int d = 0; d < 7; ++d)
        if ((days >> d) & 1)
            names << QString::fromLatin1(DayName(d));
    return names.join(QStringLiteral(", "));
}

QString TimeText(int secondOfDay) {
    // Zero-padded to two digits each: 3725 gives "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(secondOfDay / 3600, 2, 10, QLatin1Char('0'))
        .arg((secondOfDay % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(secondOfDay % 60, 2, 10, QLatin1Char('0'));
}
} // namespace ScheduleRules

void TScheduleTracker::Reset(const TClockReading& now) {
    started_ = true;
    last_ = now;
    // Everything up to this reading counts as looked at, so an occurrence at exactly now does not
    // fire.
    mark_ = now.LocalSecond;
    fired_.clear();
}

TScheduleTracker::TStep TScheduleTracker::Advance(const std::vector<TScheduleEntry>& entries,
                                                  const TClockReading& now) {
    TStep step;
    if (!started_) {
        Reset(now);
        return step;
    }
    // The wall clock's move minus the monotonic clock's move: wall 61000 ms on, monotonic 1000 ms
    // on gives 60000, a clock set forward one minute.
    step.JumpMs = (now.WallMs - last_.WallMs) - (now.MonotonicMs - last_.MonotonicMs);
    last_ = now;
    // What fired two days ago or more, or lies two days ahead (a clock set
    // back far), can no longer come round again.
    std::erase_if(fired_, [&](const std::pair<int64_t, int64_t>& f) {
        return f.second < now.LocalSecond - 2 * Day || f.second > now.LocalSecond + 2 * Day;
    });

    // Checked before the forward jump, so a clock set back never fires here; the mark moves back
    // and fired_ keeps the occurrences from firing a second time when the time comes round again.
    if (now.LocalSecond < mark_) {
        // Set back, or the hour repeated at the end of summer time: from
        // here on, with what fired already passed over.
        step.Event = TClockEvent::JumpedBack;
        mark_ = now.LocalSecond;
        return step;
    }
    // More than five minutes ahead: the mark jumps to now, so everything skipped is passed over.
    if (step.JumpMs > MaxForwardJumpMs) {
        step.Event = TClockEvent::JumpedTooFar;
        mark_ = now.LocalSecond;
        return step;
    }
    // Between one second and five minutes the skipped range still fires below; the event is
    // reported as well.
    if (step.JumpMs > 1000)
        step.Event = TClockEvent::JumpedForward;
    for (TScheduleFiring& f : ScheduleRules::DueBetween(entries, mark_, now.LocalSecond)) {
        // insert fails for a (ScheduleID, second) already in fired_, so an occurrence reached
        // again after a jump back is dropped.
        if (fired_.insert({f.Entry.ScheduleID, f.LocalSecond}).second)
            step.Due.push_back(std::move(f));
    }
    mark_ = now.LocalSecond;
    return step;
}
