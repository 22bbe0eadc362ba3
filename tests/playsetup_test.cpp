// The Play/Pause/Stop Settings window and the command clipboard, through the
// real widgets offscreen against a real database file; the on-site preview
// goes out on a real socket on loopback and is captured by a BusPeer.
#include "app/MainCuelark.h"
#include "app/Settings.h"
#include "bus/Socket.h"
#include "commands/Lookup.h"
#include "editors/CommandClipboard.h"
#include "editors/CommandPane.h"
#include "editors/PlaySetup.h"
#include "editors/ShowSetup.h"
#include "model/PublicVariable.h"
#include "platform/Modal.h"
#include "playback/PlayerFactory.h"
#include "store/Database.h"
#include "support/FakePlayer.h"
#include "support/LoopbackBus.h"
#include "support/MessageRecorder.h"
#include "support/PauseRecorder.h"
#include "support/QtPrinters.h"
#include "support/TempProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A kind-0 command of a player-state list; the device ID tells which.
QString ListRow(const QString& table, int id, int sequence, int device, int delay,
                const QString& remark = "") {
    // The remark is placed between single quotes exactly as given; subnet 1, command type 0 and
    // first parameter 1 are fixed, and the second parameter repeats the command ID.
    return QString("insert into %1(CommandID,SequenceNo,SubnetID,DeviceID,CommandTypeID,"
                   "FirstParameter,SecondParameter,ThirdParameter,DelayMS,Remark) "
                   "values(%2,%3,1,%4,0,1,%2,0,%5,'%6');")
        .arg(table)
        .arg(id)
        .arg(sequence)
        .arg(device)
        .arg(delay)
        .arg(remark);
}

// Each test gets a fresh database holding three player-state lists and one show with two time
// points, and opens the Play/Pause/Stop window only when it calls Open, so a test can change the
// tables beforehand.
class PlaySetupTest : public LoopbackBusTest {
  protected:
    void SetUp() override {
        LoopbackBusTest::SetUp();
        if (HasFatalFailure())
            return;
        folder.writeFile("Database/Show.ini", "[1]\r\nShowName=Lobby\r\nURL=/m/lobby.webm\r\n");
        // Play holds devices 11 and 12, Pause one row with a 40 ms delay, and Stop rows in
        // SequenceNo order 10, 20, 30 (IDs 2, 3, 1). Time point 1 is left empty and time point 2
        // holds CommandIDs 4 and 2, so paste tests see both an empty and a filled target.
        folder.execSql(
            ListRow("CommandsForPlay", 1, 1, 11, 0) + ListRow("CommandsForPlay", 2, 2, 12, 0) +
            ListRow("CommandsForPause", 1, 1, 21, 40) +
            // Stop: inserted out of order, SequenceNo decides.
            ListRow("CommandsForStop", 1, 30, 33, 0) + ListRow("CommandsForStop", 2, 10, 31, 0) +
            ListRow("CommandsForStop", 3, 20, 32, 700) +
            "insert into Show values(1,1,0,0);"
            "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
            "values(1,1,5);"
            "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
            "values(1,2,9);"
            "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,"
            "SubnetID,DeviceID,CommandTypeID) values(1,2,4,1,1,1,0);"
            "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,"
            "SubnetID,DeviceID,CommandTypeID) values(1,2,2,2,1,1,0)");
        // Database, ini files and command types are loaded before any window is built, since the
        // windows read them when they open.
        ASSERT_TRUE(pblConnectDB(folder.dbPath()));
        OpenIniFiles();
        LoadCommandTypes();
        // Any player a window asks for while the fixture is up is a FakePlayer, so nothing here
        // needs a display or media.
        SetPlayerFactory([](QObject* parent) { return new FakePlayer(parent); });
    }
    void TearDown() override {
        // The window goes first, while the hooks and the database connection it was opened with
        // are still in place.
        window.reset();
        SetModalHook({});
        SetPlayerFactory({});
        CloseIniFiles();
        pblDisconnectDB();
        LoopbackBusTest::TearDown();
    }
    // Each call builds a new window, and the unique_ptr destroys any earlier one.
    TfrmPlaySetup& Open() {
        window = std::make_unique<TfrmPlaySetup>();
        return *window;
    }
    QTreeWidget* List() const { return window->CommandPane->lsvCommands; }
    // Column 0 holds the CommandID, so the result shows the row order: the Stop list gives 2, 3, 1
    // because its SequenceNos are 10, 20, 30.
    QStringList Captions(QTreeWidget* lsv) const {
        QStringList out;
        for (int i = 0; i < lsv->topLevelItemCount(); ++i)
            out << lsv->topLevelItem(i)->text(0);
        return out;
    }
    // Every row is unchecked first, so an empty list leaves nothing checked.
    void Check(QTreeWidget* lsv, std::initializer_list<int> rows) {
        for (int i = 0; i < lsv->topLevelItemCount(); ++i)
            lsv->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        for (int row : rows)
            lsv->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }
    // Byte 8 of each received body is the command's device ID. Reading stops at the marker, so
    // each call returns only what was sent since the previous one.
    std::vector<int> DevicesOnTheWire() {
        std::vector<int> devices;
        for (const auto& body : SentBodiesUntilMarker(peer))
            devices.push_back(body[8]);
        return devices;
    }
    // Multi-row results come back joined by commas, as in "1:5:31:lobby's first,2:9:32:".
    QString Query(const QString& sql) { return folder.column(sql); }
    // The copy button's caption turns green (0, 128, 0) after a successful copy and shows the
    // window text colour otherwise.
    QColor CopyColour() const {
        return window->CommandPane->bitbtnCopySelectedCMD->palette().color(QPalette::ButtonText);
    }

