// Running unattended, in the main window with the fake player and a clock the
// test sets by hand (no real waiting for the schedule): the schedule starts,
// stops and pauses shows as the list and the player's buttons do; the show
// on launch ([Unattended] StartShowID, or what the schedule resumes); what
// follows the end of a show ([Unattended] AtEnd); the Schedule and
// Unattended Settings windows, driven through their widgets; and the watch
// for the configured address.
#include "app/AddressWatch.h"
#include "app/MainCuelark.h"
#include "app/Settings.h"
#include "app/Unattended.h"
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "editors/ScheduleWindow.h"
#include "editors/UnattendedSetup.h"
#include "model/PublicVariable.h"
#include "model/UnattendedSettings.h"
#include "platform/Modal.h"
#include "platform/Player.h"
#include "playback/ScheduleRunner.h"
#include "store/Database.h"
#include "store/IniFile.h"
#include "support/FakePlayer.h"
#include "support/LoopbackBus.h"
#include "support/MessageRecorder.h"
#include "support/QtPrinters.h"
#include "support/SwitchCommand.h"
#include "support/TempProgramFolder.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The schedule entry's day boxes, Monday first.
const char* const DayBoxes[] = {"chkMonday", "chkTuesday",  "chkWednesday", "chkThursday",
                                 "chkFriday", "chkSaturday", "chkSunday"};

constexpr int64_t Day = 86400;
constexpr int64_t H = 3600;
// 2024-01-01, a Monday, as local seconds.
constexpr int64_t Monday = 19723 * Day;

// A clock the test moves; every runner made while it is installed reads it.
struct ClockState {
    TClockReading now;
    void Advance(int64_t seconds) {
        now.WallMs += seconds * 1000;
        now.MonotonicMs += seconds * 1000;
        now.LocalSecond += seconds;
    }
    // The wall clock is set: the monotonic clock does not move.
    void Set(int64_t seconds) {
        now.WallMs += seconds * 1000;
        now.LocalSecond += seconds;
    }
};

class HandClock : public IScheduleClock {
  public:
    explicit HandClock(std::shared_ptr<ClockState> state) : state_(std::move(state)) {}
    TClockReading Now() const override { return state_->now; }

  private:
    std::shared_ptr<ClockState> state_;
};

// Every Qt log line of the category cuelark.show, while installed.
QStringList* showLog = nullptr;
void CaptureShowLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (showLog && context.category && QByteArray(context.category) == "cuelark.show")
        *showLog << message;
}

QStringList MenuTexts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? "-" : a->text());
    return out;
}

QAction* MenuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

class UnattendedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetBusState();
        ASSERT_TRUE(peer.ok());
        clock->now = {1'704'096'000'000, 1'000'000, Monday + 9 * H - 5}; // Monday 08:59:55
        SetScheduleClockFactory([this] { return std::make_unique<HandClock>(clock); });
        folder.writeFile("Database/System.ini", "[ip]\r\nip=127.0.0.1\r\n[Port]\r\nPort=0\r\n"
                                                "[SubnetID]\r\nSubnetID=1\r\n"
                                                "[DeviceID]\r\nDeviceID=250\r\n");
        folder.writeFile("Database/Show.ini", "[1]\r\nShowName=Lobby\r\nURL=/m/lobby.webm\r\n"
                                              "[2]\r\nShowName=Garden\r\nURL=/m/garden.webm\r\n"
                                              "[3]\r\nShowName=Hall\r\nURL=/m/hall.webm\r\n");
        // In the list (SequenceNo order): Garden, Lobby, Hall. Garden answers switch 4.
        folder.execSql("insert into Show values(1,2,0,0);"
                       "insert into Show values(2,1,1,4);"
                       "insert into Show values(3,3,0,0);"
                       // Lobby's first time point, at second 0: one command to 1/20.
                       "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,1,0);"
                       "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,"
                       "SubnetID,DeviceID,CommandTypeID,FirstParameter,SecondParameter,"
                       "ThirdParameter,DelayMS) values(1,1,1,1,1,20,0,1,5,0,0);"
                       // The Stop list: one command to 1/30.
                       "insert into CommandsForStop(CommandID,SequenceNo,SubnetID,DeviceID,"
                       "CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS) "
                       "values(1,1,1,30,0,1,0,0,0)");
        previousHandler = qInstallMessageHandler(CaptureShowLog);
        showLog = &log;
    }
    void TearDown() override {
        SetModalHook({});
        if (window && player && window->wmp == player)
            player->onCall = {};
        delete window;
        window = nullptr;
        showLog = nullptr;
        qInstallMessageHandler(previousHandler);
        SetScheduleClockFactory({});
        pblCloseUDP();
        CloseIniFiles();
        pblDisconnectDB();
        ResetPublicVariables();
    }
    void Open() {
        player = new FakePlayer;
        window = new TfrmMainCuelark(player);
        ASSERT_TRUE(window->StartedUp());
        ASSERT_TRUE(window->Unattended);
        // The launch runs once the event loop turns.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    TScheduleRunner* Runner() { return window->Unattended->Runner(); }
    // Moves the clock and lets the runner look, as its timer would.
    void Tick(int64_t seconds) {
        clock->Advance(seconds);
        Runner()->Check();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    bool WaitPlaying() {
        return QTest::qWaitFor([&] { return player->PlayState() == IPlayer::psPlaying; }, 5000);
    }
    // Device IDs of what the program sent since the last call.
    std::vector<int> Sent() {
        std::vector<int> devices;
        for (const std::vector<uint8_t>& body : SentBodiesUntilMarker(peer))
            devices.push_back(body[8]);
        return devices;
    }
    QString SystemKey(const QString& section, const QString& key) {
        return TIniFile(folder.file("Database/System.ini")).ReadString(section, key, "<none>");
    }
    void Unattended(const QString& startShowID, const QString& atEnd) {
        TIniFile ini(folder.file("Database/System.ini"));
        ini.WriteString("Unattended", "StartShowID", startShowID);
        ini.WriteString("Unattended", "AtEnd", atEnd);
    }
    // Media Ended, then Stopped, as the player reports the end of a media.
    void EndOfMedia() {
        player->SimulateStateChange(IPlayer::psMediaEnded);
        QTest::qWait(20);
        player->SimulateStateChange(IPlayer::psStopped);
        QTest::qWait(20);
    }

    std::shared_ptr<ClockState> clock = std::make_shared<ClockState>();
    TempProgramFolder folder;
    MessageRecorder messages;
    BusPeer peer;
    FakePlayer* player = nullptr;
    TfrmMainCuelark* window = nullptr;
    QStringList log;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(UnattendedTest, BothMenusHaveTheEntries) {
    Open();
    for (QMenu* menu : {window->popmenuIcon, window->popmenuShowList}) {
        const QStringList texts = MenuTexts(menu);
        EXPECT_TRUE(texts.contains("Schedule...")) << texts.join("|").toStdString();
        EXPECT_TRUE(texts.contains("Unattended Settings...")) << texts.join("|").toStdString();
    }
    QStringList opened;
    SetModalHook([&](QDialog* d) {
        opened << d->objectName() + ":" + d->windowTitle();
        return int(QDialog::Rejected);
    });
    MenuAction(window->popmenuShowList, "Schedule...")->trigger();
    MenuAction(window->popmenuIcon, "Unattended Settings...")->trigger();
    EXPECT_EQ(opened,
              (QStringList{"frmSchedule:Schedule", "frmUnattendedSetup:Unattended Settings"}));
}

// The held-out case, with the hand clock: a row 5 s ahead starts its show,
// and the show's first time point goes out.
TEST_F(UnattendedTest, ARowFiveSecondsAheadStartsItsShowAndItsFirstTimePointFires) {
    // Mondays only: Sunday's 09:00 (yesterday) resumes nothing at launch.
    folder.execSql("insert into Schedule values(1,1,1,32400,1,0,'opening')");
    Open();
    EXPECT_EQ(player->calls, QStringList({"SetMute:0", "SetVolume:20"})) << "nothing at launch";
    EXPECT_EQ(Runner()->Entries().size(), 1u);
    // The timer wakes at the entry's second, not before.
    EXPECT_EQ(Runner()->ArmedMs(), 5000);
    Tick(4);
    EXPECT_EQ(player->URL(), "");
    EXPECT_EQ(Runner()->ArmedMs(), 1000);
    peer.drain();
    Tick(1);
    EXPECT_EQ(player->URL(), "/m/lobby.webm");
    EXPECT_EQ(PlayingShowID, 1);
    EXPECT_EQ(window->lsvShow->currentItem()->text(1), "1") << "selected as a click would";
    ASSERT_TRUE(WaitPlaying());
    EXPECT_TRUE(player->FullScreen());
    // The run-show timer sends the time point at second 0.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto d = peer.receiveFrom(pblBoundPort(), 0);
            const auto body = d ? pblAcceptDatagram(d->bytes) : std::nullopt;
            return body && (*body)[8] == 20;
        },
        5000))
        << "the time point's command did not go out";
    EXPECT_TRUE(log.filter("Starting show 1 \"Lobby\" (schedule").size() == 1)
        << log.join("\n").toStdString();
    // The next occurrence is next Monday: the timer only re-checks in a minute.
    EXPECT_EQ(Runner()->ArmedMs(), TScheduleRunner::RecheckMs);
}

