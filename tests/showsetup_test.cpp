// The Show Settings window and its two dialogs, driven through their real
// widgets offscreen against a real database file and Show.ini. The window's
// own player is the scripted one; the preview goes out on a real socket on
// loopback and is captured by a BusPeer.
#include "app/MainCuelark.h"
#include "app/Settings.h"
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "editors/About.h"
#include "editors/AddEditShow.h"
#include "editors/CommandPane.h"
#include "editors/ModifyCurTimePoint.h"
#include "editors/PlaySetup.h"
#include "editors/ShowSetup.h"
#include "editors/settings_Add_object.h"
#include "model/PublicVariable.h"
#include "platform/FileDialog.h"
#include "platform/Modal.h"
#include "playback/PlayerFactory.h"
#include "store/Database.h"
#include "store/IniFile.h"
#include "support/FakePlayer.h"
#include "support/LoopbackBus.h"
#include "support/MessageRecorder.h"
#include "support/PauseRecorder.h"
#include "support/QtPrinters.h"
#include "support/TempProgramFolder.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Collects the text of every column of one row, in column order, so a whole row can be compared
// with one QStringList.
QStringList RowTexts(const QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; i < item->columnCount(); ++i)
        out << item->text(i);
    return out;
}

// Reads the caption of each column from the list's header item, left to right.
QStringList HeaderTexts(const QTreeWidget* lsv) {
    QStringList out;
    for (int i = 0; i < lsv->columnCount(); ++i)
        out << lsv->headerItem()->text(i);
    return out;
}

// Scans the top-level rows in order and returns the first whose text in the given column matches
// exactly, or nullptr when none does; callers assert on the null before using it.
QTreeWidgetItem* RowWithCaption(QTreeWidget* lsv, int column, const QString& text) {
    for (int i = 0; i < lsv->topLevelItemCount(); ++i)
        if (lsv->topLevelItem(i)->text(column) == text)
            return lsv->topLevelItem(i);
    return nullptr;
}

// A kind-0 command (subnet 1, device = tag) of a time point.
QString Command(int show, int point, int id, int sequence, int tag, int delay) {
    // The CommandID is used twice, as CommandID and as FirstParameter, and the second and third
    // parameters are fixed at 100 and 0. For example, Command(1, 2, 2, 1, 11, 30) adds command 2
    // of time point 2 in show 1, first in sequence, aimed at device 11, with a 30 ms delay.
    return QString("insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,"
                   "SubnetID,DeviceID,CommandTypeID,FirstParameter,SecondParameter,"
                   "ThirdParameter,DelayMS) values(%1,%2,%3,%4,1,%5,0,%3,100,0,%6);")
        .arg(show)
        .arg(point)
        .arg(id)
        .arg(sequence)
        .arg(tag)
        .arg(delay);
}

// Fixture on top of the loopback bus test, which supplies the peer that captures preview packets.
// SetUp seeds Show.ini and the database, connects, opens the ini files and installs a player
// factory that hands out FakePlayers. TearDown undoes this in reverse order. Tests open the window
// through Open() and drive it with real clicks and keys.
class ShowSetupTest : public LoopbackBusTest {
  protected:
    void SetUp() override {
        LoopbackBusTest::SetUp();
        // Stops here if the base fixture already failed fatally, so nothing is written into a
        // half-built folder.
        if (HasFatalFailure())
            return;
        // Names and media URLs live in Show.ini, one section per ShowID, while the other show
        // columns live in the Show table. The first test shows how the row values read: (2,3,1,7)
        // lists as sequence 3, switch on, switch 7. (1,5,0,9) lists as sequence 5 with the switch
        // off, so its 9 shows as "N/A". Time point seconds 3700, 75 and 59 list as 1:1:40, 0:1:15
        // and 0:0:59. Point 2 of show 1 gets commands 1, 2 and 3 with sequences 2, 1 and 3 on
        // devices 12, 11 and 13.
        folder.writeFile("Database/Show.ini", "[1]\r\nShowName=Lobby\r\nURL=/m/lobby.webm\r\n"
                                              "[2]\r\nShowName=Garden\r\nURL=/m/garden.mp4\r\n");
        // Show 2 comes first by SequenceNo.
        folder.execSql(
            "insert into Show values(1,5,0,9);"
            "insert into Show values(2,3,1,7);"
            "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint,Remark) "
            "values(1,1,3700,'sunset');"
            "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,2,75);"
            "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,3,59);"
            "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(2,2,10);" +
            Command(1, 2, 1, 2, 12, 0) + Command(1, 2, 2, 1, 11, 30) + Command(1, 2, 3, 3, 13, 0) +
            Command(2, 2, 1, 1, 21, 0));
        // ASSERT ends SetUp at once if the database cannot be opened, since every test reads it.
        ASSERT_TRUE(pblConnectDB(folder.dbPath()));
        // Opened only after Show.ini has been written above.
        OpenIniFiles();
        // Each player the code under test asks the factory for is a FakePlayer parented as
        // requested, and the fixture keeps the most recent one. Tests read its recorded calls and
        // simulate its state and position through it.
        SetPlayerFactory([this](QObject* parent) {
            player = new FakePlayer(parent);
            return player;
        });
    }
    // The window goes first, while the database, ini files and hooks it may still touch are in
    // place. The hooks are then reset to empty so later tests get the default behaviour.
    void TearDown() override {
        window.reset();
        SetPlayerFactory({});
        SetModalHook({});
        SetOpenFileHook({});
        CloseIniFiles();
        pblDisconnectDB();
        LoopbackBusTest::TearDown();
    }

    // Shows the window and waits until it is exposed, so geometry such as column widths and item
    // rectangles is real before any click. EXPECT is used because an ASSERT cannot return the
    // reference.
    TfrmShowSetup& Open() {
        window = std::make_unique<TfrmShowSetup>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }
    // Makes the row current and then sends a real left click 4 pixels inside its left edge at its
    // vertical centre. That point lands in column 0, so the window's own click handling runs as it
    // would for a user.
    void ClickShow(const QString& id) {
        QTreeWidgetItem* row = RowWithCaption(window->findChild<QTreeWidget*>("lsvShow"), 0, id);
        ASSERT_NE(row, nullptr);
        window->findChild<QTreeWidget*>("lsvShow")->setCurrentItem(row);
        const QRect r = window->findChild<QTreeWidget*>("lsvShow")->visualItemRect(row);
        QTest::mouseClick(window->findChild<QTreeWidget*>("lsvShow")->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() + 4, r.center().y()));
    }
    // The same as ClickShow for the time point list, matching the h:m:s caption in column 0.
    void ClickTimePoint(const QString& caption) {
        QTreeWidgetItem* row = RowWithCaption(window->findChild<QTreeWidget*>("lsvTimePoint"), 0, caption);
        ASSERT_NE(row, nullptr);
        window->findChild<QTreeWidget*>("lsvTimePoint")->setCurrentItem(row);
        const QRect r = window->findChild<QTreeWidget*>("lsvTimePoint")->visualItemRect(row);
        QTest::mouseClick(window->findChild<QTreeWidget*>("lsvTimePoint")->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() + 4, r.center().y()));
    }
    // The CMD ID in column 0 of each command row, in the order the pane lists them.
    QStringList CommandCaptions() const {
        QStringList out;
        for (int i = 0; i < window->CommandPane->lsvCommands->topLevelItemCount(); ++i)
            out << window->CommandPane->lsvCommands->topLevelItem(i)->text(0);
        return out;
    }
    // The tests compare this with comma-separated strings such as "1,3" for multi-row results.
    QString Column(const QString& sql) { return folder.column(sql); }
    QString ShowIni(const QString& section, const QString& key) {
        return TIniFile(folder.file("Database/Show.ini")).ReadString(section, key, "<none>");
    }

    TempProgramFolder folder;
    // Records every message box shown and answers questions from its answers list.
    MessageRecorder messages;
    // Records the pauses taken while preview commands are sent.
    PauseRecorder pauses;
    // Stays null until the window asks the factory for a player.
    FakePlayer* player = nullptr;
    std::unique_ptr<TfrmShowSetup> window;
};