    TempProgramFolder folder;
    MessageRecorder messages;
    PauseRecorder pauses;
    std::unique_ptr<TfrmPlaySetup> window;
};

// With Play selected, Mode reads 2; switching to Stop reloads the pane from the database, and the
// total follows the list.
TEST_F(PlaySetupTest, OpensOnThePlayListWithItsTotal) {
    TfrmPlaySetup& w = Open();
    EXPECT_EQ(w.windowTitle(), "Play/Pause/Stop Settings");
    EXPECT_TRUE(w.findChild<QRadioButton*>("rdobtnPlay")->isChecked());
    EXPECT_EQ(w.Mode, 2);
    EXPECT_EQ(Captions(List()), QStringList({"1", "2"}));
    EXPECT_EQ(w.CommandPane->lblTotalCMD->text(), "2");
    EXPECT_EQ(List()->headerItem()->text(9), "Delay(millisecond)");
    w.findChild<QRadioButton*>("rdobtnStop")->click();
    EXPECT_EQ(Captions(List()), QStringList({"2", "3", "1"}));
    EXPECT_EQ(w.CommandPane->lblTotalCMD->text(), "3");
    EXPECT_TRUE(pauses.pauses.empty()); // preview off: nothing sent
}

// Ticking the preview box sends the selected list, and changing lists while it is ticked sends the
// new one. DelayMS 0 becomes a 50 ms pause and 700 stays 700, which gives Play 50, 50 and Stop 50,
// 700, 50.
TEST_F(PlaySetupTest, PreviewSendsTheModesListInSequenceOrder) {
    TfrmPlaySetup& w = Open();
    w.findChild<QCheckBox*>("chkOnsiteOutput")->click(); // checked with Play selected: the Play list goes
    w.findChild<QRadioButton*>("rdobtnStop")->click();      // and the Stop list
    w.findChild<QCheckBox*>("chkOnsiteOutput")->click(); // unchecked: nothing
    w.findChild<QRadioButton*>("rdobtnPause")->click();
    // The Pause list is missing because it was selected only after the preview was unticked.
    EXPECT_EQ(DevicesOnTheWire(), (std::vector<int>{11, 12, 31, 32, 33}));
    EXPECT_EQ(pauses.pauses, (std::vector<int>{50, 50, 50, 700, 50}));
}