// A row written by another program while this one runs counts without a
// restart: the database file is watched.
TEST_F(UnattendedTest, ARowWrittenWhileRunningIsSeen) {
    Open();
    EXPECT_TRUE(Runner()->Entries().empty());
    EXPECT_EQ(Runner()->ArmedMs(), -1) << "an empty schedule wakes nothing";
    folder.execSql("insert into Schedule values(1,1,127,32400,3,0,'')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Runner()->Entries().size() == 1; }, 5000));
    EXPECT_EQ(Runner()->ArmedMs(), 5000);
    Tick(5);
    EXPECT_EQ(player->URL(), "/m/hall.webm");
}

TEST_F(UnattendedTest, StopAndPauseActAsThePlayersButtons) {
    folder.execSql("insert into Schedule values(1,1,1,32400,2,0,'');"
                   "insert into Schedule values(2,1,127,32410,0,2,'');"  // 09:00:10 pause
                   "insert into Schedule values(3,1,127,32420,0,1,'')"); // 09:00:20 stop
    Open();
    Tick(5);
    ASSERT_TRUE(WaitPlaying());
    player->calls.clear();
    Tick(10);
    EXPECT_EQ(player->calls, QStringList{"Pause"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->PlayState() == IPlayer::psPaused; }, 2000));
    Sent();
    Tick(10);
    EXPECT_EQ(player->calls, (QStringList{"Pause", "Stop"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->PlayState() == IPlayer::psStopped; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(Sent(), std::vector<int>{30}) << "the Stop list goes out as for the button";
}

TEST_F(UnattendedTest, AClockSetBackDoesNotStartTheShowAgain) {
    folder.execSql("insert into Schedule values(1,1,127,32400,3,0,'')");
    Open();
    Tick(5);
    ASSERT_TRUE(WaitPlaying());
    player->Stop();
    QTest::qWait(20);
    player->calls.clear();
    clock->Set(-30); // set back half a minute
    Runner()->Check();
    Tick(40);
    EXPECT_TRUE(player->calls.isEmpty()) << player->calls.join("|").toStdString();
    EXPECT_EQ(player->PlayState(), IPlayer::psStopped);
}

// A universal switch still acts at any time, and the schedule does not undo
// it: the next minutes pass without the show starting again.
TEST_F(UnattendedTest, AUniversalSwitchStillActsAndTheScheduleDoesNotUndoIt) {
    folder.execSql("insert into Schedule values(1,1,127,32400,2,0,'')");
    Open();
    Tick(5);
    ASSERT_TRUE(WaitPlaying());
    ASSERT_TRUE(peer.send(Frame(SwitchCommand{.number = 4, .status = 0}), pblBoundPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->PlayState() == IPlayer::psStopped; }, 5000));
    player->calls.clear();
    for (int minute = 0; minute < 5; ++minute)
        Tick(60);
    EXPECT_TRUE(player->calls.isEmpty()) << player->calls.join("|").toStdString();
    // And switched on again, it starts the show though no entry says so.
    ASSERT_TRUE(peer.send(Frame(SwitchCommand{.number = 4, .status = 255}), pblBoundPort()));
    EXPECT_TRUE(WaitPlaying());
}

TEST_F(UnattendedTest, StartShowIDStartsItsShowOnLaunch) {
    Unattended("3", "stop");
    Open();
    EXPECT_EQ(player->URL(), "/m/hall.webm");
    EXPECT_EQ(PlayingShowID, 3);
    EXPECT_EQ(window->lsvShow->currentItem()->text(1), "3");
    ASSERT_TRUE(WaitPlaying());
    EXPECT_TRUE(player->FullScreen());
    EXPECT_EQ(log.filter("Starting show 3 \"Hall\" (on launch)").size(), 1)
        << log.join("\n").toStdString();
}

TEST_F(UnattendedTest, NoStartShowIDOrAShowThatIsGoneStartsNothing) {
    for (const char* id : {"0", "", "x", "99"}) {
        SCOPED_TRACE(id);
        Unattended(id, "stop");
        Open();
        EXPECT_EQ(player->URL(), "");
        EXPECT_EQ(PlayingShowID, -1);
        delete window;
        window = nullptr;
        pblCloseUDP();
        CloseIniFiles();
        pblDisconnectDB();
        ResetBusState();
    }
    EXPECT_EQ(log.filter("Show 99 not found").size(), 1) << log.join("\n").toStdString();
}

// A restart resumes the installation: the schedule's last entry of the past
// 24 hours started a show, and nothing stopped it since; StartShowID yields.
TEST_F(UnattendedTest, ARestartResumesWhatTheScheduleStarted) {
    Unattended("3", "stop");
    folder.execSql("insert into Schedule values(1,1,127,28800,2,0,'');"  // 08:00 Garden
                   "insert into Schedule values(2,1,127,82800,0,1,'')"); // 23:00 stop
    Open();
    EXPECT_EQ(player->URL(), "/m/garden.webm");
    EXPECT_EQ(log.filter("Starting show 2 \"Garden\" (on launch, resuming the schedule's start "
                         "at 08:00:00 (entry 1))")
                  .size(),
              1)
        << log.join("\n").toStdString();
}

TEST_F(UnattendedTest, AfterTheSchedulesStopStartShowIDApplies) {
    Unattended("3", "stop");
    folder.execSql("insert into Schedule values(1,1,127,28800,2,0,'');"  // 08:00 Garden
                   "insert into Schedule values(2,1,127,30600,0,1,'')"); // 08:30 stop
    Open();
    EXPECT_EQ(player->URL(), "/m/hall.webm");
}

// What follows the end of a show's media, for each AtEnd; Garden is first in
// the list, Lobby second, Hall last.
TEST_F(UnattendedTest, AtEndStopRepeatNext) {
    const struct {
        const char* atEnd;
        int startRow;
        QString expectedURL;
        int expectedShow;
        bool plays;
    } cases[] = {
        {"stop", 0, "/m/garden.webm", 2, false},
        {"STOP", 0, "/m/garden.webm", 2, false},
        {"nonsense", 0, "/m/garden.webm", 2, false},
        {"repeat", 0, "/m/garden.webm", 2, true},
        {"next", 0, "/m/lobby.webm", 1, true},
        {"next", 2, "/m/garden.webm", 2, true}, // after the last, the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.atEnd << " from row " << c.startRow);
        Unattended("0", c.atEnd);
        Open();
        window->lsvShow->setCurrentItem(window->lsvShow->topLevelItem(c.startRow));
        ASSERT_TRUE(WaitPlaying());
        QTest::qWait(20); // the Play list and full screen
        Sent();
        std::chrono::steady_clock::time_point playAsked{};
        player->onCall = [&](const QString& call) {
            if ((call == "Play" || call.startsWith("SetURL")) &&
                playAsked == std::chrono::steady_clock::time_point{})
                playAsked = std::chrono::steady_clock::now();
        };
        player->SimulatePosition(42);
        player->calls.clear();
        EndOfMedia();
        if (c.plays) {
            EXPECT_TRUE(WaitPlaying());
            EXPECT_EQ(player->URL(), c.expectedURL);
            EXPECT_EQ(PlayingShowID, c.expectedShow);
            // The Stop list went out before the show started again.
            const auto d = peer.receiveFrom(pblBoundPort(), 2000);
            ASSERT_TRUE(d);
            const auto body = pblAcceptDatagram(d->bytes);
            ASSERT_TRUE(body);
            EXPECT_EQ((*body)[8], 30);
            EXPECT_LE(d->arrival, playAsked);
            if (QString(c.atEnd) == "repeat")
                EXPECT_EQ(player->calls, QStringList{"Play"}) << "from the start, as after a stop";
        } else {
            QTest::qWait(50);
            EXPECT_TRUE(player->calls.isEmpty()) << player->calls.join("|").toStdString();
            EXPECT_EQ(player->PlayState(), IPlayer::psStopped);
        }
        player->onCall = {};
        delete window;
        window = nullptr;
        pblCloseUDP();
        CloseIniFiles();
        pblDisconnectDB();
        ResetBusState();
        peer.drain();
    }
}

// Stop pressed (no Media Ended) is not an end: nothing repeats.
TEST_F(UnattendedTest, AStopIsNotAnEnd) {
    Unattended("0", "repeat");
    Open();
    window->lsvShow->setCurrentItem(window->lsvShow->topLevelItem(0));
    ASSERT_TRUE(WaitPlaying());
    player->Stop();
    QTest::qWait(50);
    player->calls.clear();
    QTest::qWait(50);
    EXPECT_TRUE(player->calls.isEmpty());
    EXPECT_EQ(player->PlayState(), IPlayer::psStopped);
}

// ------------------------------------------------------------ the windows

TEST_F(UnattendedTest, TheScheduleWindowAddsEditsAndDeletes) {
    folder.execSql("insert into Schedule values(1,0,31,64800,0,1,'closing')");
    Open();
    QStringList seen;
    // Runs inside the Schedule window, as its buttons do.
    std::function<void(TfrmSchedule*)> script;
    std::function<void(TfrmScheduleEntry*)> fillEntry;
    SetModalHook([&](QDialog* d) {
        if (auto* schedule = qobject_cast<TfrmSchedule*>(d)) {
            script(schedule);
            return int(QDialog::Rejected);
        }
        if (auto* entry = qobject_cast<TfrmScheduleEntry*>(d)) {
            seen << entry->windowTitle();
            fillEntry(entry);
            return entry->result();
        }
        return int(QDialog::Rejected);
    });

    script = [&](TfrmSchedule* w) {
        auto* list = w->findChild<QTreeWidget*>("lsvSchedule");
        ASSERT_TRUE(list);
        QStringList headers;
        for (int c = 0; c < list->columnCount(); ++c)
            headers << list->headerItem()->text(c);
        EXPECT_EQ(headers, (QStringList{"Enabled", "Days", "Time", "Show", "Action", "Remark"}));
        ASSERT_EQ(list->topLevelItemCount(), 1);
        QStringList row;
        for (int c = 0; c < 6; ++c)
            row << list->topLevelItem(0)->text(c);
        EXPECT_EQ(row, (QStringList{"No", "Mon-Fri", "18:00:00", "", "Stop", "closing"}));
        EXPECT_EQ(list->accessibleName(), "Schedule");

        // Add: Garden at 09:30:00 on Saturdays and Sundays.
        fillEntry = [&](TfrmScheduleEntry* e) {
            EXPECT_EQ(e->objectName(), "frmScheduleEntry");
            for (const char* day : DayBoxes)
                e->findChild<QCheckBox*>(day)->setChecked(false);
            e->findChild<QCheckBox*>("chkSaturday")->setChecked(true);
            e->findChild<QCheckBox*>("chkSunday")->setChecked(true);
            EXPECT_EQ(e->findChild<QCheckBox*>("chkSunday")->accessibleName(), "Sunday");
            e->findChild<QTimeEdit*>("editTime")->setTime(QTime(9, 30, 0));
            auto* action = e->findChild<QComboBox*>("cboAction");
            action->setCurrentIndex(action->findText("Start show"));
            auto* show = e->findChild<QComboBox*>("cboShow");
            EXPECT_TRUE(show->isEnabled());
            show->setCurrentIndex(show->findText("Garden"));
            e->findChild<QLineEdit*>("editRemark")->setText("weekend");
            e->findChild<QPushButton*>("bitbtnSave")->click();
        };
        w->findChild<QPushButton*>("bitbtnAdd")->click();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        row.clear();
        for (int c = 0; c < 6; ++c)
            row << list->topLevelItem(0)->text(c);
        EXPECT_EQ(row,
                  (QStringList{"Yes", "Sat, Sun", "09:30:00", "Garden", "Start show", "weekend"}));
        EXPECT_TRUE(list->topLevelItem(0)->isSelected()) << "the new entry is selected";
        EXPECT_EQ(w->findChild<QLabel*>("lblTotal")->text(), "2");

        // Edit from the keyboard: Return on the list opens the selected entry.
        fillEntry = [&](TfrmScheduleEntry* e) {
            EXPECT_EQ(e->findChild<QComboBox*>("cboShow")->currentText(), "Garden");
            e->findChild<QCheckBox*>("chkEnabled")->setChecked(false);
            e->findChild<QLineEdit*>("editRemark")->setText("weekends");
            e->findChild<QPushButton*>("bitbtnSave")->click();
        };
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "No");
        EXPECT_EQ(list->topLevelItem(0)->text(5), "weekends");

        // A start without days is refused with a message, and nothing is written.
        fillEntry = [&](TfrmScheduleEntry* e) {
            for (const char* day : DayBoxes)
                e->findChild<QCheckBox*>(day)->setChecked(false);
            e->findChild<QPushButton*>("bitbtnSave")->click();
            EXPECT_FALSE(e->result() == QDialog::Accepted);
        };
        w->findChild<QPushButton*>("bitbtnEdit")->click();
        EXPECT_EQ(messages.texts().last(), "Choose at least one day!");

        // Delete asks; No keeps the entry, Yes deletes it (the Delete key asks too).
        messages.answers = {QMessageBox::No};
        w->findChild<QPushButton*>("bitbtnDelete")->click();
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_TRUE(messages.messages.back().kind == MsgKind::Question);
        EXPECT_TRUE(messages.texts().last().contains("09:30:00 Start show Garden"))
            << messages.texts().last().toStdString();
        messages.answers = {QMessageBox::Yes};
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(list->topLevelItemCount(), 1);
    };
    window->ScheduleCommand();
    EXPECT_EQ(seen,
              (QStringList{"Add Schedule Entry", "Edit Schedule Entry", "Edit Schedule Entry"}));
    EXPECT_EQ(folder.column("select ScheduleID||':'||Remark from Schedule order by ScheduleID"),
              "1:closing");
    // The runner read the table again when the window closed.
    EXPECT_EQ(Runner()->Entries().size(), 1u);
}

TEST_F(UnattendedTest, TheEntryDialogIsUsableFromTheKeyboard) {
    Open();
    TfrmScheduleEntry dialog(window);
    dialog.SetEntry(TScheduleEntry{});
    // Every field has a caption a screen reader can announce.
    for (QWidget* field : std::initializer_list<QWidget*>{dialog.findChild<QTimeEdit*>("editTime"), dialog.findChild<QComboBox*>("cboAction"),
                                                          dialog.findChild<QComboBox*>("cboShow"), dialog.findChild<QLineEdit*>("editRemark")}) {
        bool captioned = false;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            captioned |= l->buddy() == field;
        EXPECT_TRUE(captioned) << field->objectName().toStdString();
    }
    // Stop and pause need no show.
    dialog.findChild<QComboBox*>("cboAction")->setCurrentIndex(dialog.findChild<QComboBox*>("cboAction")->findText("Stop"));
    EXPECT_FALSE(dialog.findChild<QComboBox*>("cboShow")->isEnabled());
    EXPECT_EQ(dialog.Entry().ShowID, 0);
    // Return saves (the default button).
    EXPECT_TRUE(dialog.findChild<QPushButton*>("bitbtnSave")->isDefault());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QLineEdit*>("editRemark")->setFocus();
    QTest::keyClick(dialog.findChild<QLineEdit*>("editRemark"), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(folder.column("select Action||','||ShowID||','||Days from Schedule"), "1,0,127");
}

TEST_F(UnattendedTest, TheUnattendedSettingsDialogWritesTheKeys) {
    Open();
    SetModalHook([&](QDialog* d) {
        auto* w = qobject_cast<TfrmUnattendedSetup*>(d);
        EXPECT_TRUE(w);
        if (!w)
            return int(QDialog::Rejected);
        auto* show = w->findChild<QComboBox*>("cboStartShow");
        EXPECT_EQ(show->currentText(), "(none)");
        EXPECT_TRUE(w->findChild<QRadioButton*>("rdobtnAtEndStop")->isChecked());
        show->setCurrentIndex(show->findText("Lobby"));
        w->findChild<QRadioButton*>("rdobtnAtEndNext")->setChecked(true);
        w->findChild<QPushButton*>("bitbtnSave")->click();
        return w->result();
    });
    window->UnattendedSettingsCommand();
    EXPECT_EQ(SystemKey("Unattended", "StartShowID"), "1");
    EXPECT_EQ(SystemKey("Unattended", "AtEnd"), "next");
    // Opened again, it shows what was saved.
    SetModalHook([&](QDialog* d) {
        auto* w = qobject_cast<TfrmUnattendedSetup*>(d);
        EXPECT_EQ(w->cboStartShow->currentText(), "Lobby");
        EXPECT_TRUE(w->findChild<QRadioButton*>("rdobtnAtEndNext")->isChecked());
        return int(QDialog::Rejected);
    });
    window->UnattendedSettingsCommand();
    EXPECT_EQ(ReadUnattendedSettings(), (TUnattendedSettings{1, TAtEnd::Next}));
}

// ------------------------------------------------------------ the address

class StatusRecorder : public TStatusSink {
  public:
    void SetStatusText(int kind, const QString& text, const QString&, const QString&,
                       const QString& addressText) override {
        lines << QString::number(kind) + ":" + (kind == 2 ? addressText : text);
    }
    QStringList lines;
};

TEST(AddressWatch, SwitchesToTheConfiguredAddressWhenItAppears) {
    TempProgramFolder folder;
    folder.writeFile("Database/System.ini", "[ip]\r\nip=192.0.2.10\r\n");
    OpenIniFiles();
    LocalIPString = "127.0.0.1";
    LocalIPOctets = IPOctetsFromString(LocalIPString);
    QStringList machine{"127.0.0.1"};
    StatusRecorder status;
    TAddressWatch watch(&status, nullptr, [&] { return machine; });
    watch.Start();
    EXPECT_TRUE(watch.Watching());
    EXPECT_FALSE(watch.Poll());
    EXPECT_TRUE(watch.Watching());
    EXPECT_EQ(LocalIPString, "127.0.0.1");
    machine = QStringList{"192.0.2.10", "127.0.0.1"};
    EXPECT_TRUE(watch.Poll());
    EXPECT_FALSE(watch.Watching()) << "once there, it rests";
    EXPECT_EQ(LocalIPString, "192.0.2.10");
    EXPECT_EQ(BroadcastAddressFor(LocalIPOctets), "192.0.2.255");
    EXPECT_EQ(
        status.lines,
        (QStringList{"2:192.0.2.10",
                     "3:Configured address 192.0.2.10 found; now using it instead of 127.0.0.1"}));
    EXPECT_EQ(TIniFile(folder.file("Database/System.ini")).ReadString("ip", "ip", ""),
              "192.0.2.10");
    CloseIniFiles();
    ResetPublicVariables();
    LocalIPString.clear();
}

TEST(AddressWatch, RestsWhenTheConfiguredAddressIsInUseOrNoneIsSet) {
    TempProgramFolder folder;
    for (const char* ini : {"[ip]\r\nip=127.0.0.1\r\n", "", "[ip]\r\nip=\r\n"}) {
        folder.writeFile("Database/System.ini", ini);
        OpenIniFiles();
        LocalIPString = "127.0.0.1";
        int looks = 0;
        TAddressWatch watch(nullptr, nullptr, [&] {
            ++looks;
            return QStringList{"127.0.0.1"};
        });
        watch.Start();
        EXPECT_FALSE(watch.Watching()) << ini;
        EXPECT_FALSE(watch.Poll());
        EXPECT_EQ(looks, 0) << "the interfaces are not even looked at";
        CloseIniFiles();
    }
    LocalIPString.clear();
}

// In the program: a configured address the machine lacks stays in the file,
// the program runs on the fallback and watches.
TEST_F(UnattendedTest, AMissingConfiguredAddressIsKeptAndWatched) {
    folder.writeFile("Database/System.ini", "[ip]\r\nip=192.0.2.10\r\n[Port]\r\nPort=0\r\n");
    Open();
    EXPECT_EQ(SystemKey("ip", "ip"), "192.0.2.10");
    EXPECT_NE(LocalIPString, "192.0.2.10");
    EXPECT_TRUE(window->Unattended->AddressWatch()->Watching());
    EXPECT_TRUE(window->StatusText(3).startsWith("Configured address 192.0.2.10 not found; using"))
        << window->StatusText(3).toStdString();
}
} // namespace
