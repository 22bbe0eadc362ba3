// The copies of the database taken at each start, and restoring one: on a
// real database file in a temporary installation.
#include "store/Backup.h"
#include "store/Database.h"
#include "support/MessageRecorder.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {
// A fixed clock passed to every backup. Copies are named by their time to the second, so Start
// plus nine minutes gives the folder "2026-03-01_08-09-00".
const QDateTime Start(QDate(2026, 3, 1), QTime(8, 0, 0));

class BackupTest : public ::testing::Test {
  protected:
    // Show.ini is written before connecting, so there is a settings file to copy along with the
    // database.
    void SetUp() override {
        folder.writeFile("Database/Show.ini", "[1]\r\nShowName=Lobby\r\n");
        ConnectDB(folder.dbPath());
    }
    // The restore tests disconnect before they cut or replace the live file; this call covers
    // every other test.
    void TearDown() override { pblDisconnectDB(); }
    QStringList IniFiles() const {
        return {folder.file("Database/Show.ini"), folder.file("Database/System.ini")};
    }
    // Copies through the open connection DBConnection, together with both settings files. It
    // returns the new copy's folder, or the newest existing folder when nothing changed.
    QString BackUp(const QDateTime& at) {
        return BackUpDatabase(*DBConnection, folder.dbPath(), IniFiles(), at);
    }
    void AddShow(int id) {
        folder.execSql(QString("insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,"
                               "UniversalSwitchID) values(%1,%1,0,0)")
                           .arg(id));
    }
    // Reads through a separate read-only sqlite3 connection, apart from the program's. It returns
    // the row count as text, or "error" when the query cannot be prepared or stepped, so a damaged
    // file shows as a mismatch.
    QString Count(const QString& dbFile, const QString& table = "Show") {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(dbFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        QString out = "error";
        const QByteArray sql = ("select count(*) from " + table).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            out = QString::number(sqlite3_column_int(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }
    // Cuts the file short, as a full disk or a lost write would.
    void Truncate(const QString& file, qint64 size) {
        // Resizing keeps the start of the file and loses the rest, which DatabaseFileProblem then
        // reports.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(size));
    }

    TempProgramFolder folder;
    MessageRecorder messages;
};

// Ten starts one minute apart each add a show before copying, so the i-th newest copy holds 10 − i
// shows. Only KeptBackups copies remain, the oldest kept being 08:03.
TEST_F(BackupTest, KeepsTheSevenNewestDistinctCopiesWithTheSettingsFiles) {
    QStringList made;
    for (int i = 0; i < 10; ++i) {
        AddShow(i + 1);
        made << BackUp(Start.addSecs(60 * i));
    }
    const QStringList copies = DatabaseBackups(folder.dbPath());
    ASSERT_EQ(copies.size(), KeptBackups);
    EXPECT_EQ(copies.first(), made.last());
    EXPECT_EQ(QFileInfo(copies.first()).fileName(), "2026-03-01_08-09-00");
    EXPECT_EQ(QFileInfo(copies.last()).fileName(), "2026-03-01_08-03-00");
    for (int i = 0; i < KeptBackups; ++i)
        EXPECT_EQ(Count(copies[i] + "/DB.sqlite"), QString::number(10 - i)) << i;
    EXPECT_EQ(QFile(copies.first() + "/Show.ini").size(),
              QFile(folder.file("Database/Show.ini")).size());
    EXPECT_TRUE(QFileInfo::exists(copies.first() + "/System.ini"));
    EXPECT_EQ(BackupTakenAt(copies.first() + "/DB.sqlite"), Start.addSecs(9 * 60));

    // Starts that changed nothing add no copy: a program restarted over and
    // over keeps the older ones.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(BackUp(Start.addSecs(3600 + i)), copies.first());
    EXPECT_EQ(DatabaseBackups(folder.dbPath()), copies);
    // A changed settings file is a change.
    folder.writeFile("Database/Show.ini", "[1]\r\nShowName=Garden\r\n");
    // A changed Show.ini alone makes a new copy; the oldest one goes, so the count stays at
    // KeptBackups.
    EXPECT_NE(BackUp(Start.addSecs(7200)), copies.first());
    EXPECT_EQ(DatabaseBackups(folder.dbPath()).size(), KeptBackups);
}

// Another program writes while the copy is taken: every copy holds whole
// transactions only (each adds ten rows), and passes the engine's check.
TEST_F(BackupTest, ACopyTakenWhileAnotherConnectionWritesIsConsistent) {
    // A second connection of its own, as another program writing the same file would have.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder.dbPath()).constData(), &writer), SQLITE_OK);
    // The writer waits up to 5 s on a locked database instead of failing at once while a copy is
    // taken.
    sqlite3_busy_timeout(writer, 5000);
    // One transaction left open: its rows are in no copy.
    ASSERT_EQ(sqlite3_exec(writer,
                           "begin; insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
                           "values(99,1,1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The copy is taken while the writer's transaction is open and uncommitted, so it holds no
    // TimePoint rows.
    const QString held = BackUp(Start);
    EXPECT_EQ(Count(held + "/DB.sqlite", "TimePoint"), "0");
    ASSERT_EQ(sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr), SQLITE_OK);

    std::atomic<bool> stop{false};
    // Each pass commits ten rows in one transaction until stop is set. Results are not checked, so
    // a pass that fails just adds nothing.
    std::thread writing([&] {
        for (int n = 0; !stop; ++n) {
            QString sql = "begin;";
            for (int i = 0; i < 10; ++i)
                sql += QString("insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
                               "values(%1,%2,%2);")
                           .arg(n)
                           .arg(i);
            sql += "commit;";
            sqlite3_exec(writer, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        }
    });
    QStringList copies;
    // A throwing copy is recorded as a failure instead of ending the test, so the writer is still
    // stopped and joined.
    try {
        for (int i = 1; i <= 5; ++i)
            copies << BackUp(Start.addSecs(i));
    } catch (const std::exception& e) {
        ADD_FAILURE() << "a copy failed while another connection wrote: " << e.what();
    }
    stop = true;
    writing.join();
    sqlite3_close(writer);
    for (const QString& copy : copies) {
        EXPECT_EQ(DatabaseFileProblem(copy + "/DB.sqlite"), "") << copy.toStdString();
        // A row count that is a multiple of ten shows that the copy caught no half-done
        // transaction.
        EXPECT_EQ(Count(copy + "/DB.sqlite", "TimePoint").toInt() % 10, 0) << copy.toStdString();
    }
}

TEST_F(BackupTest, ADamagedDatabaseIsFoundAndTheNewestGoodCopyRestored) {
    AddShow(1);
    const QString older = BackUp(Start);
    AddShow(2);
    const QString newer = BackUp(Start.addSecs(60));
    // The newest copy is damaged too: the one before it is offered.
    Truncate(newer + "/DB.sqlite", 4096);
    // The connection is closed before the live file is damaged and later replaced.
    pblDisconnectDB();
    EXPECT_NE(DatabaseFileProblem(newer + "/DB.sqlite"), "");
    EXPECT_EQ(NewestGoodBackup(folder.dbPath()), older + "/DB.sqlite");

    Truncate(folder.dbPath(), QFile(folder.dbPath()).size() / 2);
    EXPECT_NE(DatabaseFileProblem(folder.dbPath()), "");
    // A leftover journal must move with the damaged file, not stay beside the restored one.
    folder.writeFile("Database/DB.sqlite-journal", "left over");
    const QByteArray damaged = folder.readFile("Database/DB.sqlite");

    const QDateTime now(QDate(2026, 3, 2), QTime(9, 30, 0));
    // Restoring moves the damaged file to "<db>.damaged-<now>" and its journal to that name plus
    // "-journal"; at 2026-03-02 09:30:00 the suffix is ".damaged-2026-03-02_09-30-00". The older
    // copy then takes its place, holding one show.
    const QString kept = RestoreDatabase(older, folder.dbPath(), now);
    EXPECT_EQ(kept, folder.dbPath() + ".damaged-2026-03-02_09-30-00");
    EXPECT_EQ(folder.readFile("Database/DB.sqlite.damaged-2026-03-02_09-30-00"), damaged);
    EXPECT_EQ(folder.readFile("Database/DB.sqlite.damaged-2026-03-02_09-30-00-journal"),
              "left over");
    EXPECT_FALSE(QFileInfo::exists(folder.dbPath() + "-journal"));
    EXPECT_EQ(DatabaseFileProblem(folder.dbPath()), "");
    EXPECT_EQ(Count(folder.dbPath()), "1");
}

TEST_F(BackupTest, ABadCopyIsNotRestoredAndTheDatabaseStaysAsItWas) {
    const QString copy = BackUp(Start);
    // Cut to 100 bytes, the copy fails the check before anything of the live database is touched.
    Truncate(copy + "/DB.sqlite", 100);
    pblDisconnectDB();
    const QByteArray before = folder.readFile("Database/DB.sqlite");
    EXPECT_THROW(RestoreDatabase(copy, folder.dbPath(), Start), EDatabaseError);
    EXPECT_EQ(folder.readFile("Database/DB.sqlite"), before);
    // No damaged-file name or journal is left beside the untouched file.
    EXPECT_EQ(QDir(folder.file("Database")).entryList({"DB.sqlite*"}, QDir::Files),
              QStringList{"DB.sqlite"});
}
} // namespace