TEST_F(PlaySetupTest, DeleteAsksWithTheCountAndDeletesOnlyOnYes) {
    TfrmPlaySetup& w = Open();
    w.findChild<QRadioButton*>("rdobtnStop")->click();
    // Pressed before anything is checked, this only warns, without asking.
    w.CommandPane->bitbtnDeleteCommand->click();
    Check(List(), {0, 2});
    // Neither No nor Cancel deletes anything; the table still has three rows afterwards.
    for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        messages.answers = {answer};
        w.CommandPane->bitbtnDeleteCommand->click();
    }
    EXPECT_EQ(messages.texts(),
              QStringList({"Please check the commands that you want to delete!",
                           "Are you sure you want to delete selected commands (Total:2)",
                           "Are you sure you want to delete selected commands (Total:2)"}));
    EXPECT_EQ(Query("select count(*) from CommandsForStop"), "3");
    messages.answers = {QMessageBox::Yes};
    // Rows 0 and 2 of the Stop list are CommandIDs 2 and 1, so only CommandID 3 remains.
    w.CommandPane->bitbtnDeleteCommand->click();
    EXPECT_EQ(Query("select CommandID from CommandsForStop"), "3");
    EXPECT_EQ(Captions(List()), QStringList({"3"}));
}

TEST_F(PlaySetupTest, CopyWithNothingCheckedKeepsTheCaptionColourAndTheClipboard) {
    TfrmPlaySetup& w = Open();
    const QColor normal = w.palette().color(QPalette::WindowText);
    // The clipboard starts with one entry, so a refused copy can be seen to leave it untouched.
    CommandClipboard = {TControlObject{}};
    Check(List(), {});
    w.CommandPane->bitbtnCopySelectedCMD->click();
    EXPECT_EQ(messages.texts(), QStringList({"Please check the commands that you want to copy!"}));
    EXPECT_EQ(CopyColour(), normal);
    EXPECT_EQ(CommandClipboard.size(), 1u);

    // Row 1 of the Play list is device 12, and a successful copy replaces the whole clipboard with
    // it.
    Check(List(), {1});
    w.CommandPane->bitbtnCopySelectedCMD->click();
    EXPECT_EQ(CopyColour(), QColor(0, 128, 0));
    ASSERT_EQ(CommandClipboard.size(), 1u);
    EXPECT_EQ(CommandClipboard[0].DeviceID, 12);

    // The rows are removed behind the window's back, and selecting Pause reloads the list from the
    // database, which is then empty.
    folder.execSql("delete from CommandsForPause");
    w.findChild<QRadioButton*>("rdobtnPause")->click();
    messages.clear();
    w.CommandPane->bitbtnCopySelectedCMD->click();
    EXPECT_EQ(messages.texts(), QStringList({"No any command"}));
    EXPECT_EQ(CopyColour(), normal);
}

TEST_F(PlaySetupTest, ClipboardKeepsSequenceOrderAndNumbersPastedCopiesPerScope) {
    folder.execSql("update CommandsForStop set SequenceNo=5, Remark='lobby''s first' "
                   "where CommandID=2;"
                   "update CommandsForStop set SequenceNo=9 where CommandID=3");
    TfrmPlaySetup& w = Open();
    // Rows are checked in reverse order, and the clipboard still comes out ordered by SequenceNo
    // (5, then 9).
    w.findChild<QRadioButton*>("rdobtnStop")->click(); // rows: 2 (5), 3 (9), 1 (30)
    // Checked bottom-up, copied by SequenceNo.
    List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w.CommandPane->bitbtnCopySelectedCMD->click();
    ASSERT_EQ(CommandClipboard.size(), 2u);
    EXPECT_EQ(CommandClipboard[0].SequenceNo, 5);
    EXPECT_EQ(CommandClipboard[1].SequenceNo, 9);

    // Into an empty time point: own sequence numbers, IDs from 1.
    const TEditTarget empty = TEditTarget::TimePoint("1", "1");
    // In the empty time point the IDs start at 1, the copied SequenceNos 5 and 9 are kept, and the
    // remark with its apostrophe is stored intact.
    ASSERT_TRUE(PasteCommands(empty, false));
    EXPECT_EQ(Query("select CommandID||':'||SequenceNo||':'||DeviceID||':'||Remark from "
                    "CommandsForShow where TimePointID=1 order by CommandID"),
              "1:5:31:lobby's first,2:9:32:");
    // Into one whose highest ID is 4: IDs and sequence numbers 5 and 6; twice.
    const TEditTarget filled = TEditTarget::TimePoint("1", "2");
    // With the highest existing ID at 4, the two copies get IDs and SequenceNos 5 and 6, then 7
    // and 8 on the second paste, while the old rows 2 and 4 keep their SequenceNos.
    ASSERT_TRUE(PasteCommands(filled, true));
    ASSERT_TRUE(PasteCommands(filled, true));
    EXPECT_EQ(Query("select CommandID||':'||SequenceNo from CommandsForShow where TimePointID=2 "
                    "order by CommandID"),
              "2:2,4:1,5:5,6:6,7:7,8:8");
}

