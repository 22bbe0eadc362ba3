// The Add Commands dialog and the Modify Commands grid with its cell editors,
// driven through their real widgets offscreen against a real database file.
#include "app/Settings.h"
#include "commands/Lookup.h"
#include "editors/About.h"
#include "editors/AddEditShow.h"
#include "editors/CommandClipboard.h"
#include "editors/CommandPane.h"
#include "editors/ModifyCurTimePoint.h"
#include "editors/PlaySetup.h"
#include "editors/Settings_Object_Of_Scene_Setup.h"
#include "editors/ShowSetup.h"
#include "editors/settings_Add_object.h"
#include "model/PublicVariable.h"
#include "platform/Modal.h"
#include "playback/PlayerFactory.h"
#include "store/Database.h"
#include "support/Clipping.h"
#include "support/FakePlayer.h"
#include "support/MessageRecorder.h"
#include "support/QtPrinters.h"
#include "support/TempProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

// A command of time point 1 of show 1 (kinds as the bus knows them).
QString Row(int id, int kind, int first, int second, int third, const char* remark = "") {
    // Each call yields one insert whose %1 fills CommandID, SequenceNo and DeviceID alike, with
    // SubnetID 1 and DelayMS 0. For example, Row(3, 4, 2, 50, 125) gives command 3, sequence 3,
    // device 3, kind 4 and parameters 2, 50 and 125; later tests read those numbers back as cells
    // and stored values.
    return QString("insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,"
                   "SubnetID,DeviceID,CommandTypeID,FirstParameter,SecondParameter,"
                   "ThirdParameter,DelayMS,Remark) values(1,1,%1,%1,1,%1,%2,%3,%4,%5,0,'%6');")
        .arg(id)
        .arg(kind)
        .arg(first)
        .arg(second)
        .arg(third)
        .arg(remark);
}

// Each test gets a fresh program folder holding Show.ini and a database file seeded in SetUp. It
// also gets a recorder in place of message boxes and a command list (source) from which the grid
// loads its checked rows. The grid is kept as a member so that helpers and TearDown can reach it.
class CommandEditorsTest : public ::testing::Test {
  protected:
    // SetUp runs in a fixed order: the shared variables are reset, the files are written, the
    // database is connected, the lookups and ini files are loaded, and only then is the list
    // filled. A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        ResetPublicVariables();
        // Show 1 is named Lobby in the ini file; the dialogs' first-value labels are expected to
        // show that name.
        folder.writeFile("Database/Show.ini", "[1]\r\nShowName=Lobby\r\nURL=/m/lobby.webm\r\n");
        // Time point 1 is at 75 s, shown as 0:1:15, and point 2 is at 80 s (0:1:20). Point 1 gets
        // ten commands whose IDs equal their list positions. Point 2 gets bare rows with IDs 1, 2
        // and 5, so its next ID is 6. CommandsForPlay holds ID 7, so Play's next IDs are 8 and 9.
        // That makes 13 rows in CommandsForShow, the count the quantity test checks is unchanged.
        folder.execSql("insert into Show values(1,1,0,0);"
                       "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
                       "values(1,1,75);"
                       "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
                       "values(1,2,80);" +
                       Row(1, 0, 3, 100, 0, "scene") + Row(2, 3, 0, 0, 0) + Row(3, 4, 2, 50, 125) +
                       Row(4, 5, 0, 7, 0) + Row(5, 6, 0, 40, 0) + Row(6, 7, 1, 1, 0) +
                       Row(7, 2, 5, 255, 0) + Row(8, 11, 1, 3, 0) + Row(9, 12, 1, 2, 0) +
                       Row(10, 9, 1, 2, 0) +
                       "insert into CommandsForShow(ShowID,TimePointID,CommandID) values(1,2,1);"
                       "insert into CommandsForShow(ShowID,TimePointID,CommandID) values(1,2,2);"
                       "insert into CommandsForShow(ShowID,TimePointID,CommandID) values(1,2,5);"
                       "insert into CommandsForPlay(CommandID,SequenceNo) values(7,1)");
        // Every lookup and list fill below reads through this connection, so a failed connect ends
        // the test at this point.
        ASSERT_TRUE(pblConnectDB(folder.dbPath()));
        OpenIniFiles();
        LoadUniversalSwitchStatuses();
        LoadCommandTypes();
        LoadSecurityAlarmTypes();
        LoadSecurityModes();
        LoadCurtainStatuses();
        // The list is filled for time point 1 in CommandID order; Grid() relies on that order when
        // it reaches command id as item id - 1.
        FillCommandListView(&source, DBQuery3, TEditTarget::TimePoint("1", "1").ListSQL());
        // Ten items, one for each Row() insert above; the fixture's indexing is only valid if this
        // holds.
        ASSERT_EQ(source.topLevelItemCount(), 10);
    }
    // The grid is destroyed first, while the database is still connected. The modal hook and
    // player factory are emptied so that the next test starts without the previous test's
    // interceptors.
    void TearDown() override {
        grid.reset();
        SetModalHook({});
        SetPlayerFactory({});
        CloseIniFiles();
        pblDisconnectDB();
        ResetPublicVariables();
    }

    // The grid editor on the given rows of the list (1-based command IDs).
    TfrmSettings_Object_Of_Scene_Setup& Grid(std::initializer_list<int> ids, int target = 1) {
        // Every box is cleared first, so only the IDs asked for are checked even when a test calls
        // Grid() a second time.
        for (int i = 0; i < source.topLevelItemCount(); ++i)
            source.topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        for (int id : ids)
            source.topLevelItem(id - 1)->setCheckState(0, Qt::Checked);
        // Assigning a new grid destroys any earlier one, so each call works on a fresh window with
        // all rows unmarked.
        grid = std::make_unique<TfrmSettings_Object_Of_Scene_Setup>();
        // Target 1 is a time point. The strings are show ID, show name, time point ID and its time
        // (75 s = 0:1:15), which the labels later show. The count passed is the number of IDs
        // checked.
        grid->LoadCheckedCommands(&source, target, static_cast<int>(ids.size()), "1", "Lobby", "1",
                                  "0:1:15");
        // The window is shown and waited on because the tests judge editors by isVisible(), which
        // is false in a window that is not shown.
        grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        return *grid;
    }
    // Grid rows count from 1 because Cell() keeps row 0 for the header, while the table's own rows
    // count from 0. Column 4 holds the subnet, so selecting that cell opens the editors on the
    // row.
    void Select(int row) { grid->findChild<QTableWidget*>("strgrd")->setCurrentCell(row - 1, 4); }
    // A synthetic focus-out with a Tab reason makes the editor commit its text as the grid does
    // when the user leaves it, without moving real focus.
    static void Leave(QWidget* editor) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(editor, &out);
    }
    // Unlike setText, key clicks reach the editors' typing handlers character by character, which
    // the per-keystroke checks and synchronous updates depend on.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to act as a user's
    // pick. A failed ASSERT here returns only from this helper; the calling test still goes on.
    static void Pick(QComboBox* list, const QString& text) {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // The names of the grid's editors that are visible now, in a fixed order. Callers sort both
    // lists before comparing them.
    QStringList Visible() const {
        QStringList out;
        for (QWidget* w :
             {static_cast<QWidget*>(grid->findChild<QLineEdit*>("seOrderID")), static_cast<QWidget*>(grid->findChild<QLineEdit*>("editRemark")),
              static_cast<QWidget*>(grid->findChild<QLineEdit*>("editSubNetID")), static_cast<QWidget*>(grid->findChild<QLineEdit*>("editDeviceID")),
              static_cast<QWidget*>(grid->findChild<QComboBox*>("cboType")), static_cast<QWidget*>(grid->findChild<QLineEdit*>("editFirstPara")),
              static_cast<QWidget*>(grid->findChild<QLineEdit*>("editSecondPara")),
              static_cast<QWidget*>(grid->findChild<QComboBox*>("cboSwitchStatus")),
              static_cast<QWidget*>(grid->findChild<QComboBox*>("cboCurtainStatus")),
              static_cast<QWidget*>(grid->findChild<QComboBox*>("cboAlarmType")),
              static_cast<QWidget*>(grid->findChild<QComboBox*>("cboSecurityMode")), grid->findChild<QWidget*>("panRunTime"),
              static_cast<QWidget*>(grid->findChild<QLineEdit*>("editDelay"))})
            if (w->isVisible())
                out << w->objectName();
        // The list depends on the grid being shown and a row being selected; with neither, it
        // comes out empty.
        return out;
    }
    // Data rows only: row 0 is the header, so for three commands RowCount() is 4 and rows 1 to 3
    // are read.
    QStringList Column(int column) const {
        QStringList out;
        for (int row = 1; row < grid->RowCount(); ++row)
            out << grid->Cell(column, row);
        return out;
    }
    // A vector the size of DirtyRows with every entry 1, for tests in which every row must end up
    // marked.
    std::vector<uint8_t> AllMarked() const {
        return std::vector<uint8_t>(grid->DirtyRows.size(), 1);
    }
    // Runs the query on the folder's database and returns its single column as text; multi-row
    // results come back comma-joined, as in "1,2,3".
    QString Query(const QString& sql) { return folder.column(sql); }
    // Joins the stored fields of one command on time point 1 with '|'. The order is kind,
    // sequence, remark, subnet, device, three parameters and delay. In SQLite, || with a NULL
    // yields NULL, so a NULL remark would blank the whole string.
    QString Stored(int id) {
        return Query(QString("select CommandTypeID||'|'||SequenceNo||'|'||Remark||'|'||SubnetID||"
                             "'|'||DeviceID||'|'||FirstParameter||'|'||SecondParameter||'|'||"
                             "ThirdParameter||'|'||DelayMS from CommandsForShow where ShowID=1 "
                             "and TimePointID=1 and CommandID=%1")
                         .arg(id));
    }

    // Members are destroyed in reverse order, so the grid goes before the list it was loaded from
    // and the folder with the database file goes last.
    TempProgramFolder folder;
    // Collects every message the program shows and supplies the answers that the tests queue in
    // answers.
    MessageRecorder messages;
    QTreeWidget source;
    std::unique_ptr<TfrmSettings_Object_Of_Scene_Setup> grid;
};