// Checks the column headers of all three lists, the show rows built from the database and
// Show.ini, and that opening the window selects nothing.
TEST_F(ShowSetupTest, ListsShowsWithTheirColumnsAndRowTexts) {
    TfrmShowSetup& w = Open();
    EXPECT_EQ(HeaderTexts(w.findChild<QTreeWidget*>("lsvShow")),
              QStringList({"Show ID", "Show Name", "Activate Universal Switch",
                           "Universal Switch ID", "Sequence No", "URL"}));
    EXPECT_EQ(HeaderTexts(w.findChild<QTreeWidget*>("lsvTimePoint")), QStringList({"Time Point", "Remark", "ID"}));
    EXPECT_EQ(HeaderTexts(w.CommandPane->lsvCommands),
              QStringList({"CMD ID", "Sequence ID", "Remark", "Subnet ID", "Device ID", "Type",
                           "First Parameter", "Second parameter", "Third parameter",
                           "Delay(millisecond)"}));
    // Column widths are tenths of the list's width times their factors.
    const double unit = w.findChild<QTreeWidget*>("lsvShow")->width() * 0.1;
    // Guards the width check below: with a list this wide, the rounded product is a meaningful
    // size.
    EXPECT_GT(unit, 20.0);
    // Column 5 (URL) gets 15 tenths of the list width; a 300-pixel list gives 30 × 15 = 450.
    EXPECT_EQ(w.findChild<QTreeWidget*>("lsvShow")->columnWidth(5), qRound(unit * 15));

    // Show 2 lists first because its SequenceNo 3 is lower than show 1's 5.
    ASSERT_EQ(w.findChild<QTreeWidget*>("lsvShow")->topLevelItemCount(), 2);
    EXPECT_EQ(RowTexts(w.findChild<QTreeWidget*>("lsvShow")->topLevelItem(0)),
              QStringList({"2", "Garden", "Yes", "7", "3", "/m/garden.mp4"}));
    EXPECT_EQ(RowTexts(w.findChild<QTreeWidget*>("lsvShow")->topLevelItem(1)),
              QStringList({"1", "Lobby", "No", "N/A", "5", "/m/lobby.webm"}));
    EXPECT_EQ(w.findChild<QLabel*>("lblTotalShow")->text(), "2");
    // Opening selects nothing and opens nothing.
    EXPECT_TRUE(w.findChild<QTreeWidget*>("lsvShow")->selectedItems().isEmpty());
    EXPECT_EQ(w.findChild<QTreeWidget*>("lsvTimePoint")->topLevelItemCount(), 0);
    // No SetURL call has been made until a show is opened.
    EXPECT_TRUE(player->calls.isEmpty());
}

// Opening a show sets its ID, name and URL, loads its media, and lists its points in ascending
// seconds with unpadded h:m:s captions.
TEST_F(ShowSetupTest, ShowClickListsTimePointsAsHoursMinutesSeconds) {
    Open();
    ClickShow("1");
    EXPECT_EQ(window->CurrentShowID, "1");
    EXPECT_EQ(window->CurrentShowName, "Lobby");
    EXPECT_EQ(window->CurrentShowURL, "/m/lobby.webm");
    EXPECT_EQ(window->findChild<QLabel*>("lblCurShow")->text(), "Lobby");
    // Exactly one player call, the media of the opened show.
    EXPECT_EQ(player->calls, QStringList({"SetURL:/m/lobby.webm"}));
    ASSERT_EQ(window->findChild<QTreeWidget*>("lsvTimePoint")->topLevelItemCount(), 3);
    // 59 s gives 0:0:59, 75 s gives 0:1:15 and 3700 s gives 3600 + 60 + 40 = 1:1:40. The remark is
    // empty where none was stored.
    EXPECT_EQ(RowTexts(window->findChild<QTreeWidget*>("lsvTimePoint")->topLevelItem(0)), QStringList({"0:0:59", "", "3"}));
    EXPECT_EQ(RowTexts(window->findChild<QTreeWidget*>("lsvTimePoint")->topLevelItem(1)), QStringList({"0:1:15", "", "2"}));
    EXPECT_EQ(RowTexts(window->findChild<QTreeWidget*>("lsvTimePoint")->topLevelItem(2)),
              QStringList({"1:1:40", "sunset", "1"}));
    EXPECT_EQ(window->findChild<QLabel*>("lblTotalTimePoint")->text(), "3");
    // No time point was current, so none is open.
    EXPECT_TRUE(window->CurrentTimePointID.isEmpty());
    EXPECT_EQ(window->CommandPane->lsvCommands->topLevelItemCount(), 0);
    // The list keeps the keyboard focus through the busy step.
    window->show();
    window->findChild<QTreeWidget*>("lsvShow")->setFocus();
    ClickShow("2");
    EXPECT_TRUE(window->findChild<QTreeWidget*>("lsvShow")->hasFocus());
    EXPECT_TRUE(window->findChild<QTreeWidget*>("lsvShow")->isEnabled());
}

// Time points open on a click and on arrow keys. When another show is opened, the point with the
// same TimePointID is reselected there.
TEST_F(ShowSetupTest, TimePointOpensByClickAndArrowKeysAndIsReselectedInAnotherShow) {
    Open();
    ClickShow("1");
    ClickTimePoint("0:1:15");
    EXPECT_EQ(window->CurrentTimePointID, "2");
    EXPECT_EQ(window->CurrentTimePointCaption, "0:1:15");
    EXPECT_EQ(window->findChild<QLabel*>("lblCurTimePoint")->text(), "0:1:15");
    // Commands 2, 1, 3 carry SequenceNo 1, 2, 3.
    EXPECT_EQ(CommandCaptions(), QStringList({"2", "1", "3"})); // by SequenceNo
    EXPECT_EQ(window->CommandPane->lblTotalCMD->text(), "3");

    window->findChild<QTreeWidget*>("lsvTimePoint")->setFocus();
    // In the time point list, Down both moves and opens: 0:1:15 is followed by 1:1:40, which is
    // point 1.
    QTest::keyClick(window->findChild<QTreeWidget*>("lsvTimePoint"), Qt::Key_Down);
    EXPECT_EQ(window->CurrentTimePointID, "1");
    EXPECT_EQ(window->CurrentTimePointRemark, "sunset");
    // Point 1 has no commands, so the pane empties.
    EXPECT_EQ(window->CommandPane->lsvCommands->topLevelItemCount(), 0);
    QTest::keyClick(window->findChild<QTreeWidget*>("lsvTimePoint"), Qt::Key_Up);
    EXPECT_EQ(window->CurrentTimePointID, "2");

    // Show 2 has a time point with the same ID: it is selected and opened.
    ClickShow("2");
    // Exactly one row is selected: point 2 of show 2, at 10 s.
    ASSERT_EQ(window->findChild<QTreeWidget*>("lsvTimePoint")->selectedItems().size(), 1);
    EXPECT_EQ(window->findChild<QTreeWidget*>("lsvTimePoint")->selectedItems()[0]->text(0), "0:0:10");
    EXPECT_EQ(window->findChild<QLabel*>("lblCurTimePoint")->text(), "0:0:10");
    EXPECT_EQ(CommandCaptions(), QStringList({"1"}));
    // A single command is listed checked.
    EXPECT_EQ(window->CommandPane->lsvCommands->topLevelItem(0)->checkState(0), Qt::Checked);
}

