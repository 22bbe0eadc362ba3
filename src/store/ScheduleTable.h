#pragma once
// The table Schedule of DB.sqlite: when the program starts, stops or pauses
// a show by itself. One row an entry:
//   ScheduleID  integer primary key
//   Enabled     0 or 1
//   Days        bit 0 Monday ... bit 6 Sunday (127: every day)
//   SecondOfDay 0 to 86399, local wall-clock time
//   ShowID      the show an entry starts (0 for stop and pause)
//   Action      0 start the show, 1 stop, 2 pause
//   Remark      free text
// Older copies of the program do not know the table and leave it alone.
#include <QString>
#include <cstdint>
#include <vector>

class TDBConnection;

enum class TScheduleAction : int { Start = 0, Stop = 1, Pause = 2 };

struct TScheduleEntry {
    int64_t ScheduleID = 0;
    bool Enabled = true;
    int Days = 127;
    int SecondOfDay = 0;
    int64_t ShowID = 0;
    TScheduleAction Action = TScheduleAction::Start;
    QString Remark;
    bool operator==(const TScheduleEntry&) const = default;
};

constexpr int ScheduleEveryDay = 127;
constexpr int ScheduleSecondsPerDay = 86400;

// The statement that makes the table (the same as in resources/Database/DB.sql).
extern const char* const ScheduleTableDDL;

// Adds the table to a database that lacks it, in one transaction; true when
// it was added, false when it was there already. Throws EDatabaseError (the
// database is then as it was).
bool EnsureScheduleTable(TDBConnection* connection);

// Every row, in SecondOfDay then ScheduleID order. Values out of range are
// read as they make sense: Days keeps its low seven bits, an unknown Action
// and a second outside the day leave the entry disabled. Throws EDatabaseError.
std::vector<TScheduleEntry> ReadSchedule(TDBConnection* connection);

// Writes one entry: a ScheduleID of 0 inserts a row with the next free ID
// (which is returned), any other updates that row. Throws EDatabaseError.
int64_t SaveScheduleEntry(TDBConnection* connection, const TScheduleEntry& entry);
// Deletes one row. Throws EDatabaseError.
void DeleteScheduleEntry(TDBConnection* connection, int64_t scheduleID);