// The quantity must be a whole number from 1 to 30. Zero, 31, letters and negatives each give the
// same message, and an empty box gives none. In every case the Add button stays enabled, so the
// user can try again.
TEST_F(CommandEditorsTest, AddCommandsChecksTheQuantity) {
    const std::pair<QString, QString> refused[] = {
        {"0", "QTY of commands only can be numeric,and range is 0-30"},
        {"31", "QTY of commands only can be numeric,and range is 0-30"},
        {"ab", "QTY of commands only can be numeric,and range is 0-30"},
        {"-1", "QTY of commands only can be numeric,and range is 0-30"},
        {"", ""},
    };
    // A fresh dialog for each case, so that no earlier refusal or entry carries over.
    for (const auto& [qty, message] : refused) {
        Tfrmsettings_Add_object d;
        d.SetTarget(1, "1", "Lobby", "2", "0:1:20");
        messages.clear();
        d.findChild<QLineEdit*>("editQTY")->setText(qty);
        d.findChild<QPushButton*>("bitbtnAdd")->click();
        EXPECT_EQ(messages.texts(), message.isEmpty() ? QStringList() : QStringList({message}));
        EXPECT_TRUE(d.findChild<QPushButton*>("bitbtnAdd")->isEnabled());
    }
    Tfrmsettings_Add_object d;
    // Typed key by key, the third digit of 300 is not taken, so the box holds 30. The refused
    // attempts above added no rows, so the count is still the seeded 13.
    QTest::keyClicks(d.findChild<QLineEdit*>("editQTY"), "300");
    EXPECT_EQ(d.findChild<QLineEdit*>("editQTY")->text(), "30");
    EXPECT_EQ(Query("select count(*) from CommandsForShow"), "13");
}

// New command IDs continue from the highest in their own list, not from a table-wide count. Each
// new row is a placeholder: sequence equal to its ID, subnet and device 0, kind 3 and parameters
// 0.
TEST_F(CommandEditorsTest, AddCommandsNumbersPerTimePointOrPerTable) {
    {
        // Time point 2 holds 1, 2 and 5: the next is 6, whatever point 1 holds.
        Tfrmsettings_Add_object d;
        // Target 1 with show 1, Lobby, time point 2 and its time 0:1:20, which the two labels must
        // show.
        d.SetTarget(1, "1", "Lobby", "2", "0:1:20");
        EXPECT_EQ(d.findChild<QLabel*>("lblFirstValue")->text(), "Lobby");
        EXPECT_EQ(d.findChild<QLabel*>("lblSecondValue")->text(), "0:1:20");
        d.findChild<QLineEdit*>("editQTY")->setText("30");
        d.findChild<QPushButton*>("bitbtnAdd")->click();
        EXPECT_TRUE(DialogSaved);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // 30 new IDs after the highest ID, 5, give 6 to 35.
        EXPECT_EQ(Query("select min(CommandID)||'-'||max(CommandID)||' '||count(*) from "
                        "CommandsForShow where TimePointID=2 and CommandID>5"),
                  "6-35 30");
        EXPECT_EQ(Query("select count(*) from CommandsForShow where TimePointID=2 and "
                        "CommandID>5 and (SequenceNo<>CommandID or SubnetID<>0 or DeviceID<>0 "
                        "or CommandTypeID<>3 or FirstParameter<>0 or SecondParameter<>0 or "
                        "ThirdParameter<>0)"),
                  "0");
    }
    // Targets 2, 3 and 4 write to CommandsForPlay, CommandsForPause and CommandsForStop. Play
    // already holds 7, so two new rows get 8 and 9; the empty tables get 1 and 2.
    const std::tuple<int, QString, QString> lists[] = {
        {2, "Play", "8,9"}, {3, "Pause", "1,2"}, {4, "Stop", "1,2"}};
    for (const auto& [target, mode, ids] : lists) {
        // DialogSaved is program-wide and is not cleared by the dialog, so it is reset before each
        // case.
        DialogSaved = false;
        Tfrmsettings_Add_object d;
        // Player-state targets take no show or time point; the first label names the mode instead
        // and the second label is hidden.
        d.SetTarget(target, "", "", "", "");
        EXPECT_EQ(d.findChild<QLabel*>("lblFirst")->text(), "Current mode:");
        EXPECT_EQ(d.findChild<QLabel*>("lblFirstValue")->text(), mode);
        EXPECT_TRUE(d.findChild<QLabel*>("lblSecond")->isHidden());
        d.findChild<QLineEdit*>("editQTY")->setText("2");
        d.findChild<QPushButton*>("bitbtnAdd")->click();
        EXPECT_TRUE(DialogSaved);
        // The mode text doubles as the table-name suffix, so "Stop" queries CommandsForStop.
        EXPECT_EQ(Query("select CommandID from CommandsFor" + mode +
                        " where CommandTypeID=3 order by CommandID"),
                  ids);
    }
}

// Five commands go to CommandsForStop with IDs 1 to 5, and a trigger refuses ID 3. The table stays
// empty, so IDs 1 and 2 were undone with the failure. The dialog then leaves Add disabled and is
// not accepted.
TEST_F(CommandEditorsTest, AFailingInsertAddsNothingAndLeavesOnlyClose) {
    folder.execOne("create trigger refuse before insert on CommandsForStop when new.CommandID=3 "
                   "begin select raise(fail, 'refused'); end");
    Tfrmsettings_Add_object d;
    d.SetTarget(4, "", "", "", "");
    d.findChild<QLineEdit*>("editQTY")->setText("5");
    d.findChild<QPushButton*>("bitbtnAdd")->click();
    EXPECT_EQ(Query("select count(*) from CommandsForStop"), "0");
    EXPECT_FALSE(d.findChild<QPushButton*>("bitbtnAdd")->isEnabled());
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The message names the database file and passes on SQLite's own text from the trigger's
    // raise.
    EXPECT_EQ(messages.texts(),
              QStringList{"Nothing was saved to " + folder.dbPath() + ":\nrefused"});
}

// The file as it was before a save that failed: what the saves below touch
// (rows the blocking added have IDs from 100000 on).
QString Snapshot(const TempProgramFolder& folder) {
    // The snapshot holds command IDs and devices of show 1, show sequence numbers and time point
    // seconds and remarks. Rows that FillTheDatabase adds (show 2, or show IDs from 100000) are
    // left out, so a before and after comparison sees only what the saves could change.
    return folder.column(
        "select (select group_concat(CommandID||':'||DeviceID) from "
        "CommandsForShow where ShowID=1)||'/'||(select group_concat(ShowID||':'||"
        "SequenceNo) from Show where ShowID<100000)||'/'||(select group_concat("
        "SecondOfTimePoint||':'||ifnull(Remark,'')) from TimePoint where ShowID=1)");
}

