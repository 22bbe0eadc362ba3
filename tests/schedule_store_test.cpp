// The table Schedule: its exact columns in the shipped script, the migration
// that adds it to a database made before it existed (in one transaction,
// keeping every row, and taken back whole when it fails), and reading,
// writing and deleting entries.
#include "store/Database.h"
#include "store/Helpers.h"
#include "store/ScheduleTable.h"
#include "support/MessageRecorder.h"
#include "support/QtPrinters.h"
#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>

namespace {
const QString Columns = "ScheduleID integer 1,Enabled integer 0,Days integer 0,"
                        "SecondOfDay integer 0,ShowID integer 0,Action integer 0,Remark text 0";

QString ColumnsOf(const TempProgramFolder& folder) {
    return folder.column(
        "select name || ' ' || lower(type) || ' ' || pk from pragma_table_info('Schedule')");
}

class ScheduleStore : public ::testing::Test {
  protected:
    void TearDown() override { pblDisconnectDB(); }
    // Makes the folder's database one of an older copy of the program:
    // every table but Schedule, with a show in it.
    void MakeOld() {
        folder.execSql("drop table Schedule;"
                       "insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,"
                       "UniversalSwitchID) values(1,1,0,0)");
        ASSERT_EQ(folder.column("select count(*) from sqlite_master where name='Schedule'"), "0");
    }
    TempProgramFolder folder;
    MessageRecorder messages;
};

TEST_F(ScheduleStore, TheShippedScriptHasTheTableWithExactlyItsColumns) {
    EXPECT_EQ(ColumnsOf(folder), Columns);
    ASSERT_TRUE(pblConnectDB(folder.dbPath()));
    EXPECT_FALSE(EnsureScheduleTable(DBConnection)) << "there already";
    EXPECT_EQ(ColumnsOf(folder), Columns);
}

TEST_F(ScheduleStore, AnOldDatabaseGetsTheTableAndKeepsItsRows) {
    MakeOld();
    ASSERT_TRUE(pblConnectDB(folder.dbPath()));
    EXPECT_TRUE(EnsureScheduleTable(DBConnection));
    EXPECT_EQ(ColumnsOf(folder), Columns);
    EXPECT_EQ(folder.column("select ShowID from Show"), "1");
    // A second start finds it and changes nothing.
    EXPECT_FALSE(EnsureScheduleTable(DBConnection));
    // What an older copy of the program runs works on the migrated file.
    EXPECT_TRUE(pblIsExistData(DBQuery1, "select * from Show order by SequenceNo"));
    EXPECT_TRUE(messages.messages.empty());
    // The table is as strict as the others: text is refused where a number belongs.
    EXPECT_FALSE(pblExecSQL(DBQuery1, "insert into Schedule(ScheduleID,Days) values(1,'x')"));
}

TEST_F(ScheduleStore, AMigrationThatFailsLeavesTheDatabaseAsItWas) {
    MakeOld();
    // Something else holds the name: the table cannot be made.
    folder.execSql("create index Schedule on Show(SequenceNo)");
    const QString before =
        folder.column("select name || ':' || type from sqlite_master order by name");
    ASSERT_TRUE(pblConnectDB(folder.dbPath()));
    EXPECT_THROW(EnsureScheduleTable(DBConnection), EDatabaseError);
    EXPECT_EQ(folder.column("select name || ':' || type from sqlite_master order by name"), before);
    // No transaction is left open: the connection writes as before.
    EXPECT_TRUE(pblExecSQL(DBQuery1, "update Show set SequenceNo=2 where ShowID=1"));
    EXPECT_EQ(folder.column("select SequenceNo from Show"), "2");
}

TEST_F(ScheduleStore, EntriesAreWrittenReadAndDeleted) {
    ASSERT_TRUE(pblConnectDB(folder.dbPath()));
    TScheduleEntry a;
    a.Days = 0x1F;
    a.SecondOfDay = 9 * 3600;
    a.ShowID = 3;
    a.Remark = "Opening 'lobby'";
    TScheduleEntry b;
    b.Enabled = false;
    b.SecondOfDay = 8 * 3600;
    b.Action = TScheduleAction::Stop;
    a.ScheduleID = SaveScheduleEntry(DBConnection, a);
    b.ScheduleID = SaveScheduleEntry(DBConnection, b);
    EXPECT_EQ(a.ScheduleID, 1);
    EXPECT_EQ(b.ScheduleID, 2);
    EXPECT_EQ(folder.column("select Enabled||','||Days||','||SecondOfDay||','||ShowID||','||Action "
                            "from Schedule order by ScheduleID"),
              "1,31,32400,3,0,0,127,28800,0,1");
    EXPECT_EQ(ReadSchedule(DBConnection), (std::vector<TScheduleEntry>{b, a})) << "in time order";

    a.SecondOfDay = 10 * 3600;
    a.Action = TScheduleAction::Pause;
    EXPECT_EQ(SaveScheduleEntry(DBConnection, a), 1);
    EXPECT_EQ(ReadSchedule(DBConnection), (std::vector<TScheduleEntry>{b, a}));
    DeleteScheduleEntry(DBConnection, b.ScheduleID);
    EXPECT_EQ(ReadSchedule(DBConnection), (std::vector<TScheduleEntry>{a}));
}

TEST_F(ScheduleStore, RowsWrittenByHandAreReadSafely) {
    folder.execSql("insert into Schedule values(1,1,255,100,1,0,NULL);" // days above bit 6
                   "insert into Schedule values(2,1,127,90000,1,0,'');" // past the day's end
                   "insert into Schedule values(3,1,127,200,1,7,'');"   // no such action
                   "insert into Schedule values(4,NULL,NULL,NULL,NULL,NULL,NULL)");
    ASSERT_TRUE(pblConnectDB(folder.dbPath()));
    const std::vector<TScheduleEntry> entries = ReadSchedule(DBConnection);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].ScheduleID, 4); // second 0
    EXPECT_FALSE(entries[0].Enabled);
    EXPECT_EQ(entries[0].Days, 0);
    EXPECT_EQ(entries[1].ScheduleID, 1);
    EXPECT_TRUE(entries[1].Enabled);
    EXPECT_EQ(entries[1].Days, 127);
    EXPECT_EQ(entries[2].ScheduleID, 3);
    EXPECT_FALSE(entries[2].Enabled);
    EXPECT_EQ(entries[3].ScheduleID, 2);
    EXPECT_FALSE(entries[3].Enabled);
}

TEST_F(ScheduleStore, WithoutADatabaseNothingIsRead) {
    EXPECT_THROW(ReadSchedule(nullptr), EDatabaseError);
    EXPECT_THROW(EnsureScheduleTable(nullptr), EDatabaseError);
}
} // namespace