// Opening a show loads its media and, with the preview on, sends its time
// point: the arrow keys only move through the list; Return or Space opens.
TEST_F(ShowSetupTest, ArrowKeysOnlyMoveThroughTheShowsReturnAndSpaceOpenOne) {
    // The preview must be on so that opening a show can be seen to send its point.
    Open();
    ClickShow("1");
    ClickTimePoint("0:1:15");
    window->findChild<QCheckBox*>("chkOnsiteOutput")->click();
    // Three bodies, one for each command of point 2.
    ASSERT_EQ(SentBodiesUntilMarker(peer).size(), 3u);

    // Show 2 comes first: Up moves to it and nothing else happens.
    window->findChild<QTreeWidget*>("lsvShow")->setFocus();
    // Show 2 is the first row, so Up moves to it.
    QTest::keyClick(window->findChild<QTreeWidget*>("lsvShow"), Qt::Key_Up);
    EXPECT_EQ(window->findChild<QTreeWidget*>("lsvShow")->currentItem()->text(0), "2");
    // Only the current row changed: the open show, its label, the media and the bus stay on show
    // 1.
    EXPECT_EQ(window->CurrentShowID, "1");
    EXPECT_EQ(window->findChild<QLabel*>("lblCurShow")->text(), "Lobby");
    EXPECT_EQ(player->URL(), "/m/lobby.webm");
    EXPECT_TRUE(SentBodiesUntilMarker(peer).empty());

    // Return opens it as a click would, and everything then acts on show 2.
    QTest::keyClick(window->findChild<QTreeWidget*>("lsvShow"), Qt::Key_Return);
    EXPECT_EQ(window->CurrentShowID, "2");
    EXPECT_EQ(window->findChild<QLabel*>("lblCurShow")->text(), "Garden");
    EXPECT_EQ(player->URL(), "/m/garden.mp4");
    EXPECT_EQ(window->findChild<QLabel*>("lblCurTimePoint")->text(), "0:0:10"); // the same point ID, reopened
    const auto sent = SentBodiesUntilMarker(peer);
    ASSERT_EQ(sent.size(), 1u);
    // Byte 8 is the target device, as laid out in the preview test below; 21 is the device of show
    // 2's only command.
    EXPECT_EQ(sent[0][8], 21);
    // Deleting everything checked now removes only show 2's command 1. Show 1's commands are
    // untouched, which shows the pane acts on the newly opened show.
    window->CommandPane->bitbtnSelectAll->click();
    messages.answers = {QMessageBox::Yes};
    window->CommandPane->bitbtnDeleteCommand->click();
    EXPECT_EQ(Column("select ShowID||':'||CommandID from CommandsForShow order by ShowID, "
                     "CommandID"),
              "1:1,1:2,1:3");

    // Down and Space: back to show 1.
    QTest::keyClick(window->findChild<QTreeWidget*>("lsvShow"), Qt::Key_Down);
    EXPECT_EQ(window->CurrentShowID, "2");
    QTest::keyClick(window->findChild<QTreeWidget*>("lsvShow"), Qt::Key_Space);
    EXPECT_EQ(window->CurrentShowID, "1");
    EXPECT_EQ(player->URL(), "/m/lobby.webm");
}

