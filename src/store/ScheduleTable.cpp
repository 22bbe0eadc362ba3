/*
 * Maintains the Schedule table: creates it when a database lacks it, reads its rows into
 * TScheduleEntry values, and inserts, updates or deletes single entries. Every function first gets
 * the database through Db, which requires an open connection. Failed statements go through Fail,
 * which throws an EDatabaseError carrying the engine's text. Out-of-range values are clamped or
 * masked both when reading and when saving.
 */
#include "store/ScheduleTable.h"

#include "platform/Log.h"
#include "store/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// A STRICT SQLite table, so the engine rejects values whose type does not match the column.
const char* const ScheduleTableDDL = "create table Schedule (\n"
                                     "    ScheduleID  integer not null primary key,\n"
                                     "    Enabled     integer,\n"
                                     "    Days        integer,\n"
                                     "    SecondOfDay integer,\n"
                                     "    ShowID      integer,\n"
                                     "    Action      integer,\n"
                                     "    Remark      text\n"
                                     ") strict";

namespace {
[[noreturn]] void Fail(const QSqlQuery& q) {
    // The driver's own message is preferred; Qt's general error text is the fallback when it is
    // empty.
    QString text = q.lastError().databaseText().trimmed();
    if (text.isEmpty())
        text = q.lastError().text().trimmed();
    throw EDatabaseError(text.toStdString());
}

QSqlDatabase& Db(TDBConnection* connection) {
    if (!connection || !connection->Connected())
        throw EDatabaseError("Database is not open");
    return connection->Database();
}

void Exec(QSqlQuery& q) {
    if (!q.exec())
        Fail(q);
}
} // namespace

bool EnsureScheduleTable(TDBConnection* connection) {
    QSqlDatabase& db = Db(connection);
    // The transaction begins outside the try, so a failed begin throws without a rollback.
    connection->BeginTrans();
    try {
        bool added = false;
        {
            QSqlQuery q(db);
            // The name is compared without regard to case, so an existing "schedule" table counts
            // as present.
            q.prepare("select count(*) from sqlite_master where type='table' and "
                      "name='Schedule' collate nocase");
            Exec(q);
            if (!q.next() || q.value(0).toLongLong() == 0) {
                QSqlQuery create(db);
                if (!create.exec(QString::fromLatin1(ScheduleTableDDL)))
                    Fail(create);
                added = true;
            }
        }
        connection->CommitTrans();
        if (added)
            qCInfo(lcStore, "Database: the table Schedule was added");
        // True only when this call created the table.
        return added;
    } catch (...) {
        // A failed rollback is only logged; the bare throw rethrows the original exception.
        try {
            connection->RollbackTrans();
        } catch (const std::exception& e) {
            // The first error is the one that counts; it goes on up.
            qCWarning(lcStore, "Database: taking back the table Schedule: %s", e.what());
        }
        throw;
    }
}

std::vector<TScheduleEntry> ReadSchedule(TDBConnection* connection) {
    QSqlDatabase& db = Db(connection);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare("select ScheduleID, Enabled, Days, SecondOfDay, ShowID, Action, Remark "
              "from Schedule order by SecondOfDay, ScheduleID");
    Exec(q);
    std::vector<TScheduleEntry> out;
    while (q.next()) {
        TScheduleEntry e;
        e.ScheduleID = q.value(0).toLongLong();
        // Only a stored 1 counts as enabled; NULL reads as 0 and so as disabled.
        e.Enabled = q.value(1).toLongLong() == 1;
        e.Days = static_cast<int>(q.value(2).toLongLong() & ScheduleEveryDay);
        const qint64 second = q.value(3).toLongLong();
        const qint64 action = q.value(5).toLongLong();
        // A row whose second lies outside 0..ScheduleSecondsPerDay-1, or whose action lies outside
        // 0..2, is kept but disabled. Its second is clamped and a bad action becomes 0; for
        // example, SecondOfDay -5 becomes 0 and Action 7 becomes 0.
        if (second < 0 || second >= ScheduleSecondsPerDay || action < 0 || action > 2) {
            e.Enabled = false;
            e.SecondOfDay =
                static_cast<int>(qBound(qint64(0), second, qint64(ScheduleSecondsPerDay - 1)));
        } else {
            e.SecondOfDay = static_cast<int>(second);
        }
        e.ShowID = q.value(4).toLongLong();
        e.Action = static_cast<TScheduleAction>(action >= 0 && action <= 2 ? action : 0);
        e.Remark = q.value(6).toString();
        out.push_back(e);
    }
    return out;
}

int64_t SaveScheduleEntry(TDBConnection* connection, const TScheduleEntry& entry) {
    QSqlDatabase& db = Db(connection);
    int64_t id = entry.ScheduleID;
    QSqlQuery q(db);
    // ScheduleID 0 means a new entry, which gets the highest ID plus one (1 in an empty table);
    // that ID is returned. An update whose ID has no row changes nothing and still returns the ID.
    if (id == 0) {
        QSqlQuery next(db);
        next.prepare("select coalesce(max(ScheduleID), 0) + 1 from Schedule");
        Exec(next);
        id = next.next() ? next.value(0).toLongLong() : 1;
        q.prepare("insert into Schedule (ScheduleID, Enabled, Days, SecondOfDay, ShowID, Action, "
                  "Remark) values (:id, :enabled, :days, :second, :show, :action, :remark)");
    } else {
        q.prepare("update Schedule set Enabled=:enabled, Days=:days, SecondOfDay=:second, "
                  "ShowID=:show, Action=:action, Remark=:remark where ScheduleID=:id");
    }
    q.bindValue(":id", QVariant::fromValue<qint64>(id));
    // The same masking and clamping as in ReadSchedule is applied, so a SecondOfDay past the day's
    // end is stored as ScheduleSecondsPerDay - 1.
    q.bindValue(":enabled", entry.Enabled ? 1 : 0);
    q.bindValue(":days", entry.Days & ScheduleEveryDay);
    q.bindValue(":second", qBound(0, entry.SecondOfDay, ScheduleSecondsPerDay - 1));
    q.bindValue(":show", QVariant::fromValue<qint64>(entry.ShowID));
    q.bindValue(":action", static_cast<int>(entry.Action));
    q.bindValue(":remark", entry.Remark);
    Exec(q);
    return id;
}

void DeleteScheduleEntry(TDBConnection* connection, int64_t scheduleID) {
    QSqlQuery q(Db(connection));
    // Deleting an ID that has no row is not an error; the statement simply affects nothing.
    q.prepare("delete from Schedule where ScheduleID=:id");
    q.bindValue(":id", QVariant::fromValue<qint64>(scheduleID));
    Exec(q);
}