// The program's connection may not grow the file, and the pages it has are
// filled: what SQLite says when the disk is full.
void FillTheDatabase() {
    // page_count is read and made the maximum for the program's connection only, so the file
    // cannot grow; the inserts below then fill the free space on existing pages.
    QSqlQuery q(DBConnection->Database());
    ASSERT_TRUE(q.exec("PRAGMA page_count") && q.next());
    ASSERT_TRUE(q.exec("PRAGMA max_page_count=" + q.value(0).toString()));
    // Three kinds of filler rows, from the largest to the smallest, so that space too small for
    // one kind is still used by the next.
    const QString fills[] = {
        "insert into CommandsForShow(ShowID,TimePointID,CommandID,Remark) values(2,1,%1,'%2')",
        "insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,UniversalSwitchID) "
        "values(%1,0,0,0)",
        "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint,Remark) values(2,%1,0,'%2')"};
    // %2 is replaced rather than passed to arg() because the Show insert has no %2. Each loop
    // stops at its first failing insert, and the ASSERT caps a loop at 100000 rows.
    for (const QString& fill : fills)
        for (int i = 100000; q.exec(QString(fill).replace("%2", QString(40, 'x')).arg(i)); ++i)
            ASSERT_LT(i, 200000);
}

// A save that fails says so whatever the reason: the first error's own words
// (never the rollback's), the database file, and that nothing was saved, a
// full disk named as such; and the file is as it was.
TEST_F(CommandEditorsTest, AFailedSaveSaysWhatFailedAndSavesNothing) {
    using Save = std::function<void()>;
    // Five placeholders on time point 1 of show 1; the dialog must not be accepted when the insert
    // fails.
    const Save addCommands = [] {
        Tfrmsettings_Add_object d;
        d.SetTarget(1, "1", "Lobby", "1", "0:1:15");
        d.findChild<QLineEdit*>("editQTY")->setText("5");
        d.findChild<QPushButton*>("bitbtnAdd")->click();
        EXPECT_NE(d.result(), QDialog::Accepted);
    };
    // Two default commands on the clipboard, pasted into time point 1; PasteCommands must report
    // failure.
    const Save paste = [] {
        CommandClipboard = {TControlObject{}, TControlObject{}};
        EXPECT_FALSE(PasteCommands(TEditTarget::TimePoint("1", "1"), true));
    };
    // A new show named Garden with sequence 5, saved through the dialog's Save button.
    const Save addShow = [] {
        TfrmAddEditShow d(nullptr);
        d.SetMode(1);
        d.findChild<QLineEdit*>("editShowName")->setText("Garden");
        d.findChild<QLineEdit*>("editPath")->setText("/m/garden.webm");
        d.findChild<QLineEdit*>("editSequenceNo")->setText("5");
        d.findChild<QPushButton*>("bitbtnSave")->click();
        EXPECT_NE(d.result(), QDialog::Accepted);
    };
    // Time point 1 moved to 0:2:00 with remark "changed"; SecondOfTimePoint and Remark are both in
    // the snapshot.
    const Save editTimePoint = [] {
        TfrmModifyCurTimePoint d;
        d.SetTimePoint("1", "Lobby", "", "1");
        d.findChild<QLineEdit*>("editHour")->setText("0");
        d.findChild<QLineEdit*>("editMinute")->setText("2");
        d.findChild<QLineEdit*>("editSecond")->setText("0");
        d.findChild<QLineEdit*>("editRemark")->setText("changed");
        d.findChild<QPushButton*>("bitbtnSave")->click();
        EXPECT_NE(d.result(), QDialog::Accepted);
    };
    // Devices of rows 1 and 2 become 101 and 102 and are committed by leaving the editor. After
    // the failed save the window stays open with every row still marked. The grid is then
    // destroyed, so no marked rows reach the next case.
    const Save modifyCommands = [this] {
        TfrmSettings_Object_Of_Scene_Setup& g = Grid({1, 2});
        for (int row = 1; row < 3; ++row) {
            Select(row);
            g.findChild<QLineEdit*>("editDeviceID")->setText(QString::number(100 + row));
            Leave(g.findChild<QLineEdit*>("editDeviceID"));
        }
        g.findChild<QPushButton*>("bitbtnSave")->click();
        EXPECT_TRUE(g.isVisible());
        EXPECT_EQ(g.DirtyRows, AllMarked());
        grid.reset();
    };
    // The two expected final messages: a full disk is named as such, and a lock gives the general
    // form. Both carry SQLite's own wording after the file path.
    const QString full =
        "The disk is full: nothing was saved to " + folder.dbPath() + ".\ndatabase or disk is full";
    const QString locked = "Nothing was saved to " + folder.dbPath() + ":\ndatabase is locked";
    const struct {
        const char* name;
        bool full; // else another program holds the database locked
        Save save;
    } cases[] = {{"Add Commands, disk full", true, addCommands},
                 {"Add Commands, locked", false, addCommands},
                 {"Paste, disk full", true, paste},
                 {"Add Show, disk full", true, addShow},
                 {"Add Show, locked", false, addShow},
                 {"Edit Time Point, locked", false, editTimePoint},
                 {"Modify Commands, locked", false, modifyCommands}};
    // With a busy timeout of 0, SQLite fails at once on a locked database instead of waiting, so
    // the locked cases finish quickly.
    QSqlQuery(DBConnection->Database()).exec("PRAGMA busy_timeout=0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = Snapshot(folder);
        sqlite3* other = nullptr;
        // A full-disk case caps and fills the file. A locked case opens a second SQLite connection
        // and holds an exclusive transaction, which keeps the program's connection from reading or
        // writing.
        if (c.full) {
            FillTheDatabase();
        } else {
            ASSERT_EQ(sqlite3_open(QFile::encodeName(folder.dbPath()).constData(), &other),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        messages.clear();
        DialogSaved = false;
        // DialogSaved must stay false, since no save succeeded.
        c.save();
        EXPECT_FALSE(DialogSaved);
        // Reads before the save may have said the database is locked too.
        ASSERT_FALSE(messages.messages.empty());
        // Only the last message is compared, and it must be an error.
        EXPECT_EQ(messages.texts().last(), c.full ? full : locked);
        EXPECT_EQ(messages.messages.back().kind, MsgKind::Error);
        // The other connection's transaction is rolled back and the connection closed, so the next
        // case starts unlocked.
        if (other) {
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        // Raises the page cap set by FillTheDatabase, so later cases and the fixture can write
        // again. The filler rows stay in the file but fall outside the snapshot.
        QSqlQuery(DBConnection->Database()).exec("PRAGMA max_page_count=1073741823");
        EXPECT_EQ(Snapshot(folder), before);
    }
}

// Rows appear in list order whatever order the IDs were checked in: {9, 2, 5} gives 2, 5, 9. Grid
// columns 1 to 10 match list columns 0 to 9 cell for cell, and nothing is marked on load.
TEST_F(CommandEditorsTest, GridLoadsTheCheckedRowsInListOrder) {
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({9, 2, 5});
    EXPECT_EQ(g.windowTitle(), "Modify commands");
    ASSERT_EQ(g.RowCount(), 4);
    EXPECT_EQ(Column(1), QStringList({"2", "5", "9"}));
    for (int row = 1; row < 4; ++row)
        for (int c = 1; c <= 10; ++c)
            EXPECT_EQ(g.Cell(c, row), source.topLevelItem(g.Cell(1, row).toInt() - 1)->text(c - 1));
    EXPECT_EQ(g.findChild<QTableWidget*>("strgrd")->horizontalHeaderItem(1)->text(), "CMD ID");
    EXPECT_EQ(g.findChild<QTableWidget*>("strgrd")->horizontalHeaderItem(10)->text(), "Delay ms");
    EXPECT_EQ(g.findChild<QLabel*>("lblFirstValue")->text(), "Lobby");
    EXPECT_EQ(g.findChild<QLabel*>("lblSecondValue")->text(), "0:1:15");
    EXPECT_EQ(g.DirtyRows, (std::vector<uint8_t>{0, 0, 0}));

    // A Stop target grid that is never shown or selected. Its editors are hidden and its labels
    // switch to the mode form seen in the Add dialog.
    TfrmSettings_Object_Of_Scene_Setup stop;
    stop.LoadCheckedCommands(&source, 4, 1, "", "", "", "");
    // Hidden until a row is selected.
    EXPECT_TRUE(stop.findChild<QLineEdit*>("editSubNetID")->isHidden());
    EXPECT_TRUE(stop.findChild<QComboBox*>("cboType")->isHidden());
    EXPECT_EQ(stop.findChild<QLabel*>("lblFirst")->text(), "Current mode:");
    EXPECT_EQ(stop.findChild<QLabel*>("lblFirstValue")->text(), "Stop");
    EXPECT_TRUE(stop.findChild<QLabel*>("lblSecond")->isHidden());
    EXPECT_TRUE(stop.findChild<QLabel*>("lblSecondValue")->isHidden());
}

// All ten commands are loaded, so grid row n is command n with the kind given in SetUp. In order,
// rows 1 to 10 are kinds 0, 3, 4, 5, 6, 7, 2, 11, 12 and 9. The table lists which parameter
// editors each kind adds to the five that are always shown and the delay.
TEST_F(CommandEditorsTest, EachKindShowsItsEditorsFilledFromTheCells) {
    Grid({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const QStringList always = {"seOrderID", "editRemark", "editSubNetID", "editDeviceID",
                                "cboType"};
    struct Case {
        int row;
        QStringList shown;
    };
    const Case cases[] = {
        {1, {"editFirstPara", "editSecondPara"}},
        {2, {}},
        {3, {"editFirstPara", "editSecondPara", "panRunTime"}},
        {4, {"editSecondPara"}},
        {5, {"editSecondPara", "panRunTime"}},
        {6, {"editFirstPara", "cboCurtainStatus"}},
        {7, {"editFirstPara", "cboSwitchStatus"}},
        {8, {"editFirstPara", "cboSecurityMode"}},
        {9, {"editFirstPara", "cboAlarmType"}},
        {10, {"editFirstPara", "editSecondPara"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Select(c.row);
        // The delay editor shows for every kind, so it is added after the per-kind list; both
        // lists are sorted because Visible() has its own order.
        QStringList expected = always + c.shown;
        expected << "editDelay";
        QStringList shown = Visible();
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);
    }
    // Row 3 is kind 4 with a third parameter of 125 s. The running-time panel splits it into 2
    // minutes and 5 seconds (2 * 60 + 5 = 125).
    Select(3);
    EXPECT_TRUE(grid->findChild<QLineEdit*>("spineditMinute")->isVisible());
    EXPECT_TRUE(grid->findChild<QLineEdit*>("spineditSecond")->isVisible());
    EXPECT_EQ(grid->findChild<QLineEdit*>("editFirstPara")->text(), "2");
    EXPECT_EQ(grid->findChild<QLineEdit*>("editSecondPara")->text(), "50");
    EXPECT_EQ(grid->findChild<QLineEdit*>("spineditMinute")->text(), "2");
    EXPECT_EQ(grid->findChild<QLineEdit*>("spineditSecond")->text(), "5");
    EXPECT_EQ(grid->findChild<QComboBox*>("cboType")->currentText(), "Single channel control");
    // Row 6 stores status 1, which the curtain list shows as Open; row 9 stores 2, which the alarm
    // list shows as Fire.
    Select(6);
    EXPECT_EQ(grid->findChild<QComboBox*>("cboCurtainStatus")->currentText(), "Open");
    Select(9);
    EXPECT_EQ(grid->findChild<QComboBox*>("cboAlarmType")->currentText(), "Fire");
    // Editors lie over the selected row, in their columns.
    const QRect cell = grid->findChild<QTableWidget*>("strgrd")->visualItemRect(grid->findChild<QTableWidget*>("strgrd")->item(8, 4));
    EXPECT_EQ(grid->findChild<QLineEdit*>("editSubNetID")->mapTo(grid.get(), QPoint(0, 0)),
              grid->findChild<QTableWidget*>("strgrd")->viewport()->mapTo(grid.get(), cell.topLeft()));

    // A running time of "N/A" shows as 0 and 0.
    grid->SetCell(9, 3, "N/A");
    Select(3);
    EXPECT_EQ(grid->findChild<QLineEdit*>("spineditMinute")->text(), "0");
    EXPECT_EQ(grid->findChild<QLineEdit*>("spineditSecond")->text(), "0");
    // Passing over rows changes nothing, except that a curtain command's first
    // parameter is written back as a plain number (it has no caption there).
    EXPECT_EQ(grid->DirtyRows, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(grid->Cell(7, 6), "1");
}

// Each case is applied in turn to row 1 (command 3, kind 4), so a refused value leaves the cell as
// the last accepted case set it. Ranges seen here: subnet and device 0 to 254 or so (300 and -1
// are refused), order and delay only digits, and delay at most 600000. For this kind the first
// parameter starts at 1 and the second is at most 255. Remarks are trimmed, and all-space becomes
// empty.
TEST_F(CommandEditorsTest, LeavingAnEditorWritesOnlyValidValues) {
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({3, 10});
    Select(1);
    struct Case {
        QLineEdit* edit;
        QString typed;
        int column;
        QString cell;
    };
    const Case cases[] = {
        {g.findChild<QLineEdit*>("editSubNetID"), "300", 4, "1"},
        {g.findChild<QLineEdit*>("editSubNetID"), "254", 4, "254"},
        {g.findChild<QLineEdit*>("editDeviceID"), "-1", 5, "3"},
        {g.findChild<QLineEdit*>("seOrderID"), "1 where 1=1 --", 2, "3"},
        {g.findChild<QLineEdit*>("seOrderID"), "7", 2, "7"},
        {g.findChild<QLineEdit*>("editRemark"), "   ", 3, ""},
        {g.findChild<QLineEdit*>("editRemark"), " lobby's ", 3, "lobby's"},
        {g.findChild<QLineEdit*>("editFirstPara"), "0", 7, "2(Channel)"},
        {g.findChild<QLineEdit*>("editFirstPara"), "5", 7, "5(Channel)"},
        {g.findChild<QLineEdit*>("editSecondPara"), "256", 8, "50(Level)"},
        {g.findChild<QLineEdit*>("editDelay"), "600001", 10, "0"},
        {g.findChild<QLineEdit*>("editDelay"), "600000", 10, "600000"},
    };
    // The trace names the editor and the text, since several cases share an editor.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString() + " " + c.typed.toStdString());
        c.edit->setText(c.typed);
        Leave(c.edit);
        EXPECT_EQ(g.Cell(c.column, 1), c.cell);
    }
    // Every change above was on row 1, so only row 1 is marked.
    EXPECT_EQ(g.DirtyRows, (std::vector<uint8_t>{1, 0}));
    // A kind without a label for its first parameter gets the plain number.
    Select(2);
    g.findChild<QLineEdit*>("editFirstPara")->setText("5");
    Leave(g.findChild<QLineEdit*>("editFirstPara"));
    EXPECT_EQ(g.Cell(7, 2), "5");
}

// With the synchronous box checked, each keystroke in the subnet editor writes every row's subnet
// cell at once: "1" and then "12" in all three rows, with every row marked.
TEST_F(CommandEditorsTest, SynchronousSubnetAndDelayFollowTheTyping) {
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1, 2, 3});
    Select(2);
    g.findChild<QCheckBox*>("chkIsSynSubNetID")->setChecked(true);
    g.findChild<QLineEdit*>("editSubNetID")->clear();
    QTest::keyClick(g.findChild<QLineEdit*>("editSubNetID"), '1');
    EXPECT_EQ(Column(4), QStringList({"1", "1", "1"}));
    EXPECT_EQ(g.DirtyRows, AllMarked());
    QTest::keyClick(g.findChild<QLineEdit*>("editSubNetID"), '2');
    EXPECT_EQ(Column(4), QStringList({"12", "12", "12"}));

    // The delay is checked while it is typed, synchronous or not.
    Type(g.findChild<QLineEdit*>("editDelay"), "x");
    g.findChild<QLineEdit*>("editDelay")->setText("60000");
    QTest::keyClick(g.findChild<QLineEdit*>("editDelay"), '0');
    QTest::keyClick(g.findChild<QLineEdit*>("editDelay"), '0');
    EXPECT_EQ(messages.texts(), QStringList({"Date type is incorrect, only numbers!",
                                             "Invalid number, scope is within 0-600000"}));
    // Without the synchronous box, typing alone wrote no delay cell, so every row still holds 0.
    EXPECT_EQ(Column(10), QStringList({"0", "0", "0"}));
    // With the delay made synchronous, each keystroke of 250 reaches all three rows.
    g.findChild<QCheckBox*>("chkSynDelay")->setChecked(true);
    Type(g.findChild<QLineEdit*>("editDelay"), "250");
    EXPECT_EQ(Column(10), QStringList({"250", "250", "250"}));
}

// Row 1 (scene 3/100) becomes a curtain. Its number 3 is kept, its status becomes the one with ID
// 0 (Stop), and the running time becomes N/A. The type cell itself changes only when the list is
// left.
TEST_F(CommandEditorsTest, ATypeChangeRewritesTheParameterCells) {
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1, 4, 10});
    Select(1);
    // Scene control 3/100 becomes a curtain: status with ID 0, number kept.
    Pick(g.findChild<QComboBox*>("cboType"), "Curtain control");
    QStringList shown = Visible();
    EXPECT_TRUE(shown.contains("cboCurtainStatus"));
    EXPECT_FALSE(shown.contains("editSecondPara"));
    EXPECT_EQ(g.Cell(7, 1), "3(Number)");
    EXPECT_EQ(g.Cell(8, 1), "Stop(Status)");
    EXPECT_EQ(g.Cell(9, 1), "N/A");
    EXPECT_EQ(g.Cell(6, 1), "Scene control"); // written when the list is left
    EXPECT_EQ(g.Cell(6, 2), "Scene control, all areas");
    // Leaving the list writes the new kind's caption and marks row 1 only.
    Leave(g.findChild<QComboBox*>("cboType"));
    EXPECT_EQ(g.Cell(6, 1), "Curtain control");
    EXPECT_EQ(g.DirtyRows, (std::vector<uint8_t>{1, 0, 0}));

    // Synchronously: every row takes the kind and its cell forms, and every
    // row is marked. A first parameter of 0 becomes 1 for a running-time kind.
    g.findChild<QCheckBox*>("chkSynKind")->setChecked(true);
    Pick(g.findChild<QComboBox*>("cboType"), "Single channel control");
    EXPECT_EQ(Column(6), QStringList(3, "Single channel control"));
    EXPECT_EQ(Column(7), QStringList({"3(Channel)", "1(Channel)", "1(Channel)"}));
    EXPECT_EQ(Column(8), QStringList({"0(Level)", "7(Level)", "2(Level)"}));
    EXPECT_EQ(Column(9), QStringList(3, "0:0(Running time)"));
    EXPECT_EQ(g.DirtyRows, AllMarked());
}

// Every kind's cells as a type change forms them from the same texts: the
// first parameter's range and default or its fixed text, the second's rule,
// the labels and the running time. Two sets of texts: out of every range,
// and at the edges.
TEST_F(CommandEditorsTest, EachKindFormsItsCellsOnATypeChange) {
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1});
    Select(1);
    struct Texts {
        const char* first;
        const char* second;
        const char* time;
    };
    const Texts given[] = {{"300", "1000", "75:99"}, {"0", "-4x", "2:5"}};
    struct Case {
        int kind;
        Texts formed[2];
    };
    const Case cases[] = {
        {0, {{"1(Area)", "1000(Scene)", "N/A"}, {"1(Area)", "0(Scene)", "N/A"}}},
        {1, {{"1(Area)", "1000(Sequence)", "N/A"}, {"1(Area)", "0(Sequence)", "N/A"}}},
        {2, {{"0(Number)", "Off(Status)", "N/A"}, {"0(Number)", "Off(Status)", "N/A"}}},
        {3, {{"0", "0", "N/A"}, {"0", "0", "N/A"}}},
        {4,
         {{"1(Channel)", "1000(Level)", "0:0(Running time)"},
          {"1(Channel)", "0(Level)", "2:5(Running time)"}}},
        {5, {{"All areas", "1000(Scene)", "N/A"}, {"All areas", "0(Scene)", "N/A"}}},
        {6,
         {{"All channels", "1000(Level)", "0:0(Running time)"},
          {"All channels", "0(Level)", "2:5(Running time)"}}},
        {7, {{"0(Number)", "Stop(Status)", "N/A"}, {"0(Number)", "-4x(Status)", "N/A"}}},
        {8, {{"1", "0", "N/A"}, {"0", "0", "N/A"}}},
        {9, {{"1", "0", "N/A"}, {"0", "0", "N/A"}}},
        {10, {{"1", "0", "N/A"}, {"0", "0", "N/A"}}},
        {11, {{"1(Area)", "1000(Mode)", "N/A"}, {"0(Area)", "-4x(Mode)", "N/A"}}},
        {12, {{"1(Area)", "1000(Alarm type)", "N/A"}, {"0(Area)", "-4x(Alarm type)", "N/A"}}},
    };
    // Every kind is tried with both text sets.
    for (const Case& c : cases) {
        for (int set = 0; set < 2; ++set) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", texts " << set);
            // From another kind, so that the list reports a change.
            Pick(g.findChild<QComboBox*>("cboType"), CommandTypeList[c.kind == 0 ? 1 : 0].Note);
            // The texts are set after the first pick, because that pick rewrites the same cells.
            g.SetCell(7, 1, given[set].first);
            g.SetCell(8, 1, given[set].second);
            g.SetCell(9, 1, given[set].time);
            Pick(g.findChild<QComboBox*>("cboType"), CommandTypeList[static_cast<size_t>(c.kind)].Note);
            EXPECT_EQ(g.Cell(7, 1), c.formed[set].first);
            EXPECT_EQ(g.Cell(8, 1), c.formed[set].second);
            EXPECT_EQ(g.Cell(9, 1), c.formed[set].time);
        }
    }
}