// A right-click opens the time point under the pointer, so its menu acts on
// the row the user sees selected.
TEST_F(ShowSetupTest, TheTimePointMenuActsOnTheRowItWasOpenedOn) {
    // Point 1 is opened first, so the menu would show the wrong point if the right-click did not
    // open point 2.
    Open();
    ClickShow("1");
    ClickTimePoint("1:1:40");
    QTreeWidgetItem* row = RowWithCaption(window->findChild<QTreeWidget*>("lsvTimePoint"), 0, "0:1:15");
    ASSERT_NE(row, nullptr);
    const QPoint at = window->findChild<QTreeWidget*>("lsvTimePoint")->visualItemRect(row).center();
    // Press and release at the row centre, then the context menu signal is emitted directly so the
    // menu handler runs at that point.
    QTest::mousePress(window->findChild<QTreeWidget*>("lsvTimePoint")->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(window->findChild<QTreeWidget*>("lsvTimePoint")->viewport(), Qt::RightButton, {}, at);
    emit window->findChild<QTreeWidget*>("lsvTimePoint")->customContextMenuRequested(at);
    EXPECT_EQ(window->CurrentTimePointID, "2");
    EXPECT_EQ(CommandCaptions(), QStringList({"2", "1", "3"}));

    QString opened;
    // The hook takes the place of running each dialog. It records the minutes and seconds the edit
    // dialog was filled with, then returns 0 so nothing is saved.
    SetModalHook([&](QDialog* dialog) {
        if (auto* d = qobject_cast<TfrmModifyCurTimePoint*>(dialog))
            opened = d->findChild<QLineEdit*>("editMinute")->text() + ":" + d->findChild<QLineEdit*>("editSecond")->text();
        return 0;
    });
    // The action is found by its caption and triggered.
    for (QAction* action : window->findChild<QMenu*>("popmenuTimePoint")->actions())
        if (action->text() == "Edit Current Time Point...")
            action->trigger();
    // Hides the menu in case the handler popped it up.
    window->findChild<QMenu*>("popmenuTimePoint")->hide();
    // Point 2 is 75 s, so the dialog holds 1 minute and 15 seconds.
    EXPECT_EQ(opened, "1:15");
    // On failure, prints any message boxes that appeared, joined by "|".
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("|").toStdString();
}

// Pausing while playing adds a point at the whole second the player had reached, pauses the player
// and opens the new point.
TEST_F(ShowSetupTest, PauseAndAddTimePointAddsOnePointPerSecond) {
    Open();
    ClickShow("2");
    player->SimulateStateChange(IPlayer::psPlaying);
    // 83.9 s is stored as 83, so the position is truncated, not rounded.
    player->SimulatePosition(83.9);
    window->findChild<QPushButton*>("bitbtnPauseAndAddTimePoint")->click();
    EXPECT_EQ(player->PlayState(), IPlayer::psPaused);
    EXPECT_EQ(Column("select SecondOfTimePoint||'/'||TimePointID from TimePoint where ShowID=2 "
                     "order by TimePointID"),
              "10/2,83/3");
    EXPECT_TRUE(ShowDataChanged);
    // The new point is selected and open, with its empty command list.
    EXPECT_EQ(window->CurrentTimePointID, "3");
    // 83 s is 0:1:23.
    EXPECT_EQ(window->findChild<QLabel*>("lblCurTimePoint")->text(), "0:1:23");
    EXPECT_EQ(window->CommandPane->lsvCommands->topLevelItemCount(), 0);

    // The same second again, and anything with the player stopped: nothing.
    player->SimulatePosition(83.1);
    window->findChild<QPushButton*>("bitbtnPauseAndAddTimePoint")->click();
    // With the player stopped, even the new second 90 adds nothing.
    player->SimulateStateChange(IPlayer::psStopped);
    player->SimulatePosition(90);
    window->findChild<QPushButton*>("bitbtnPauseAndAddTimePoint")->click();
    EXPECT_EQ(Column("select count(*) from TimePoint where ShowID=2"), "2");
    EXPECT_TRUE(messages.messages.empty());
}

// With no show open, the button only warns. After its show is deleted, the player holds the
// placeholder media and pausing adds nothing.
TEST_F(ShowSetupTest, NothingWithoutAShowAndNothingForADeletedShowsMedia) {
    Open();
    window->findChild<QPushButton*>("bitbtnPauseAndAddTimePoint")->click();
    EXPECT_EQ(messages.texts(), QStringList({"Please select show first!"}));
    messages.clear();

    ClickShow("1");
    messages.answers = {QMessageBox::Yes};
    window->findChild<QPushButton*>("bitbtnDeleteShow")->click();
    // Deleting the open show points the player at the placeholder media.
    EXPECT_EQ(window->PlayerMediaPath, TfrmShowSetup::PlaceholderMediaPath);
    // The deleted show is forgotten: nothing can be added for it.
    EXPECT_TRUE(window->CurrentShowID.isEmpty());
    EXPECT_TRUE(window->CurrentTimePointID.isEmpty());
    messages.clear();
    player->SimulateStateChange(IPlayer::psPlaying);
    ClickShow("2");
    player->SimulatePosition(5);
    // Puts the placeholder back after show 2 loaded its own media, so the button finds placeholder
    // media while a show is open.
    window->PlayerMediaPath = TfrmShowSetup::PlaceholderMediaPath;
    window->findChild<QPushButton*>("bitbtnPauseAndAddTimePoint")->click();
    // Only show 2's own point remains; show 1's went with its deletion.
    EXPECT_EQ(Column("select count(*) from TimePoint"), "1");
    EXPECT_TRUE(messages.messages.empty());
}

// Delete Show asks first. Only Yes removes the show with its time points and commands, stops the
// player and rebuilds the lists.
TEST_F(ShowSetupTest, DeleteShowAsksAndDeletesItsTimePointsAndCommands) {
    Open();
    ClickShow("1");
    ClickTimePoint("0:1:15");
    player->SimulateStateChange(IPlayer::psPlaying);

    // No and Cancel must both leave the data alone.
    for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        messages.answers = {answer};
        window->findChild<QPushButton*>("bitbtnDeleteShow")->click();
    }
    EXPECT_EQ(Column("select count(*) from CommandsForShow where ShowID=1"), "3");
    // Each click asked once.
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].kind, MsgKind::Question);
    EXPECT_EQ(messages.messages[0].title, "Inquire");
    EXPECT_EQ(messages.messages[0].text,
              "The time point and commands of current show will delete too,\r\n"
              "are you sure you want to delete show (Lobby)?");

    messages.answers = {QMessageBox::Yes};
    window->findChild<QPushButton*>("bitbtnDeleteShow")->click();
    EXPECT_EQ(Column("select count(*) from CommandsForShow where ShowID=1"), "0");
    EXPECT_EQ(Column("select count(*) from TimePoint where ShowID=1"), "0");
    EXPECT_EQ(Column("select ShowID from Show"), "2");
    // The other show's command survives.
    EXPECT_EQ(Column("select count(*) from CommandsForShow where ShowID=2"), "1");
    EXPECT_EQ(player->PlayState(), IPlayer::psStopped);
    EXPECT_TRUE(ShowDataChanged);
    EXPECT_EQ(window->findChild<QTreeWidget*>("lsvShow")->topLevelItemCount(), 1);
    EXPECT_EQ(window->findChild<QLabel*>("lblTotalShow")->text(), "1");
    EXPECT_EQ(window->findChild<QTreeWidget*>("lsvTimePoint")->topLevelItemCount(), 0);
}

// The show and time point buttons warn when nothing is selected, and warn differently when the
// lists are empty.
TEST_F(ShowSetupTest, ShowAndTimePointMessagesWhenNothingIsThere) {
    Open();
    // The slots are called directly, with no show selected.
    window->bitbtnEditShowClick();
    window->bitbtnDeleteShowClick();
    ClickShow("2");
    // Show 2's only point is not open yet.
    window->bitbtnEditTimePointClick();
    window->bitbtnDeleteTimePointClick();
    // No point is open, so the command pane has nothing to delete.
    window->CommandPane->bitbtnDeleteCommand->click();
    EXPECT_EQ(
        messages.texts(),
        QStringList({"Please select show that you want to edit!",
                     "Please select show that you want to delete!",
                     "Please select the time point that you want to edit!",
                     "Please select the time point that you want to delete!", "No any command!"}));
    // Empties every table, then reloads the lists from the database to reach the empty-list
    // messages.
    folder.execSql("delete from CommandsForShow; delete from TimePoint; delete from Show");
    messages.clear();
    window->LoadShowList(false);
    window->LoadTimePoints("2");
    window->bitbtnEditShowClick();
    window->bitbtnDeleteShowClick();
    window->bitbtnDeleteTimePointClick();
    EXPECT_EQ(messages.texts(),
              QStringList({"No show!", "No show!", "No time point for current show!"}));
}

// Deleting a point asks first, then removes the point with its commands and clears the open point.
TEST_F(ShowSetupTest, DeleteTimePointTakesItsCommandsAndForgetsIt) {
    Open();
    ClickShow("1");
    ClickTimePoint("0:1:15");
    messages.answers = {QMessageBox::Yes};
    window->findChild<QPushButton*>("bitbtnDeleteTimePoint")->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              "The commands of current time point will be delete too,\r\n"
              "are you sure you want to delete current point (0:1:15)?");
    // Point 2 is gone and points 1 and 3 remain.
    EXPECT_EQ(Column("select TimePointID from TimePoint where ShowID=1 order by TimePointID"),
              "1,3");
    // All three commands of the deleted point are gone, and they were the show's only commands.
    EXPECT_EQ(Column("select count(*) from CommandsForShow where ShowID=1"), "0");
    EXPECT_TRUE(window->CurrentTimePointID.isEmpty());
    EXPECT_EQ(window->findChild<QTreeWidget*>("lsvTimePoint")->topLevelItemCount(), 2);
    EXPECT_EQ(window->findChild<QLabel*>("lblTotalTimePoint")->text(), "2");
    EXPECT_TRUE(ShowDataChanged);
}