// The Pause list already holds CommandID 1, so the three pasted commands would take IDs 2, 3 and
// 4. The trigger refuses ID 3, and ID 2, inserted before it, is rolled back too. The message names
// the database path and the database's own error text.
TEST_F(PlaySetupTest, AFailingInsertRollsTheWholePasteBack) {
    CommandClipboard.assign(3, TControlObject{});
    folder.execOne("create trigger refuse before insert on CommandsForPause "
                   "when new.CommandID=3 begin select raise(fail, 'refused'); end");
    TfrmPlaySetup& w = Open();
    w.findChild<QRadioButton*>("rdobtnPause")->click();
    w.CommandPane->bitbtnPasteCMD->click();
    EXPECT_EQ(Query("select CommandID from CommandsForPause"), "1");
    EXPECT_EQ(Captions(List()), QStringList({"1"}));
    EXPECT_EQ(messages.texts(),
              QStringList{"Nothing was saved to " + folder.dbPath() + ":\nrefused"});
}

// The highest CommandID leaves no next number. Numbering from 0 instead
// would slip new commands in before the old ones: nothing is added or pasted,
// and the user is told why.
TEST_F(PlaySetupTest, CommandsThatCannotBeNumberedAreNeitherAddedNorPasted) {
    // 2147483647 is the largest 32-bit int, so no higher CommandID is left for a new row.
    folder.execSql("delete from CommandsForPause;"
                   "insert into CommandsForPause(CommandID,SequenceNo) values(2147483647,5)");
    CommandClipboard.assign(2, TControlObject{});
    TfrmPlaySetup& w = Open();
    w.findChild<QRadioButton*>("rdobtnPause")->click();
    // The Add dialog is answered by typing a quantity of 2 and pressing Add.
    SetModalHook([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("editQTY")->setText("2");
        dialog->findChild<QPushButton*>("bitbtnAdd")->click();
        return dialog->result();
    });
    w.CommandPane->bitbtnAddCMD->click();
    w.CommandPane->bitbtnPasteCMD->click();
    EXPECT_EQ(Query("select CommandID from CommandsForPause order by CommandID"), "2147483647");
    // One error comes from the add and one from the paste, and each names CommandID.
    ASSERT_EQ(messages.messages.size(), 2u);
    for (const RecordedMessage& m : messages.messages) {
        EXPECT_EQ(m.kind, MsgKind::Error);
        EXPECT_TRUE(m.text.contains("CommandID")) << m.text.toStdString();
    }
}