// The plain kinds' editors open with what is out of range replaced; the
// others show the stored texts as they are.
TEST_F(CommandEditorsTest, PlainKindsOpenWithTheirTextsChecked) {
    // Row 1 is the scene command and row 2 is command 10 of kind 9. The same out-of-range texts,
    // 300 and 1000, open as 1 and 0 for kind 9 but as they are for the scene.
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1, 10}); // scene, and kind 9
    // Each row's texts are set while the other one is being edited.
    g.SetCell(7, 2, "300");
    g.SetCell(8, 2, "1000");
    Select(2);
    EXPECT_EQ(g.findChild<QLineEdit*>("editFirstPara")->text(), "1");
    EXPECT_EQ(g.findChild<QLineEdit*>("editSecondPara")->text(), "0");
    g.SetCell(7, 1, "300");
    g.SetCell(8, 1, "1000");
    Select(1);
    EXPECT_EQ(g.findChild<QLineEdit*>("editFirstPara")->text(), "300");
    EXPECT_EQ(g.findChild<QLineEdit*>("editSecondPara")->text(), "1000");
}

// Every row becomes kind 4 and the running time is made synchronous, so typing 1 and then 9 writes
// 1:9 to all three rows.
TEST_F(CommandEditorsTest, ARunningTimeOutOfRangeStaysInItsOwnRow) {
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({3, 5, 1});
    g.findChild<QCheckBox*>("chkSynKind")->setChecked(true);
    Select(1);
    Pick(g.findChild<QComboBox*>("cboType"), "Single channel control");
    g.findChild<QCheckBox*>("chkModifyPara3")->setChecked(true);
    Type(g.findChild<QLineEdit*>("spineditMinute"), "1");
    Type(g.findChild<QLineEdit*>("spineditSecond"), "9");
    EXPECT_EQ(Column(9), QStringList(3, "1:9(Running time)"));
    // Typed key by key, 6:1 is in range on the way to 61:10.
    g.findChild<QLineEdit*>("spineditMinute")->setText("6");
    QTest::keyClick(g.findChild<QLineEdit*>("spineditMinute"), '1');
    g.findChild<QLineEdit*>("spineditSecond")->setText("1");
    QTest::keyClick(g.findChild<QLineEdit*>("spineditSecond"), '0');
    EXPECT_EQ(Column(9), QStringList(3, "1:9(Running time)"));
    // Leaving the editor writes 61:10 to the selected row alone; the other rows keep 1:9.
    Leave(g.findChild<QLineEdit*>("spineditSecond"));
    EXPECT_EQ(Column(9),
              QStringList({"61:10(Running time)", "1:9(Running time)", "1:9(Running time)"}));
}