// With no command checked, the pane only warns. If any delete fails, no checked command is
// removed, the list stays as it was and no change is flagged.
TEST_F(ShowSetupTest, DeleteCheckedCommandsDeletesAllOrNone) {
    Open();
    ClickShow("1");
    ClickTimePoint("0:1:15");
    QTreeWidget* lsv = window->CommandPane->lsvCommands;
    window->CommandPane->bitbtnDeleteCommand->click();
    EXPECT_EQ(messages.texts(),
              QStringList({"Please check the commands that you want to delete!"}));

    // The rows are 2, 1, 3 by sequence; the second to go (1) cannot.
    folder.execOne("create trigger keep before delete on CommandsForShow "
                   "when old.CommandID=1 begin select raise(fail, 'kept'); end");
    window->CommandPane->bitbtnSelectAll->click();
    messages.clear();
    messages.answers = {QMessageBox::Yes};
    window->CommandPane->bitbtnDeleteCommand->click();
    EXPECT_EQ(messages.texts(),
              QStringList({"Are you sure you want to delete checked commands (Total:3)?",
                           "Nothing was saved to " + folder.dbPath() + ":\nkept"}));
    EXPECT_EQ(Column("select CommandID from CommandsForShow where ShowID=1 order by CommandID"),
              "1,2,3");
    // The list is not reloaded after the failure.
    EXPECT_EQ(lsv->topLevelItemCount(), 3); // not reloaded
    EXPECT_FALSE(ShowDataChanged);

    folder.execOne("drop trigger keep");
    window->CommandPane->bitbtnDeselectAll->click();
    // Row 1 is command 1, because the rows run 2, 1, 3 by sequence.
    lsv->topLevelItem(1)->setCheckState(0, Qt::Checked);
    messages.answers = {QMessageBox::Yes};
    window->CommandPane->bitbtnDeleteCommand->click();
    EXPECT_EQ(Column("select CommandID from CommandsForShow where ShowID=1 order by CommandID"),
              "2,3");
    // The list is reloaded after a successful delete.
    EXPECT_EQ(CommandCaptions(), QStringList({"2", "3"}));
    EXPECT_TRUE(ShowDataChanged);
}

// With the preview on, opening a point sends each of its commands in SequenceNo order. A point
// with no commands sends nothing.
TEST_F(ShowSetupTest, OnSitePreviewSendsTheTimePointInSequenceOrder) {
    Open();
    ClickShow("1");
    // The preview is off, so nothing goes out.
    ClickTimePoint("0:1:15"); // preview off: nothing goes out
    // Turning the preview on sends the open point, which has three commands.
    window->findChild<QCheckBox*>("chkOnsiteOutput")->click();
    ClickTimePoint("0:0:59"); // no commands
    // The preview is turned off again before the capture is read.
    window->findChild<QCheckBox*>("chkOnsiteOutput")->click();

    const auto bodies = SentBodiesUntilMarker(peer);
    ASSERT_EQ(bodies.size(), 3u);
    // The target device of each body (length, source subnet and device,
    // device type, opcode, target subnet, target device) tells which command
    // it was.
    std::vector<int> devices;
    for (const auto& body : bodies)
        devices.push_back(body[8]);
    // By SequenceNo: command 2 on device 11, command 1 on device 12, command 3 on device 13.
    EXPECT_EQ(devices, (std::vector<int>{11, 12, 13}));
    // The first pause equals command 2's 30 ms DelayMS. The two commands with DelayMS 0 are each
    // followed by 50.
    EXPECT_EQ(pauses.pauses, (std::vector<int>{30, 50, 50}));
}

// Drives TfrmAddEditShow directly. Dialogs built here are never run, so Save only exercises the
// checks and the writes.
class AddEditShowTest : public ShowSetupTest {
  protected:
    // Fills every field, then clicks Save. The switch box is clicked only when its state differs,
    // so its toggle handling runs exactly once.
    void Save(TfrmAddEditShow& d, const QString& name, const QString& path, const QString& sequence,
              bool active, const QString& switchNo) {
        d.findChild<QLineEdit*>("editShowName")->setText(name);
        d.findChild<QLineEdit*>("editPath")->setText(path);
        d.findChild<QLineEdit*>("editSequenceNo")->setText(sequence);
        if (d.findChild<QCheckBox*>("chkActiveUniversalSwitch")->isChecked() != active)
            d.findChild<QCheckBox*>("chkActiveUniversalSwitch")->click();
        d.findChild<QLineEdit*>("editUniversalSwitchID")->setText(switchNo);
        d.findChild<QPushButton*>("bitbtnSave")->click();
    }
};