TEST_F(PlaySetupTest, PauseListToATimePointAndBack) {
    // Any modal dialog opened during this test returns 0 at once.
    SetModalHook([](QDialog*) { return 0; });
    TfrmPlaySetup& w = Open();
    w.findChild<QRadioButton*>("rdobtnPause")->click();
    w.CommandPane->bitbtnSelectAll->click();
    w.CommandPane->bitbtnCopySelectedCMD->click();

    TfrmShowSetup setup;
    setup.show();
    setup.findChild<QTreeWidget*>("lsvShow")->setCurrentItem(setup.findChild<QTreeWidget*>("lsvShow")->topLevelItem(0));
    // The show has to be chosen through the list and lsvShowClick before the time points can be
    // opened.
    setup.lsvShowClick();
    // No time point open yet: refused.
    setup.CommandPane->bitbtnPasteCMD->click();
    EXPECT_EQ(messages.texts(), QStringList({"Please select the time point first!"}));
    setup.findChild<QTreeWidget*>("lsvTimePoint")->setCurrentItem(setup.findChild<QTreeWidget*>("lsvTimePoint")->topLevelItem(0));
    // The first time point is TimePointID 1, the empty one, so the pasted Pause command becomes
    // its only row.
    setup.OpenTimePoint();
    setup.CommandPane->bitbtnPasteCMD->click();
    EXPECT_TRUE(ShowDataChanged);
    ASSERT_EQ(setup.CommandPane->lsvCommands->topLevelItemCount(), 1);
    EXPECT_EQ(setup.CommandPane->lsvCommands->topLevelItem(0)->text(4), "21");

    // And back: Stop list gets it after its own rows.
    setup.CommandPane->bitbtnSelectAll->click();
    setup.CommandPane->bitbtnCopySelectedCMD->click();
    w.findChild<QRadioButton*>("rdobtnStop")->click();
    // The Stop list holds IDs 1 to 3, so the pasted row gets ID and SequenceNo 4. Since 4 is below
    // the others' 10, 20, 30, it is listed first.
    w.CommandPane->bitbtnPasteCMD->click();
    EXPECT_EQ(Query("select CommandID||':'||SequenceNo||':'||DeviceID from CommandsForStop "
                    "where CommandID=4"),
              "4:4:21");
    EXPECT_EQ(Captions(List()), QStringList({"4", "2", "3", "1"}));
}

// Both windows give the same text but differ in message kind and title.
TEST_F(PlaySetupTest, EmptyClipboardIsReportedInBothWindows) {
    CommandClipboard.clear();
    TfrmPlaySetup& w = Open();
    w.CommandPane->bitbtnPasteCMD->click();
    TfrmShowSetup setup;
    setup.CurrentShowID = "1";
    // Only CurrentShowID is set here and no time point is open, yet the empty clipboard is what
    // gets reported.
    setup.CommandPane->bitbtnPasteCMD->click();
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].kind, MsgKind::Plain);
    EXPECT_EQ(messages.messages[0].title, "");
    EXPECT_EQ(messages.messages[1].kind, MsgKind::Application);
    EXPECT_EQ(messages.messages[1].title, QApplication::applicationName());
    for (const auto& m : messages.messages)
        EXPECT_EQ(m.text, "Memory is empty,you need copy the commands first!");
}

TEST_F(PlaySetupTest, AddAndEditOpenTheSharedWindowsForTheMode) {
    TfrmPlaySetup& w = Open();
    w.findChild<QRadioButton*>("rdobtnPause")->click();
    int editorRows = -1;
    // The two dialogs are told apart by their widgets: the add dialog has editQTY, and the editor
    // has the strgrd grid, whose row count is recorded.
    SetModalHook([&](QDialog* dialog) {
        if (auto* add = dialog->findChild<QLineEdit*>("editQTY")) {
            add->setText("2");
            dialog->findChild<QPushButton*>("bitbtnAdd")->click();
        } else if (auto* grid = dialog->findChild<QTableWidget*>("strgrd")) {
            editorRows = grid->rowCount();
        }
        return 0;
    });
    // The Pause list had one row, so adding two gives CommandIDs 1, 2 and 3.
    w.CommandPane->bitbtnAddCMD->click();
    EXPECT_EQ(Captions(List()), QStringList({"1", "2", "3"}));
    EXPECT_EQ(w.CommandPane->lblTotalCMD->text(), "3");
    // Double clicking edits the checked rows: none checked, so all.
    emit List()->itemDoubleClicked(List()->topLevelItem(0), 0);
    EXPECT_EQ(editorRows, 3);
}

} // namespace