// Eight rows hold commands 1 and 3 to 9. Changing each remark to r1 to r8 marks them all, and
// SaveChangedRows stores them and clears every mark. The running time is stored in seconds, with a
// non-numeric minute part counting as 0, so "x:5" is 5. Kinds 5 and 6 store 255 as their first
// parameter whatever the cell says, as command 4's "9(Area)" shows.
TEST_F(CommandEditorsTest, SaveWritesTheMarkedRowsAsTheBusWantsThem) {
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1, 3, 4, 5, 6, 7, 8, 9});
    // Mark every row by changing its remark; a few cells get special values.
    for (int row = 1; row < g.RowCount(); ++row) {
        Select(row);
        g.findChild<QLineEdit*>("editRemark")->setText("r" + QString::number(row));
        Leave(g.findChild<QLineEdit*>("editRemark"));
    }
    g.SetCell(9, 2, "x:5(Running time)"); // command 3
    g.SetCell(7, 3, "9(Area)");           // command 4, kind 5
    Select(1);
    EXPECT_TRUE(g.SaveChangedRows());
    EXPECT_EQ(g.DirtyRows, std::vector<uint8_t>(8, 0));
    // Field order is kind | sequence | remark | subnet | device | first | second | third | delay.
    EXPECT_EQ(Stored(1), "0|1|r1|1|1|3|100|0|0");
    EXPECT_EQ(Stored(3), "4|3|r2|1|3|2|50|5|0");
    EXPECT_EQ(Stored(4), "5|4|r3|1|4|255|7|0|0");
    EXPECT_EQ(Stored(5), "6|5|r4|1|5|255|40|0|0");
    EXPECT_EQ(Stored(6), "7|6|r5|1|6|1|1|0|0");   // curtain status "Open" is ID 1
    EXPECT_EQ(Stored(7), "2|7|r6|1|7|5|255|0|0"); // switch status "On" is 255
    EXPECT_EQ(Stored(8), "11|8|r7|1|8|1|3|0|0");  // security mode "Night" is ID 3
    EXPECT_EQ(Stored(9), "12|9|r8|1|9|1|2|0|0");  // alarm "Fire" has Value 2

    // 2:5 is 125 seconds.
    Select(2);
    Type(g.findChild<QLineEdit*>("spineditMinute"), "2");
    Type(g.findChild<QLineEdit*>("spineditSecond"), "5");
    Leave(g.findChild<QLineEdit*>("spineditSecond"));
    g.findChild<QPushButton*>("bitbtnSave")->click();
    EXPECT_TRUE(DialogSaved);
    EXPECT_EQ(g.result(), QDialog::Accepted);
    EXPECT_EQ(Query("select ThirdParameter from CommandsForShow where TimePointID=1 and "
                    "CommandID=3"),
              "125");
}