// Save runs its checks in a fixed order and stops at the first failure, showing only that message.
TEST_F(AddEditShowTest, SaveChecksRunInOrderWithTheirMessages) {
    Open();
    struct Case {
        QString name, path, sequence;
        bool active;
        QString switchNo, message;
    };
    // In each case every field checked earlier is valid, so only one check can fail. With the
    // switch unchecked, an empty switch number is not checked, so only the sequence "x" fails.
    const Case cases[] = {
        {"   ", "", "x", true, "999", "Show name can not be empty!"},
        {"Night", "", "x", true, "999", "Video or music can not be empty!"},
        {"Night", "/m/n.avi", "-1", true, "999", "Sequence No only can be numeric"},
        {"Night", "/m/n.avi", "x", false, "", "Sequence No only can be numeric"},
        {"Night", "/m/n.avi", "4", true, "256",
         "Universal switch No only can be numeric and range is 0-255"},
        {"Night", "/m/n.avi", "4", true, "",
         "Universal switch No only can be numeric and range is 0-255"},
        {"Lobby", "/m/n.avi", "4", true, "255", "Current show name has already existed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // A fresh dialog per case, so no state carries over.
        TfrmAddEditShow d(window.get());
        d.SetMode(1);
        messages.clear();
        Save(d, c.name, c.path, c.sequence, c.active, c.switchNo);
        EXPECT_EQ(messages.texts(), QStringList({c.message}));
        // A refused save leaves DialogSaved false.
        EXPECT_FALSE(DialogSaved);
    }
    // No case added a row.
    EXPECT_EQ(Column("select count(*) from Show"), "2");
}

// Adding a show writes its Show row and a new Show.ini section named by the new ShowID.
TEST_F(AddEditShowTest, AddWritesTheRowAndTheShowSection) {
    Open();
    TfrmAddEditShow d(window.get());
    d.SetMode(1);
    EXPECT_EQ(d.windowTitle(), "Add Show");
    EXPECT_EQ(d.findChild<QLabel*>("lblTitle")->text(), "Add Show");
    // The highest stored SequenceNo is 5, so the dialog offers 6.
    EXPECT_EQ(d.findChild<QLineEdit*>("editSequenceNo")->text(), "6"); // highest SequenceNo + 1
    // The switch number is hidden while the switch is unchecked.
    EXPECT_TRUE(d.findChild<QLineEdit*>("editUniversalSwitchID")->isHidden());
    // Names differ by letter case: not taken. Unchecked, the switch is 0.
    Save(d, "  lobby  ", "/m/lobby 2.webm", "6", false, "77");
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(DialogSaved);
    // The new ShowID is 3. The 77 typed for the unchecked switch is stored as 0.
    EXPECT_EQ(Column("select SequenceNo||','||ActivedUniversalSwitch||','||UniversalSwitchID "
                     "from Show where ShowID=3"),
              "6,0,0");
    // The name is trimmed before it is stored: "  lobby  " becomes "lobby".
    EXPECT_EQ(ShowIni("3", "ShowName"), "lobby");
    EXPECT_EQ(ShowIni("3", "URL"), "/m/lobby 2.webm");
}

// Edit mode loads the show's fields from the Show row and Show.ini. It refuses another show's name
// but accepts the show's own.
TEST_F(AddEditShowTest, EditLoadsTheShowAndMayKeepItsOwnName) {
    Open();
    TfrmAddEditShow d(window.get());
    d.SetMode(2, "2");
    EXPECT_EQ(d.windowTitle(), "Edit Show");
    EXPECT_EQ(d.findChild<QLineEdit*>("editShowName")->text(), "Garden");
    EXPECT_EQ(d.findChild<QLineEdit*>("editPath")->text(), "/m/garden.mp4");
    EXPECT_EQ(d.findChild<QLineEdit*>("editSequenceNo")->text(), "3");
    EXPECT_TRUE(d.findChild<QCheckBox*>("chkActiveUniversalSwitch")->isChecked());
    EXPECT_FALSE(d.findChild<QLineEdit*>("editUniversalSwitchID")->isHidden());
    EXPECT_EQ(d.findChild<QLineEdit*>("editUniversalSwitchID")->text(), "7");

    Save(d, "Lobby", "/m/garden.mp4", "3", true, "7");
    // The edit-mode message has no trailing "!", unlike the one in add mode.
    EXPECT_EQ(messages.texts(), QStringList({"Current show name has already existed"}));
    messages.clear();
    // Keeping its own name is allowed.
    Save(d, "Garden", "/m/garden.mp4", "8", true, "12");
    EXPECT_TRUE(DialogSaved);
    EXPECT_EQ(Column("select SequenceNo||','||UniversalSwitchID from Show where ShowID=2"), "8,12");
    EXPECT_EQ(ShowIni("2", "ShowName"), "Garden");
}

// Choosing a file trims the path and replaces the show name with the file name without its last
// extension. An empty choice changes nothing.
TEST_F(AddEditShowTest, OpenFillsPathAndNameFromTheChosenFile) {
    Open();
    struct Case {
        QString chosen, path, name;
    };
    const Case cases[] = {
        {"/media/Bridge Night.avi", "/media/Bridge Night.avi", "Bridge Night"},
        {" /media/clip.tar.mp4 ", "/media/clip.tar.mp4", "clip.tar"},
        {"/media/noext", "/media/noext", "noext"},
    };
    for (const Case& c : cases) {
        TfrmAddEditShow d(window.get());
        d.SetMode(1);
        d.findChild<QLineEdit*>("editShowName")->setText("typed before");
        // The hook takes the place of the file dialog and returns the chosen path.
        SetOpenFileHook([&](const QString&) { return c.chosen; });
        d.findChild<QPushButton*>("bitbtnOpenFile")->click();
        EXPECT_EQ(d.findChild<QLineEdit*>("editPath")->text(), c.path);
        EXPECT_EQ(d.findChild<QLineEdit*>("editShowName")->text(), c.name);
    }
    // Cancelling the dialog changes nothing.
    TfrmAddEditShow d(window.get());
    d.SetMode(2, "1");
    SetOpenFileHook([](const QString&) { return QString(); });
    d.findChild<QPushButton*>("bitbtnOpenFile")->click();
    EXPECT_EQ(d.findChild<QLineEdit*>("editPath")->text(), "/m/lobby.webm");
    EXPECT_EQ(d.findChild<QLineEdit*>("editShowName")->text(), "Lobby");
}

// When the insert fails, no Show.ini section is written, and the saved flag and message show the
// failure.
TEST_F(AddEditShowTest, AFailedInsertKeepsTheDialogOpenAndTheFileUntouched) {
    Open();
    folder.execOne("create trigger refuse before insert on Show begin "
                   "select raise(fail, 'refused'); end");
    // Snapshot of the file bytes, compared after the failed save.
    const QByteArray before = folder.readFile("Database/Show.ini");
    TfrmAddEditShow d(window.get());
    d.SetMode(1);
    Save(d, "Night", "/m/n.avi", "4", false, "");
    EXPECT_FALSE(DialogSaved);
    EXPECT_EQ(messages.texts(),
              QStringList{"Nothing was saved to " + folder.dbPath() + ":\nrefused"});
    EXPECT_EQ(folder.readFile("Database/Show.ini"), before);
}

// Adding through the window reloads the show list with the new row.
TEST_F(AddEditShowTest, ShowSettingsReloadsAfterASave) {
    Open();
    // Runs inside the window's modal call. It fills the dialog through Open and Save and returns
    // the dialog's result, so the window sees the outcome the Save produced.
    SetModalHook([this](QDialog* dialog) {
        auto* d = qobject_cast<TfrmAddEditShow*>(dialog);
        EXPECT_NE(d, nullptr);
        if (!d)
            return 0;
        SetOpenFileHook([](const QString&) { return QString("/m/Harbour.webm"); });
        d->findChild<QPushButton*>("bitbtnOpenFile")->click();
        d->findChild<QPushButton*>("bitbtnSave")->click();
        return d->result();
    });
    window->findChild<QPushButton*>("bitbtnAddShow")->click();
    EXPECT_TRUE(ShowDataChanged);
    ASSERT_EQ(window->findChild<QTreeWidget*>("lsvShow")->topLevelItemCount(), 3);
    // The name comes from the chosen file, the sequence is 5 + 1, and the switch is off.
    EXPECT_EQ(RowTexts(window->findChild<QTreeWidget*>("lsvShow")->topLevelItem(2)),
              QStringList({"3", "Harbour", "No", "N/A", "6", "/m/Harbour.webm"}));
}

// Nothing moves when the switch number appears.
TEST_F(AddEditShowTest, TheSwitchNumberAppearsWithoutMovingTheFields) {
    Open();
    TfrmAddEditShow d(window.get());
    d.SetMode(1);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Geometry of the fields visible before the switch is checked.
    const QList<QWidget*> fields = {d.findChild<QLineEdit*>("editPath"), d.findChild<QLineEdit*>("editShowName"), d.findChild<QLineEdit*>("editSequenceNo"),
                                    d.findChild<QCheckBox*>("chkActiveUniversalSwitch")};
    QList<QRect> before;
    for (QWidget* w : fields)
        before << w->geometry();
    d.findChild<QCheckBox*>("chkActiveUniversalSwitch")->click();
    ASSERT_TRUE(d.findChild<QLineEdit*>("editUniversalSwitchID")->isVisible());
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i]->geometry(), before[i]) << fields[i]->objectName().toStdString();
    // The switch number lines up with the name field.
    EXPECT_EQ(d.findChild<QLineEdit*>("editUniversalSwitchID")->x(), d.findChild<QLineEdit*>("editShowName")->x());
}

// The media dialog opens where the last media was chosen, and never in the
// program's folder.
TEST_F(AddEditShowTest, TheMediaDialogOpensInTheLastMediaFolder) {
    Open();
    auto media = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(media->isValid());
    const QString chosen = media->path() + "/Night Garden.webm";
    SetOpenFileHook([&](const QString&) { return chosen; });
    {
        TfrmAddEditShow d(window.get());
        d.SetMode(1);
        d.findChild<QPushButton*>("bitbtnOpenFile")->click();
        EXPECT_EQ(d.findChild<QLineEdit*>("editShowName")->text(), "Night Garden");
    }
    TfrmAddEditShow next(window.get());
    next.SetMode(2, "1");
    // The folder the earlier dialog's file was chosen from.
    EXPECT_EQ(next.MediaStartFolder(), media->path());
    // That folder gone, and the show's own (/m) not there either.
    media.reset();
    const QString fallback = next.MediaStartFolder();
    EXPECT_TRUE(fallback == QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) ||
                fallback == QDir::homePath())
        << fallback.toStdString();
    // The fallback is never the program's folder.
    EXPECT_NE(QDir(fallback), QDir(folder.path()));
}