// Row 1 is command 2, the placeholder of kind 3, and row 2 is command 3.
TEST_F(CommandEditorsTest, APlaceholderKeepsItsKindAndTypingIsKeptWhereverTheUserGoes) {
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({2, 3});
    g.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
    Select(1);
    // Return takes the value and moves on.
    g.findChild<QLineEdit*>("editSubNetID")->setFocus();
    Type(g.findChild<QLineEdit*>("editSubNetID"), "9");
    QTest::keyClick(g.findChild<QLineEdit*>("editSubNetID"), Qt::Key_Return);
    EXPECT_FALSE(g.findChild<QLineEdit*>("editSubNetID")->hasFocus());
    EXPECT_EQ(g.Cell(4, 1), "9");
    // A click on the window's background keeps what was typed in the
    // remark box, which no other step commits.
    g.findChild<QLineEdit*>("editRemark")->setFocus();
    Type(g.findChild<QLineEdit*>("editRemark"), "typed");
    // A click at the bottom-left corner of the window, away from the grid, hides the remark editor
    // and writes "typed" into the cell.
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(4, g.height() - 4));
    EXPECT_TRUE(g.findChild<QLineEdit*>("editRemark")->isHidden());
    EXPECT_EQ(g.Cell(3, 1), "typed");
    // The placeholder's kind, whose name holds round brackets, is kept.
    EXPECT_TRUE(g.SaveChangedRows());
    EXPECT_EQ(Query("select CommandTypeID||'|'||SubnetID||'|'||Remark from CommandsForShow "
                    "where TimePointID=1 and CommandID=2"),
              "3|9|typed");
}

// The Stop list has no show or time point columns, so its rows are found by CommandID alone. The
// saved remark comes back as an empty text, not NULL, since "44," shows the concatenation was not
// NULL.
TEST_F(CommandEditorsTest, APlayerStateListIsWrittenByCommandIDAlone) {
    folder.execSql("insert into CommandsForStop(CommandID,SequenceNo,SubnetID,DeviceID,"
                   "CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS) "
                   "values(4,1,1,2,0,1,1,0,0)");
    QTreeWidget stop;
    FillCommandListView(&stop, DBQuery3, TEditTarget::PlayerState(4).ListSQL());
    TfrmSettings_Object_Of_Scene_Setup g;
    g.LoadCheckedCommands(&stop, 4, 1, "", "", "", "");
    g.show();
    g.findChild<QTableWidget*>("strgrd")->setCurrentCell(0, 4);
    g.findChild<QLineEdit*>("editDeviceID")->setText("44");
    Leave(g.findChild<QLineEdit*>("editDeviceID"));
    EXPECT_TRUE(g.SaveChangedRows());
    EXPECT_EQ(Query("select DeviceID||','||Remark from CommandsForStop"), "44,");
}

// Rows 1 to 3 get devices 101 to 103, and a trigger refuses any update of command 2. Save shows
// one message and leaves the window open with all rows marked. The stored devices are still 1, 2
// and 3, so row 1's update was undone with the rest.
TEST_F(CommandEditorsTest, AFailingRowStopsTheSaveAndKeepsEveryMark) {
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1, 2, 3});
    folder.execOne("create trigger refuse before update on CommandsForShow when old.CommandID=2 "
                   "begin select raise(fail, 'refused'); end");
    for (int row = 1; row < 4; ++row) {
        Select(row);
        g.findChild<QLineEdit*>("editDeviceID")->setText(QString::number(100 + row));
        Leave(g.findChild<QLineEdit*>("editDeviceID"));
    }
    Select(1);
    g.findChild<QPushButton*>("bitbtnSave")->click();
    EXPECT_FALSE(DialogSaved);
    EXPECT_TRUE(g.isVisible());
    EXPECT_EQ(g.DirtyRows, AllMarked());
    // All rows or none: the row before the failing one is not saved either.
    EXPECT_EQ(Query("select DeviceID from CommandsForShow where TimePointID=1 and CommandID<=3 "
                    "order by CommandID"),
              "1,2,3");
    const QString failed = "Nothing was saved to " + folder.dbPath() + ":\nrefused";
    EXPECT_EQ(messages.texts(), QStringList{failed});

    // Closing asks; Cancel stays, Yes tries again and closes anyway.
    messages.clear();
    messages.answers = {QMessageBox::Cancel};
    g.findChild<QPushButton*>("bitbtnClose")->click();
    EXPECT_TRUE(g.isVisible());
    EXPECT_EQ(messages.texts(), QStringList({"Do you need to save data?"}));
    messages.answers = {QMessageBox::Yes};
    g.findChild<QPushButton*>("bitbtnClose")->click();
    EXPECT_FALSE(g.isVisible());
    EXPECT_FALSE(DialogSaved);
}

// Unchanged, Close asks nothing. Changed, a No answer closes without writing, and command 1 keeps
// its seeded values.
TEST_F(CommandEditorsTest, ClosingWithoutChangesDoesNotAskAndNoDiscards) {
    {
        TfrmSettings_Object_Of_Scene_Setup& g = Grid({1});
        g.findChild<QPushButton*>("bitbtnClose")->click();
        EXPECT_FALSE(g.isVisible());
        EXPECT_TRUE(messages.messages.empty());
    }
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1});
    Select(1);
    g.findChild<QLineEdit*>("editDeviceID")->setText("77");
    Leave(g.findChild<QLineEdit*>("editDeviceID"));
    messages.answers = {QMessageBox::No};
    g.findChild<QPushButton*>("bitbtnClose")->click();
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(Stored(1), "0|1|scene|1|1|3|100|0|0");
}