// Drives TfrmModifyCurTimePoint on point 1 of show 1, stored at 3700 s with remark "sunset".
class ModifyTimePointTest : public ShowSetupTest {
  protected:
    // Sets up the dialog for point 1, replaces all four fields and clicks Save.
    void Edit(const QString& h, const QString& m, const QString& s, const QString& remark) {
        TfrmModifyCurTimePoint d;
        d.SetTimePoint("1", "Lobby", "sunset", "1");
        d.findChild<QLineEdit*>("editHour")->setText(h);
        d.findChild<QLineEdit*>("editMinute")->setText(m);
        d.findChild<QLineEdit*>("editSecond")->setText(s);
        d.findChild<QLineEdit*>("editRemark")->setText(remark);
        d.findChild<QPushButton*>("bitbtnSave")->click();
    }
    // quote() shows the remark SQL-quoted, so an empty remark reads '' and an embedded quote is
    // doubled.
    QString Stored() {
        return Column("select SecondOfTimePoint||'|'||quote(Remark) from TimePoint "
                      "where ShowID=1 and TimePointID=1");
    }
};

// 3700 s is split into 1 h, 1 min and 40 s. Saving unchanged writes the same second back.
TEST_F(ModifyTimePointTest, OpensWithTheStoredTime) {
    TfrmModifyCurTimePoint d;
    d.SetTimePoint("1", "Lobby", "sunset", "1");
    EXPECT_EQ(d.findChild<QLabel*>("lblCurShow")->text(), "Lobby");
    EXPECT_EQ(d.findChild<QLineEdit*>("editRemark")->text(), "sunset");
    EXPECT_EQ(QStringList({d.findChild<QLineEdit*>("editHour")->text(), d.findChild<QLineEdit*>("editMinute")->text(), d.findChild<QLineEdit*>("editSecond")->text()}),
              QStringList({"1", "1", "40"}));
    d.findChild<QPushButton*>("bitbtnSave")->click();
    EXPECT_TRUE(DialogSaved);
    EXPECT_EQ(Stored(), "3700|'sunset'");
}

// The fixed size's spare room goes to the lines, not to an empty band above
// the buttons.
TEST_F(ModifyTimePointTest, NoEmptyBandAboveTheButtons) {
    TfrmModifyCurTimePoint d;
    d.SetTimePoint("1", "Lobby", "sunset", "1");
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const int gap = d.findChild<QPushButton*>("bitbtnSave")->geometry().top() - d.findChild<QLineEdit*>("editRemark")->geometry().bottom();
    EXPECT_LT(gap, d.findChild<QLineEdit*>("editRemark")->height() * 3 / 2);
}

// Each bad field raises two boxes in turn, and nothing is saved.
TEST_F(ModifyTimePointTest, RefusesEachFieldWithTwoBoxes) {
    struct Case {
        QString h, m, s;
        QStringList texts;
    };
    const Case cases[] = {
        {"11",
         "0",
         "0",
         {"Invalid number, scope is within 0-10", "Hour is invalid, it should be 0  to 10"}},
        {"1",
         "",
         "0",
         {"Date type is incorrect, only numbers!", "Minute is invalid, it should be 0  to 59"}},
        {"1",
         "1",
         "60",
         {"Invalid number, scope is within 0-59", "Second is invalid, it should be 0  to 59"}},
    };
    for (const Case& c : cases) {
        messages.clear();
        Edit(c.h, c.m, c.s, "x");
        EXPECT_EQ(messages.texts(), c.texts);
    }
    // No case saved.
    EXPECT_FALSE(DialogSaved);
    EXPECT_EQ(Stored(), "3700|'sunset'");
}

// The time is stored as h × 3600 + m × 60 + s, and the remark is stored exactly as typed.
TEST_F(ModifyTimePointTest, SavesTheSecondAndTheRemarkAsTyped) {
    struct Case {
        QString h, m, s, remark, stored;
    };
    const Case cases[] = {
        {"10", "59", "59", "lobby's first", "39599|'lobby''s first'"},
        {"0", "1", "15", "", "75|''"},
        {"0", "0", "0", " x ", "0|' x '"},
    };
    for (const Case& c : cases) {
        // Cleared each time so each case proves its own save.
        DialogSaved = false;
        Edit(c.h, c.m, c.s, c.remark);
        EXPECT_TRUE(DialogSaved);
        EXPECT_EQ(Stored(), c.stored);
    }
}

// After an edit, the window reloads its points, keeping two points that share a second.
TEST_F(ModifyTimePointTest, ShowSettingsReloadsItsTimePointsAfterASave) {
    Open();
    ClickShow("1");
    ClickTimePoint("1:1:40");
    SetModalHook([](QDialog* dialog) {
        auto* d = qobject_cast<TfrmModifyCurTimePoint*>(dialog);
        EXPECT_NE(d, nullptr);
        if (!d)
            return 0;
        EXPECT_EQ(d->findChild<QLineEdit*>("editRemark")->text(), "sunset");
        // Moves point 1 from 3700 s to 75 s, the same second as point 2.
        d->findChild<QLineEdit*>("editHour")->setText("0");
        d->findChild<QLineEdit*>("editMinute")->setText("1");
        d->findChild<QLineEdit*>("editSecond")->setText("15");
        d->findChild<QLineEdit*>("editRemark")->setText("lobby's first");
        d->findChild<QPushButton*>("bitbtnSave")->click();
        return d->result();
    });
    window->findChild<QPushButton*>("bitbtnEditTimePoint")->click();
    EXPECT_TRUE(ShowDataChanged);
    // Two points may share a second; both stay.
    ASSERT_EQ(window->findChild<QTreeWidget*>("lsvTimePoint")->topLevelItemCount(), 3);
    QStringList rows;
    // Row 0 is 0:0:59. Rows 1 and 2 share 75 s, so their order is not fixed and they are sorted
    // before comparing.
    for (int i = 1; i < 3; ++i)
        rows << RowTexts(window->findChild<QTreeWidget*>("lsvTimePoint")->topLevelItem(i)).join("|");
    rows.sort();
    EXPECT_EQ(rows, QStringList({"0:1:15|lobby's first|1", "0:1:15||2"}));
}

// The window keeps the saved time point open with what was saved: a second
// edit starts from the first one's remark (and does not write the old one
// back), and the command windows show the new time.
TEST_F(ModifyTimePointTest, ASecondEditStartsFromWhatTheFirstSaved) {
    Open();
    ClickShow("1");
    ClickTimePoint("1:1:40");
    struct Edit {
        QString minutes, remark;
    };
    QStringList shown;
    // Each call installs a hook that records the minute and remark the dialog opened with, applies
    // the edit and saves. A null remark leaves the remark field as loaded.
    auto editWith = [&](const Edit& e) {
        SetModalHook([&shown, e](QDialog* dialog) {
            auto* d = qobject_cast<TfrmModifyCurTimePoint*>(dialog);
            if (!d)
                return 0;
            shown << d->findChild<QLineEdit*>("editMinute")->text() + "|" + d->findChild<QLineEdit*>("editRemark")->text();
            d->findChild<QLineEdit*>("editMinute")->setText(e.minutes);
            if (!e.remark.isNull())
                d->findChild<QLineEdit*>("editRemark")->setText(e.remark);
            d->findChild<QPushButton*>("bitbtnSave")->click();
            return d->result();
        });
        window->findChild<QPushButton*>("bitbtnEditTimePoint")->click();
    };
    // Minute 1 keeps 1:1:40 and changes the remark to "dawn".
    editWith({"1", "dawn"});
    // Minute 2 gives 3600 + 120 + 40 = 3760, while the remark stays "dawn".
    editWith({"2", QString()});
    // The second dialog opened with the first edit's remark.
    EXPECT_EQ(shown, QStringList({"1|sunset", "1|dawn"}));
    EXPECT_EQ(Stored(), "3760|'dawn'");
    EXPECT_EQ(window->findChild<QLabel*>("lblCurTimePoint")->text(), "1:2:40");
    EXPECT_EQ(window->CurrentTimePointRemark, "dawn");
    EXPECT_EQ(CommandCaptions(), QStringList()); // point 1 has no commands

    QString addShows;
    // The add-command dialog is only inspected: its label shows the time the window now holds.
    SetModalHook([&](QDialog* dialog) {
        if (auto* add = qobject_cast<Tfrmsettings_Add_object*>(dialog))
            addShows = add->findChild<QLabel*>("lblSecondValue")->text();
        return 0;
    });
    window->CommandPane->bitbtnAddCMD->click();
    EXPECT_EQ(addShows, "1:2:40");
}