// Escape and the close box close as Close does: what is typed in the editor
// with the focus reaches the grid first, so the window asks, and Yes saves it.
TEST_F(CommandEditorsTest, ATypedValueSurvivesEscapeAndTheCloseBox) {
    // Each case gives the key, the editor typed into, the text and the stored column to read back.
    struct Case {
        bool escape;
        const char* editor;
        QString typed;
        const char* column;
    };
    const Case cases[] = {
        {true, "editDeviceID", "99", "DeviceID"},
        {false, "editDeviceID", "98", "DeviceID"},
        {true, "editRemark", "dawn", "Remark"},
        {false, "editDelay", "250", "DelayMS"},
    };
    // Each case reloads the grid and waits for it to become active, so that focus and key events
    // reach the editor.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.escape ? "Escape " : "close box ") + c.column);
        TfrmSettings_Object_Of_Scene_Setup& g = Grid({1});
        g.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
        Select(1);
        QLineEdit* edit = g.findChild<QLineEdit*>(c.editor);
        edit->setFocus();
        Type(edit, c.typed);
        messages.clear();
        messages.answers = {QMessageBox::Yes};
        // The typed text is never committed by Leave(). Escape or the close box must commit it
        // themselves before asking, or the question would not appear and Yes would save nothing.
        if (c.escape)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            g.close();
        EXPECT_FALSE(g.isVisible());
        EXPECT_EQ(messages.texts(), QStringList({"Do you need to save data?"}));
        EXPECT_EQ(Query(QString("select %1 from CommandsForShow where TimePointID=1 and "
                                "CommandID=1")
                            .arg(c.column)),
                  c.typed);
    }
    // Nothing typed: Escape closes without a question.
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1});
    g.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
    Select(1);
    g.findChild<QLineEdit*>("editDeviceID")->setFocus();
    messages.clear();
    QTest::keyClick(g.findChild<QLineEdit*>("editDeviceID"), Qt::Key_Escape);
    EXPECT_FALSE(g.isVisible());
    EXPECT_TRUE(messages.messages.empty());
}

// The editors stay over their cells whichever way the grid scrolls, show
// only inside the grid, and leave the view (and the Tab order) with their
// row, keeping what was typed.
TEST_F(CommandEditorsTest, TheEditorsFollowTheirRowWhereverTheGridScrolls) {
    // Rows are made 2/7 of the viewport's height, so three and a half rows fit; for a 700-pixel
    // viewport, rows are 200 pixels high. Column 3 takes half the width, so the grid scrolls
    // across as well.
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Room for a few rows and columns only, so that the grid scrolls both ways.
    g.findChild<QTableWidget*>("strgrd")->verticalHeader()->setDefaultSectionSize(g.findChild<QTableWidget*>("strgrd")->viewport()->height() * 2 / 7);
    g.findChild<QTableWidget*>("strgrd")->setColumnWidth(3, g.findChild<QTableWidget*>("strgrd")->viewport()->width() / 2);
    g.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
    QApplication::processEvents(); // the scroll ranges follow the new sizes
    QWidget* viewport = g.findChild<QTableWidget*>("strgrd")->viewport();
    const QRect grid(viewport->mapTo(&g, QPoint(0, 0)), viewport->size());
    // For each visible editor, its top-left corner must match its cell's top-left corner, and the
    // part of it that shows must lie inside the viewport.
    auto check = [&](int row) {
        const std::pair<QWidget*, int> editors[] = {{g.findChild<QLineEdit*>("seOrderID"), 2},    {g.findChild<QLineEdit*>("editRemark"), 3},
                                                    {g.findChild<QLineEdit*>("editSubNetID"), 4}, {g.findChild<QComboBox*>("cboType"), 6},
                                                    {g.findChild<QWidget*>("panRunTime"), 9},   {g.findChild<QLineEdit*>("editDelay"), 10}};
        for (const auto& [editor, column] : editors) {
            SCOPED_TRACE(editor->objectName().toStdString());
            if (!editor->isVisible())
                continue;
            const QRect cell = g.findChild<QTableWidget*>("strgrd")->visualRect(g.findChild<QTableWidget*>("strgrd")->model()->index(row - 1, column));
            EXPECT_EQ(editor->mapTo(&g, QPoint(0, 0)), viewport->mapTo(&g, cell.topLeft()));
            const QRect shown =
                editor->visibleRegion().boundingRect().translated(editor->mapTo(&g, QPoint(0, 0)));
            EXPECT_TRUE(shown.isEmpty() || grid.contains(shown))
                << "shows at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                << shown.height();
        }
    };
    // Row 3 is kind 4, so the time panel is among the editors checked. Its fields carry the
    // accessible names Minutes and Seconds.
    Select(3); // a running time: the time panel is shown too
    ASSERT_TRUE(g.findChild<QWidget*>("panRunTime")->isVisible());
    EXPECT_TRUE(g.findChild<QWidget*>("panRunTime")->autoFillBackground());
    EXPECT_EQ(g.findChild<QLineEdit*>("spineditMinute")->accessibleName(), "Minutes");
    EXPECT_EQ(g.findChild<QLineEdit*>("spineditSecond")->accessibleName(), "Seconds");
    QScrollBar* across = g.findChild<QTableWidget*>("strgrd")->horizontalScrollBar();
    QScrollBar* down = g.findChild<QTableWidget*>("strgrd")->verticalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    ASSERT_GT(down->maximum(), 0);
    // The check runs at the far right, halfway across and back at the left edge.
    for (int value : {across->maximum(), across->maximum() / 2, 0}) {
        across->setValue(value);
        check(3);
    }

    // Scrolled away, the row takes its editors with it and keeps the typing.
    g.findChild<QLineEdit*>("editDeviceID")->setFocus();
    Type(g.findChild<QLineEdit*>("editDeviceID"), "77");
    // Scrolled to the bottom, row 3 is out of view. Its device editor hides and loses focus, "77"
    // is written to the cell, and the row is marked.
    down->setValue(down->maximum());
    EXPECT_FALSE(g.findChild<QLineEdit*>("editDeviceID")->isVisible());
    EXPECT_FALSE(g.findChild<QLineEdit*>("editDeviceID")->hasFocus());
    EXPECT_EQ(g.Cell(5, 3), "77");
    EXPECT_EQ(g.DirtyRows[2], 1);
    // Half in view: cut off at the grid's edge.
    down->setValue(0);
    EXPECT_TRUE(g.findChild<QLineEdit*>("editDeviceID")->isVisible());
    EXPECT_EQ(g.findChild<QLineEdit*>("editDeviceID")->text(), "77");
    check(3);
    // 3 1/2 rows fit: row 4 is cut in half at the foot of the grid.
    Select(4);
    down->setValue(0);
    const int top = g.findChild<QTableWidget*>("strgrd")->rowViewportPosition(3);
    ASSERT_LT(top, viewport->height());
    ASSERT_GT(top + g.findChild<QTableWidget*>("strgrd")->rowHeight(3), viewport->height());
    EXPECT_TRUE(g.findChild<QLineEdit*>("editDeviceID")->isVisible());
    check(4);
}

// The wheel over the editors scrolls the grid; it never picks another type
// in the type list under the pointer.
TEST_F(CommandEditorsTest, TheWheelOverTheEditorsScrollsTheGrid) {
    // The same short rows as above, so there is room to scroll down. Types are made synchronous,
    // so a wheel-picked type would show in every row.
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    g.findChild<QTableWidget*>("strgrd")->verticalHeader()->setDefaultSectionSize(g.findChild<QTableWidget*>("strgrd")->viewport()->height() * 2 / 7);
    QApplication::processEvents();
    g.findChild<QCheckBox*>("chkSynKind")->setChecked(true);
    Select(1);
    const QStringList types = Column(6);
    const QStringList firsts = Column(7);
    // One wheel step down (an angle delta of -120) is sent over the type list and the remark box.
    // Each must move the grid's vertical scroll bar down.
    for (QWidget* editor :
         {static_cast<QWidget*>(g.findChild<QComboBox*>("cboType")), static_cast<QWidget*>(g.findChild<QLineEdit*>("editRemark"))}) {
        SCOPED_TRACE(editor->objectName().toStdString());
        const int before = g.findChild<QTableWidget*>("strgrd")->verticalScrollBar()->value();
        const QPointF at = editor->rect().center();
        QWheelEvent wheel(at, editor->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor, &wheel);
        EXPECT_GT(g.findChild<QTableWidget*>("strgrd")->verticalScrollBar()->value(), before);
    }
    // The type list still shows row 1's scene caption, no cell changed, and no row is marked.
    EXPECT_EQ(g.findChild<QComboBox*>("cboType")->currentText(), "Scene control");
    EXPECT_EQ(Column(6), types);
    EXPECT_EQ(Column(7), firsts);
    EXPECT_EQ(g.DirtyRows, std::vector<uint8_t>(10, 0));
}

// Players come from FakePlayer. With a show ID set but no time point open, Add refuses with a
// message.
TEST_F(CommandEditorsTest, ShowSettingsOpensBothWindowsForItsTimePoint) {
    SetPlayerFactory([](QObject* parent) { return new FakePlayer(parent); });
    TfrmShowSetup w;
    w.show();
    // No time point open: nothing can be added.
    w.CurrentShowID = "1";
    w.CommandPane->bitbtnAddCMD->click();
    EXPECT_EQ(messages.texts(), QStringList({"Please select the time point first!"}));

    // Show 1 and its first time point are opened, which lists the ten commands of point 1.
    w.findChild<QTreeWidget*>("lsvShow")->setCurrentItem(w.findChild<QTreeWidget*>("lsvShow")->topLevelItem(0));
    w.lsvShowClick();
    w.findChild<QTreeWidget*>("lsvTimePoint")->setCurrentItem(w.findChild<QTreeWidget*>("lsvTimePoint")->topLevelItem(0));
    w.OpenTimePoint();
    ASSERT_EQ(w.CommandPane->lsvCommands->topLevelItemCount(), 10);
    int gridRows = 0;
    // The hook receives each modal dialog in place of running it. It adds two commands through the
    // Add dialog and records the grid's row count less the header. Returning 0 stands for the
    // dialog's result.
    SetModalHook([&](QDialog* dialog) {
        if (auto* add = qobject_cast<Tfrmsettings_Add_object*>(dialog)) {
            EXPECT_EQ(add->findChild<QLabel*>("lblSecondValue")->text(), "0:1:15");
            add->findChild<QLineEdit*>("editQTY")->setText("2");
            add->findChild<QPushButton*>("bitbtnAdd")->click();
        } else if (auto* edit = qobject_cast<TfrmSettings_Object_Of_Scene_Setup*>(dialog)) {
            gridRows = edit->RowCount() - 1;
        }
        return 0;
    });
    // Two added to ten gives twelve, in both the list and the total label, and the show is flagged
    // as changed.
    w.CommandPane->bitbtnAddCMD->click();
    EXPECT_TRUE(ShowDataChanged);
    EXPECT_EQ(w.CommandPane->lsvCommands->topLevelItemCount(), 12);
    EXPECT_EQ(w.CommandPane->lblTotalCMD->text(), "12");
    // Nothing checked: every command is checked and edited.
    w.CommandPane->lsvCommands->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    w.CommandPane->bitbtnModifyCommand->click();
    EXPECT_EQ(gridRows, 12);
    EXPECT_EQ(CountCheckedItems(w.CommandPane->lsvCommands), 12);
}

// The font families a window's visible widgets are drawn in, as this
// machine resolves them.
QStringList FontFamilies(QWidget* window) {
    // QFontInfo gives the family actually resolved on this machine, not the one asked for.
    // Duplicates are removed, so one entry means one family in use.
    QStringList out{QFontInfo(window->font()).family()};
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisibleTo(window))
            out << QFontInfo(w->font()).family();
    out.removeDuplicates();
    return out;
}

// Every editor window, filled as a user sees it, shows each of its texts
// whole in this machine's fonts, all in one family.
TEST_F(CommandEditorsTest, NoWindowClipsItsTextsOrMixesFonts) {
    // Every editor window is built and filled as a user sees it: the show window with show 1 open,
    // the show editor for show 1, and time point 1 with a remark. The Add dialog, the play and
    // about windows, and the grid on row 2 (command 3, with its time panel) follow.
    SetPlayerFactory([](QObject* parent) { return new FakePlayer(parent); });
    TfrmShowSetup setup;
    setup.findChild<QTreeWidget*>("lsvShow")->setCurrentItem(setup.findChild<QTreeWidget*>("lsvShow")->topLevelItem(0));
    setup.lsvShowClick();
    // At its designed size: the test screen is smaller than the smallest
    // screen the window is made for (1024 x 768), where it opens maximised.
    setup.setWindowState(Qt::WindowNoState);
    setup.resize(1024, 734);
    TfrmAddEditShow addEdit(&setup);
    addEdit.SetMode(2, "1");
    TfrmModifyCurTimePoint modify;
    modify.SetTimePoint("1", "Lobby", "sunset", "1");
    Tfrmsettings_Add_object add;
    add.SetTarget(1, "1", "Lobby", "1", "0:1:15");
    TfrmPlaySetup play;
    TfrmAbout about;
    TfrmSettings_Object_Of_Scene_Setup& grid = Grid({1, 3, 6});
    Select(2);
    // Each window is shown and waited on before it is checked, since clipping and visibility are
    // judged on drawn widgets.
    for (QWidget* w :
         std::initializer_list<QWidget*>{&setup, &addEdit, &modify, &add, &play, &about, &grid}) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QStringList clipped = ClippedTexts(w) + ClippedColumnCaptions(w);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
        EXPECT_EQ(FontFamilies(w).size(), 1) << FontFamilies(w).join(", ").toStdString();
    }
}

// A cell too narrow for its text shows all of it as a tooltip; a cell that
// shows its text whole has none.
TEST_F(CommandEditorsTest, ACutCellShowsItsWholeTextAsATooltip) {
    // The show window is opened at 1024 × 734 with show 1 and its time point listed; the grid is
    // loaded on commands 1 and 2. Row 1 of the grid and item 0 of the list get remarks too long
    // for their columns.
    SetPlayerFactory([](QObject* parent) { return new FakePlayer(parent); });
    TfrmShowSetup setup;
    setup.setWindowState(Qt::WindowNoState);
    setup.resize(1024, 734);
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    setup.findChild<QTreeWidget*>("lsvShow")->setCurrentItem(setup.findChild<QTreeWidget*>("lsvShow")->topLevelItem(0));
    setup.lsvShowClick();
    setup.findChild<QTreeWidget*>("lsvTimePoint")->setCurrentItem(setup.findChild<QTreeWidget*>("lsvTimePoint")->topLevelItem(0));
    setup.OpenTimePoint();
    TfrmSettings_Object_Of_Scene_Setup& g = Grid({1, 2});
    const QString remark = "the long remark of the first scene of the evening";
    g.SetCell(3, 1, remark);
    struct Case {
        QAbstractItemView* view;
        QModelIndex cell;
        QString tip;
    };
    QTreeWidget* commands = setup.CommandPane->lsvCommands;
    const QString listed = "another remark too long for the command list to show";
    commands->topLevelItem(0)->setText(2, listed);
    // Whole texts first: a tooltip once shown fades out only after a while.
    const Case cases[] = {
        {g.findChild<QTableWidget*>("strgrd"), g.findChild<QTableWidget*>("strgrd")->model()->index(0, 4), ""},
        {commands, commands->model()->index(1, 0), ""},
        {g.findChild<QTableWidget*>("strgrd"), g.findChild<QTableWidget*>("strgrd")->model()->index(0, 3), remark},
        {commands, commands->model()->index(0, 2), listed},
    };
    // A tooltip help event is sent to the view's viewport at each cell's centre. The shown tip, or
    // an empty text if none is shown, must equal the expected one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view->objectName().toStdString() + " " +
                     c.cell.data().toString().toStdString());
        const QPoint at = c.view->visualRect(c.cell).center();
        QHelpEvent help(QEvent::ToolTip, at, c.view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(c.view->viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip);
    }
    // Hides the last tooltip so that it does not carry over into later tests.
    QToolTip::hideText();
}

} // namespace