// What a screen reader says for a value label: its name, and the captions
// that label it.
QString ReadOut(QLabel* value) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(value);
    // "(none)" stands in when no accessible interface exists.
    if (!iface)
        return "(none)";
    QStringList captions;
    for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        if (qobject_cast<QLabel*>(label->object())) // not the group box around it
            captions << label->text(QAccessible::Name);
    return captions.join(" ") + " " + iface->text(QAccessible::Name);
}

// Each value label across the windows reads out with its caption first.
TEST_F(ShowSetupTest, EveryValueIsReadWithItsCaption) {
    Open();
    ClickShow("1");
    ClickTimePoint("0:1:15");
    TfrmModifyCurTimePoint modify;
    modify.SetTimePoint("1", "Lobby", "sunset", "1");
    TfrmPlaySetup play;
    Tfrmsettings_Add_object add;
    add.SetTarget(3, "", "", "", "");
    TfrmAbout about;
    struct Case {
        QLabel* value;
        QString heard;
    };
    const Case cases[] = {
        {window->findChild<QLabel*>("lblCurShow"), "Current Show: Lobby"},
        {window->findChild<QLabel*>("lblTotalShow"), "Total: 2"},
        {window->findChild<QLabel*>("lblCurTimePoint"), "Current Time Point: 0:1:15"},
        {window->findChild<QLabel*>("lblTotalTimePoint"), "Total: 3"},
        {window->CommandPane->lblTotalCMD, "Total: 3"},
        {modify.findChild<QLabel*>("lblCurShow"), "Current Show: Lobby"},
        {play.CommandPane->lblTotalCMD, "Total: 0"},
        {add.findChild<QLabel*>("lblFirstValue"), "Current mode: Pause"},
        {about.findChild<QLabel*>("lblVersion"), "Version: V1.2"},
        {about.findChild<QLabel*>("Label4"), "Website: " + about.findChild<QLabel*>("Label4")->text()},
        {about.findChild<QLabel*>("lblContact"), "Contact: " + about.findChild<QLabel*>("lblContact")->text()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadOut(c.value), c.heard) << c.value->objectName().toStdString();
}

// Rejecting the window destroys its player and clears its pointer.
TEST_F(ShowSetupTest, ClosingStopsAndReleasesThePlayer) {
    Open();
    ClickShow("1");
    player->SimulateStateChange(IPlayer::psPlaying);
    // The QPointer turns null once the FakePlayer is deleted.
    QPointer<FakePlayer> watched = player;
    window->reject();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(window->wmp, nullptr);
}

// The main window opens the window from both menus and reloads its own show
// list only when something changed.
class MainWindowShowSettingsTest : public ::testing::Test {
  protected:
    // Seeds a loopback address, one show and a player factory. The main window gets its own
    // FakePlayer.
    void SetUp() override {
        ResetPublicVariables();
        folder.writeFile("Database/System.ini", "[ip]\r\nip=127.0.0.1\r\n[Port]\r\nPort=0\r\n");
        folder.writeFile("Database/Show.ini", "[1]\r\nShowName=Lobby\r\nURL=/m/lobby.webm\r\n");
        folder.execSql("insert into Show values(1,1,0,0)");
        SetPlayerFactory([](QObject* parent) { return new FakePlayer(parent); });
        window = std::make_unique<TfrmMainCuelark>(new FakePlayer);
    }
    // Tears down in reverse, also closing the UDP socket the main window used.
    void TearDown() override {
        window.reset();
        SetModalHook({});
        SetOpenFileHook({});
        SetPlayerFactory({});
        pblCloseUDP();
        CloseIniFiles();
        pblDisconnectDB();
        ResetPublicVariables();
    }
    // value(0) gives null when the menu has no actions.
    QAction* FirstAction(QMenu* menu) { return menu->actions().value(0); }

    TempProgramFolder folder;
    MessageRecorder messages;
    std::unique_ptr<TfrmMainCuelark> window;
};

TEST_F(MainWindowShowSettingsTest, BothMenusOpenItAndAChangeReloadsTheShowList) {
    ASSERT_EQ(window->findChild<QTreeWidget*>("lsvShow")->topLevelItemCount(), 1);
    for (QMenu* menu : {window->popmenuIcon, window->popmenuShowList})
        EXPECT_TRUE(FirstAction(menu)->isEnabled());

    // Nothing changed in the window: the list is left as it was, even though
    // the database has another show by now.
    folder.execSql("insert into Show values(2,2,0,0)");
    int opened = 0;
    SetModalHook([&](QDialog* dialog) {
        // Counts only Show Settings windows and returns 0 without changing anything.
        opened += qobject_cast<TfrmShowSetup*>(dialog) != nullptr;
        return 0;
    });
    FirstAction(window->popmenuIcon)->trigger();
    EXPECT_EQ(opened, 1);
    // Nothing changed, so the list still has one row.
    EXPECT_EQ(window->findChild<QTreeWidget*>("lsvShow")->topLevelItemCount(), 1);

    // A show added in the window: the list and its total are rebuilt.
    SetModalHook([&](QDialog* dialog) {
        if (auto* setup = qobject_cast<TfrmShowSetup*>(dialog)) {
            ++opened;
            setup->findChild<QPushButton*>("bitbtnAddShow")->click();
        } else if (auto* add = qobject_cast<TfrmAddEditShow*>(dialog)) {
            SetOpenFileHook([](const QString&) { return QString("/m/Harbour.webm"); });
            add->findChild<QPushButton*>("bitbtnOpenFile")->click();
            add->findChild<QPushButton*>("bitbtnSave")->click();
        }
        return 0;
    });
    FirstAction(window->popmenuShowList)->trigger();
    EXPECT_EQ(opened, 2);
    // Both the directly inserted show and the added one now appear.
    EXPECT_EQ(window->findChild<QTreeWidget*>("lsvShow")->topLevelItemCount(), 3);
    EXPECT_EQ(window->lblTotal->text(), "3");
    // The flag is cleared by the time the menu action returns.
    EXPECT_FALSE(ShowDataChanged);
}

// The second action of both menus opens the Play/Pause/Stop window.
TEST_F(MainWindowShowSettingsTest, BothMenusOpenThePlayPauseStopWindow) {
    int opened = 0;
    SetModalHook([&](QDialog* dialog) {
        opened += qobject_cast<TfrmPlaySetup*>(dialog) != nullptr;
        return 0;
    });
    for (QMenu* menu : {window->popmenuIcon, window->popmenuShowList}) {
        QAction* action = menu->actions().value(1);
        ASSERT_EQ(action->text(), "Play/Pause/Stop Settings...");
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
    }
    EXPECT_EQ(opened, 2);
}

} // namespace
