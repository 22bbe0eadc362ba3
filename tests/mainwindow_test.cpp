// The main window: what start-up puts on screen, the close box, and the exit
// sequence. Runs against a temporary installation with a fake player; the
// socket is real (loopback, a port the system picks).
#include "app/MainCuelark.h"
#include "app/Settings.h"
#include "app/Settings_Address.h"
#include "bus/BusTraffic.h"
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "bus/ThreadUDPReceive.h"
#include "model/PublicVariable.h"
#include "platform/Modal.h"
#include "platform/Pause.h"
#include "platform/Player.h"
#include "store/Backup.h"
#include "store/Database.h"
#include "store/IniFile.h"
#include "support/BusPeer.h"
#include "support/Clipping.h"
#include "support/FakePlayer.h"
#include "support/LoopbackBus.h"
#include "support/MessageRecorder.h"
#include "support/QtPrinters.h"
#include "support/SwitchCommand.h"
#include "support/TempProgramFolder.h"
#include "support/UdpSocket.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
QStringList MenuTexts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? "-" : a->text());
    return out;
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPublicVariables();
        folder.writeFile("Database/System.ini", "[ip]\r\nip=127.0.0.1\r\n[Port]\r\nPort=0\r\n"
                                                "[SubnetID]\r\nSubnetID=1\r\n"
                                                "[DeviceID]\r\nDeviceID=250\r\n");
        folder.writeFile("Database/Show.ini", "[1]\r\nShowName=Lobby\r\nURL=/m/lobby.webm\r\n"
                                              "[2]\r\nShowName=Garden\r\nURL=/m/garden.webm\r\n");
        folder.execSql("insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,"
                       "UniversalSwitchID) values(1,2,0,0);"
                       "insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,"
                       "UniversalSwitchID) values(2,1,1,4);"
                       "insert into CommandsForStop(CommandID,SequenceNo,SubnetID,DeviceID,"
                       "CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS) "
                       "values(1,1,1,20,0,1,0,0,0)");
    }
    void TearDown() override {
        // A test's call hook must not outlive the test's own variables.
        if (window && player && window->wmp == player)
            player->onCall = {};
        delete window;
        pblCloseUDP();
        CloseIniFiles();
        pblDisconnectDB();
        ResetPublicVariables();
    }
    void Open() {
        player = new FakePlayer;
        window = new TfrmMainCuelark(player);
    }
    QString SystemKey(const QString& section, const QString& key) {
        return TIniFile(folder.file("Database/System.ini")).ReadString(section, key, "<none>");
    }

    TempProgramFolder folder;
    MessageRecorder messages;
    FakePlayer* player = nullptr;
    TfrmMainCuelark* window = nullptr;
};

TEST_F(MainWindowTest, StartUpFillsTheWindow) {
    Open();
    ASSERT_TRUE(window->StartedUp());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(window->windowTitle(), "Cuelark V1.2");
    EXPECT_EQ(window->StatusText(0), "Ready,Port:0");
    EXPECT_EQ(window->StatusText(1), "Subnet ID:1 Device ID:250");
    EXPECT_EQ(window->StatusText(2), "IP:127.0.0.1");
    for (int panel = 3; panel < TfrmMainCuelark::PanelCount; ++panel)
        EXPECT_EQ(window->StatusText(panel), "");
    EXPECT_EQ(window->lblTotal->text(), "2");
    ASSERT_EQ(window->lsvShow->topLevelItemCount(), 2);
    EXPECT_EQ(window->lsvShow->topLevelItem(0)->text(0), "Garden");
    EXPECT_EQ(window->lsvShow->topLevelItem(0)->text(1), "2");
    EXPECT_EQ(window->CurrentShowIndex, -1);
    EXPECT_EQ(PlayingShowID, -1);
    // The run-show timer ticks every 100 ms while the player plays, and only then.
    EXPECT_FALSE(window->timerRunShow->isActive());
    EXPECT_EQ(window->timerRunShow->interval(), 100);
    player->SimulateStateChange(IPlayer::psPlaying);
    QTest::qWait(20);
    EXPECT_TRUE(window->timerRunShow->isActive());
    for (const int state : {IPlayer::psPaused, IPlayer::psPlaying, IPlayer::psMediaEnded,
                            IPlayer::psPlaying, IPlayer::psStopped}) {
        player->SimulateStateChange(state);
        QTest::qWait(20);
        EXPECT_EQ(window->timerRunShow->isActive(), state == IPlayer::psPlaying) << state;
    }
    ASSERT_TRUE(window->ReceiveThread);
    EXPECT_TRUE(window->ReceiveThread->isRunning());
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    // The volume and mute of the settings file reach the player.
    EXPECT_EQ(player->Volume(), 20);
    EXPECT_FALSE(player->Mute());

    const QStringList common{"Play/Pause/Stop Settings...",
                             "Bus Monitor...",
                             "-",
                             "Software Address and UDP Port Settings...",
                             "-",
                             "Schedule...",
                             "Unattended Settings...",
                             "-",
                             "About...",
                             "-",
                             "Exit"};
    EXPECT_EQ(MenuTexts(window->popmenuIcon), QStringList{"Show Settings..."} + common);
    window->show();
    const QStringList clipped = ClippedTexts(window);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
    EXPECT_EQ(MenuTexts(window->popmenuShowList), QStringList{"Add/Edit Show..."} + common);
}

// The status bar says what plays, what comes next and what went out last,
// and the list marks the playing show in a way a screen reader reads too.
TEST_F(MainWindowTest, StatusShowsTheShowTheNextTimePointAndTheLastCommand) {
    folder.execSql("insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,1,4);"
                   "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,2,15)");
    Open();
    window->show();
    // The narrowest screen the program is made for (the offscreen screen is
    // narrower still).
    window->setWindowState(Qt::WindowNoState);
    window->resize(1024, 700);
    QTreeWidgetItem* lobby = window->lsvShow->topLevelItem(1);
    ASSERT_EQ(lobby->text(0), "Lobby");
    player->SimulateDuration(60);
    window->lsvShow->setCurrentItem(lobby);
    // Playing, and the report of it handled (the Play list is out, full screen on).
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->FullScreen(); }, 2000));
    player->SimulatePosition(12.4);
    window->timerRunShowTimer();
    EXPECT_EQ(window->StatusText(TfrmMainCuelark::PanelShow), "Lobby - Playing 0:12 / 1:00");
    EXPECT_EQ(window->StatusText(TfrmMainCuelark::PanelNext), "Next: 0:0:15 in 3 s");
    EXPECT_TRUE(lobby->font(0).bold());
    EXPECT_FALSE(lobby->icon(0).isNull());
    EXPECT_EQ(lobby->data(0, Qt::AccessibleTextRole).toString(), "Lobby, playing");
    EXPECT_FALSE(window->lsvShow->topLevelItem(0)->font(0).bold());
    QCoreApplication::processEvents(); // the status bar lays out its new texts
    const QStringList clipped = ClippedTexts(window);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();

    BusTraffic().Clear();
    player->Stop(); // the Stop list sends one command to 1/20
    ASSERT_TRUE(QTest::qWaitFor([&] { return BusTraffic().Total() == 1; }, 2000));
    EXPECT_EQ(window->StatusText(TfrmMainCuelark::PanelShow), "Lobby - Stopped 0:00 / 1:00");
    EXPECT_EQ(window->StatusText(TfrmMainCuelark::PanelLastSent), "Last sent: 0x0002 to 1/20");
    EXPECT_EQ(window->StatusText(TfrmMainCuelark::PanelNext), "");
    EXPECT_FALSE(lobby->font(0).bold());
    // Its media file is not there: the mark of a missing file is back.
    EXPECT_EQ(lobby->data(0, Qt::AccessibleTextRole).toString(),
              "Lobby, Media file not found: /m/lobby.webm");
}

// A show whose media file is missing is marked in the list, with its full
// path; the mark goes once the file is there and the window is active again.
TEST_F(MainWindowTest, ShowsWithoutTheirMediaFileAreMarked) {
    QTemporaryDir media;
    const QString garden = media.filePath("garden.webm");
    const QString lobby = media.filePath("lobby.webm");
    QFile(garden).open(QIODevice::WriteOnly);
    folder.writeFile("Database/Show.ini", ("[1]\r\nShowName=Lobby\r\nURL=" + lobby +
                                           "\r\n[2]\r\nShowName=Garden\r\nURL=" + garden + "\r\n")
                                              .toUtf8());
    Open();
    QTreeWidgetItem* lobbyItem = window->lsvShow->topLevelItem(1);
    QTreeWidgetItem* gardenItem = window->lsvShow->topLevelItem(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lobbyItem->toolTip(0).isEmpty(); }, 2000));
    EXPECT_EQ(lobbyItem->toolTip(0), "Media file not found: " + lobby);
    EXPECT_FALSE(lobbyItem->icon(0).isNull());
    EXPECT_EQ(lobbyItem->data(0, Qt::AccessibleTextRole).toString(),
              "Lobby, Media file not found: " + lobby);
    EXPECT_EQ(gardenItem->toolTip(0), "");
    EXPECT_TRUE(gardenItem->icon(0).isNull());

    QFile(lobby).open(QIODevice::WriteOnly);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lobbyItem->toolTip(0).isEmpty(); }, 2000));
    EXPECT_TRUE(lobbyItem->icon(0).isNull());
    EXPECT_TRUE(lobbyItem->data(0, Qt::AccessibleTextRole).isNull());
}

// While a list goes out with its pauses, the window's event loop runs (it
// repaints, and the status bar counts the list), but a tick of the run-show
// timer that falls into a pause waits: the time point's commands follow the
// whole Play list, never in between.
TEST_F(MainWindowTest, ATickDuringAListWaitsForTheListToEnd) {
    BusPeer bus;
    ASSERT_TRUE(bus.ok());
    folder.execSql(
        "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,1,0);"
        "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,SubnetID,DeviceID,"
        "CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS) "
        "values(1,1,1,1,1,40,0,1,7,0,300);"
        "insert into CommandsForPlay(CommandID,SequenceNo,SubnetID,DeviceID,CommandTypeID,"
        "FirstParameter,SecondParameter,ThirdParameter,DelayMS) values"
        "(1,1,1,31,0,1,1,0,150),(2,2,1,32,0,1,2,0,150),(3,3,1,33,0,1,3,0,150)");
    Open();
    QStringList progress;
    QTimer watch; // runs inside the pauses, as a repaint does
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = window->StatusText(TfrmMainCuelark::PanelLastSent);
        if (progress.isEmpty() || progress.last() != text)
            progress << text;
    });
    watch.start(10);
    bus.drain();
    window->lsvShow->setCurrentItem(window->lsvShow->topLevelItem(1));
    std::vector<int> devices;
    const bool came = QTest::qWaitFor([&] {
        while (const auto d = bus.receive(0))
            if (const auto body = pblAcceptDatagram(d->bytes))
                devices.push_back((*body)[8]);
        return devices.size() >= 5;
    }, 5000);
    player->Pause();
    ASSERT_TRUE(came) << "only " << devices.size() << " datagrams came";
    devices.resize(5);
    EXPECT_EQ(devices, (std::vector<int>{31, 32, 33, 40, 40}))
        << "the Play list in one piece, then the time point";
    EXPECT_TRUE(progress.contains("Sending Play list 1/3")) << progress.join(" | ").toStdString();
    EXPECT_TRUE(progress.contains("Sending Play list 2/3")) << progress.join(" | ").toStdString();
}

// A database that cannot be used leaves the program off the bus: the window
// opens, its boxes name the file, and the status bar, the tray icon's tip
// and the log say that nothing is sent or received. A good backup is offered
// first; refused, it changes nothing.
TEST_F(MainWindowTest, AnUnusableDatabaseLeavesTheProgramOffTheBusAndSaysSo) {
    struct Case {
        const char* name;
        bool missing; // else cut short
        bool backup;  // a good backup exists (and the answer is No)
        const char* why;
    };
    const QByteArray sound = folder.readFile("Database/DB.sqlite");
    for (const Case& c : {Case{"missing", true, false, "Database file not found"},
                          Case{"truncated", false, false, "malformed"},
                          Case{"backup refused", false, true, "malformed"}}) {
        SCOPED_TRACE(c.name);
        folder.writeFile("Database/DB.sqlite", sound);
        QDir(folder.file("Database/Backup")).removeRecursively();
        if (c.backup) {
            ConnectDB(folder.dbPath());
            BackUpDatabase(*DBConnection, folder.dbPath(), {}, QDateTime::currentDateTime());
            pblDisconnectDB();
        }
        if (c.missing) {
            QFile::remove(folder.dbPath());
        } else {
            QFile db(folder.dbPath());
            ASSERT_TRUE(db.open(QIODevice::ReadWrite));
            ASSERT_TRUE(db.resize(db.size() / 2));
        }
        const QByteArray before = folder.readFile("Database/DB.sqlite");
        messages.clear();
        Open();
        EXPECT_TRUE(window->StartedUp());
        EXPECT_FALSE(window->OnTheBus());
        const QStringList texts = messages.texts();
        ASSERT_EQ(texts.size(), c.backup ? 2 : 1) << texts.join("|").toStdString();
        if (c.backup)
            EXPECT_EQ(messages.messages[0].kind, MsgKind::YesNo);
        EXPECT_EQ(messages.messages.back().kind, MsgKind::Error);
        EXPECT_TRUE(
            texts.back().startsWith("The database " + folder.dbPath() + " cannot be used:\n"))
            << texts.back().toStdString();
        EXPECT_TRUE(texts.back().contains(c.why)) << texts.back().toStdString();
        EXPECT_EQ(folder.readFile("Database/DB.sqlite"), before);

        const QString said = window->StatusText(0);
        EXPECT_TRUE(said.startsWith("Not connected to the bus: The database " + folder.dbPath() +
                                    " cannot be used: "))
            << said.toStdString();
        ASSERT_NE(window->trayIcon, nullptr);
        EXPECT_EQ(window->trayIcon->toolTip(), "Cuelark - " + said);
        EXPECT_EQ(pblSocketDescriptor(), -1);
        EXPECT_EQ(window->lblTotal->text(), "0");
        delete window;
        window = nullptr;
        CloseIniFiles();
        pblDisconnectDB();
        ResetPublicVariables();
    }
}

// A lookup list that cannot be loaded stops start-up before the socket: the
// program is off the bus, and says so.
TEST_F(MainWindowTest, ALookupListThatCannotBeLoadedLeavesTheProgramOffTheBusAndSaysSo) {
    folder.execSql("drop table Define_Universal_Switch_Status");
    Open();
    EXPECT_TRUE(window->StartedUp());
    EXPECT_FALSE(window->OnTheBus());
    EXPECT_EQ(window->StatusText(0),
              "Not connected to the bus: no such table: Define_Universal_Switch_Status");
    ASSERT_NE(window->trayIcon, nullptr);
    EXPECT_EQ(window->trayIcon->toolTip(), "Cuelark - " + window->StatusText(0));
    EXPECT_EQ(pblSocketDescriptor(), -1);
}

// A damaged database with a good backup: Yes puts the backup in place, keeps
// the damaged file beside it, and start-up goes on as usual.
TEST_F(MainWindowTest, ADamagedDatabaseIsRestoredFromTheNewestBackup) {
    ConnectDB(folder.dbPath());
    const QDateTime taken(QDate(2026, 5, 4), QTime(3, 2, 1));
    BackUpDatabase(*DBConnection, folder.dbPath(), {}, taken);
    pblDisconnectDB();
    {
        QFile db(folder.dbPath());
        ASSERT_TRUE(db.open(QIODevice::ReadWrite));
        ASSERT_TRUE(db.resize(db.size() / 2));
    }
    const QByteArray damaged = folder.readFile("Database/DB.sqlite");
    messages.answers.push_back(QMessageBox::Yes);
    Open();
    ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join("|").toStdString();
    EXPECT_EQ(messages.messages[0].kind, MsgKind::YesNo);
    EXPECT_TRUE(messages.messages[0].text.startsWith("The database " + folder.dbPath() +
                                                     " cannot be used:\n"));
    EXPECT_TRUE(messages.messages[0].text.endsWith(
        "\n\nRestore the newest backup, taken 2026-05-04 03:02:01?\n"
        "The damaged file is kept beside it."))
        << messages.messages[0].text.toStdString();
    EXPECT_TRUE(window->OnTheBus());
    EXPECT_EQ(window->StatusText(0), "Ready,Port:0");
    EXPECT_EQ(window->lblTotal->text(), "2");
    const QStringList kept =
        QDir(folder.file("Database")).entryList({"DB.sqlite.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(folder.readFile("Database/" + kept[0]), damaged);
}

// Each sound start leaves a copy of the database and its settings files.
TEST_F(MainWindowTest, StartUpBacksUpTheDatabase) {
    Open();
    ASSERT_TRUE(window->OnTheBus());
    const QStringList copies = DatabaseBackups(folder.dbPath());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(QDir(copies[0]).entryList(QDir::Files),
              (QStringList{"DB.sqlite", "Show.ini", "System.ini"}));
}

// A show started while another program holds the database locked plays
// without its time points: the status bar says so.
TEST_F(MainWindowTest, ALockedDatabaseAtAShowStartIsShownInTheStatusBar) {
    folder.execSql("insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(2,1,1)");
    Open();
    QSqlQuery(DBConnection->Database()).exec("PRAGMA busy_timeout=0");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder.dbPath()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    window->lsvShow->setCurrentItem(window->lsvShow->topLevelItem(0));
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const QString said = window->StatusText(TfrmMainCuelark::PanelFault);
    EXPECT_TRUE(said.endsWith(" Show 2's time points were not loaded: database is locked"))
        << said.toStdString();
    EXPECT_TRUE(window->OnTheBus());
}

// A start that cannot open its port ends before showing anything, and leaves
// the settings file exactly as the user wrote it.
TEST_F(MainWindowTest, FailedStartLeavesTheSettingsFileAlone) {
    const int holder = BindUdpSocket(0, false, {});
    ASSERT_GE(holder, 0);
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &len);
    const QByteArray ini =
        "[ip]\r\nip=127.0.0.1\r\n[Port]\r\nPort=" + QByteArray::number(ntohs(bound.sin_port)) +
        "\r\n[IP]\r\nVOL=150\r\nMUTE=x\r\n";
    folder.writeFile("Database/System.ini", ini);
    Open();
    EXPECT_FALSE(window->StartedUp());
    EXPECT_TRUE(AppClosing);
    EXPECT_EQ(messages.texts(), QStringList{"Fail to initialize UDP socket!"});
    delete window;
    window = nullptr;
    ::close(holder);
    EXPECT_EQ(folder.readFile("Database/System.ini"), ini);
}

// Without a notification area the close box minimises instead of hiding, so
// the program can always be reached; it never ends the program.
TEST_F(MainWindowTest, CloseBoxKeepsTheProgramRunning) {
    Open();
    window->show();
    player->SimulateStateChange(IPlayer::psPlaying);
    // Closed as soon as the show runs: on a slow machine a fixed wait may
    // already have seen the run-show tick, which has no show to run here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->timerRunShow->isActive(); }, 10000));
    window->close();
    EXPECT_FALSE(AppClosing);
    EXPECT_TRUE(window->timerRunShow->isActive());
    EXPECT_TRUE(window->isMinimized() || window->isHidden());
    window->BringToFront();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
}

// What the address dialog saved shows in the status bar at once; a dialog
// closed without saving changes nothing there.
TEST_F(MainWindowTest, AddressDialogUpdatesTheStatusBar) {
    Open();
    bool save = false;
    SetModalHook([&save](QDialog* d) {
        auto* dialog = qobject_cast<TfrmSettings_Address*>(d);
        dialog->editSubnetID->setText("3");
        dialog->editDeviceID->setText("4");
        (save ? dialog->bitbtnSave : dialog->bitbtnClose)->click();
        return dialog->result();
    });
    window->AddressSettingsCommand();
    EXPECT_EQ(window->StatusText(1), "Subnet ID:1 Device ID:250");
    EXPECT_EQ(window->StatusText(0), "Ready,Port:0");

    save = true;
    window->AddressSettingsCommand();
    SetModalHook({});
    EXPECT_EQ(window->StatusText(1), "Subnet ID:3 Device ID:4");
    // Port 0 is neither bus port, so the dialog offered and saved 15000.
    EXPECT_EQ(window->StatusText(0), "Ready,Port:15000");
    EXPECT_EQ(pblBoundPort(), 15000);
}

TEST_F(MainWindowTest, ExitAnsweredOtherThanYesChangesNothing) {
    Open();
    player->SimulateStateChange(IPlayer::psPlaying);
    QTest::qWait(20);
    for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        messages.clear();
        messages.answers.push_back(answer);
        window->ExitCommand();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].kind, MsgKind::Question);
        EXPECT_EQ(messages.messages[0].title, "Inquire");
        EXPECT_EQ(messages.messages[0].text, "Are you sure you want to exit?");
        EXPECT_FALSE(AppClosing);
        EXPECT_TRUE(window->timerRunShow->isActive());
        EXPECT_EQ(SystemKey("IP", "VOL"), "<none>");
    }
}

TEST_F(MainWindowTest, ExitSavesVolumeAndMuteAndSendsNoStopList) {
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    folder.writeFile("Database/System.ini", "[ip]\r\nip=127.0.0.1\r\n[Port]\r\nPort=0\r\n"
                                            "[IP]\r\nMUTE=1\r\nVOL=35\r\n");
    Open();
    EXPECT_TRUE(player->Mute());
    EXPECT_EQ(player->Volume(), 35);
    player->SetMute(false);
    player->SetVolume(60);
    player->SimulateStateChange(IPlayer::psPlaying);
    QCoreApplication::processEvents();
    peer.drain();
    QPointer<TthreadUDPReceive> thread = window->ReceiveThread;
    const uint16_t port = pblBoundPort();

    messages.answers.push_back(QMessageBox::Yes);
    window->ExitCommand();
    EXPECT_TRUE(AppClosing);
    EXPECT_FALSE(window->timerRunShow->isActive());
    EXPECT_EQ(SystemKey("IP", "MUTE"), "0");
    EXPECT_EQ(SystemKey("IP", "VOL"), "60");
    EXPECT_EQ(window->wmp, nullptr); // the player is gone
    QCoreApplication::processEvents();
    EXPECT_FALSE(peer.receiveFrom(port, 300)) << "the Stop list went out at exit";
    if (thread)
        EXPECT_TRUE(thread->wait(1000));
}

// The receive thread lets go and the program ends while datagrams keep
// arriving. How fast is measured by bench/load.py; the limit here only
// catches a thread that never ends.
TEST_F(MainWindowTest, ExitWhileDatagramsArriveEnds) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Open();
        ASSERT_TRUE(window->StartedUp());
        player->SimulateStateChange(IPlayer::psPlaying);
        const uint16_t port = pblBoundPort();

        std::atomic<bool> stop{false};
        std::thread flood([&] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            std::vector<uint8_t> junk(40, 0xAA);
            while (!stop)
                ::sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to);
            ::close(fd);
        });
        // Let steps run for a moment, as they would while the question is open.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();

        TthreadUDPReceive* thread = window->ReceiveThread;
        ASSERT_NE(thread, nullptr);
        messages.answers.push_back(QMessageBox::Yes);
        window->ExitCommand();
        const bool ended = thread->wait(30000);
        stop = true;
        flood.join();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(AppClosing);
        EXPECT_FALSE(window->timerRunShow->isActive());

        delete window;
        window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pblCloseUDP();
        CloseIniFiles();
        pblDisconnectDB();
        ResetPublicVariables();
    }
}

// Starts show `row` of the window's list as a user would and waits until it plays.
void StartRow(TfrmMainCuelark* window, FakePlayer* player, int row) {
    window->lsvShow->setCurrentItem(window->lsvShow->topLevelItem(row));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->PlayState() == IPlayer::psPlaying; }, 5000));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Right-click on the tray icon while a show plays pauses it, and the Pause
// list is on the wire before the menu shows; while nothing plays the menu
// just shows. Left-click brings a hidden window back. (Offscreen there is no
// notification area: the test emits what the icon would.)
TEST_F(MainWindowTest, TrayIconClicks) {
    folder.execSql("insert into CommandsForPause(CommandID,SequenceNo,SubnetID,DeviceID,"
                   "CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS) "
                   "values(1,1,1,21,0,1,0,0,0)");
    Open();
    ASSERT_TRUE(window->StartedUp());
    ASSERT_NE(window->trayIcon, nullptr);
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    std::vector<bool> menuShownDuringPause;
    SetPauseHandler([&](int) { menuShownDuringPause.push_back(window->popmenuIcon->isVisible()); });

    player->calls.clear();
    emit window->trayIcon->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window->popmenuIcon->isVisible());
    EXPECT_TRUE(player->calls.isEmpty()) << player->calls.join(",").toStdString();
    window->popmenuIcon->hide();

    StartRow(window, player, 1);
    peer.drain();
    menuShownDuringPause.clear();
    player->calls.clear();
    emit window->trayIcon->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(player->calls, QStringList{"Pause"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->popmenuIcon->isVisible(); }, 5000));
    EXPECT_EQ(menuShownDuringPause, std::vector<bool>{false}) << "the Pause list went out first";
    std::vector<int> sent;
    for (const auto& body : SentBodiesUntilMarker(peer))
        sent.push_back(body[8]);
    EXPECT_EQ(sent, std::vector<int>{21});
    window->popmenuIcon->hide();
    SetPauseHandler({});

    window->show();
    window->close();
    ASSERT_TRUE(window->isMinimized() || window->isHidden());
    emit window->trayIcon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
}

// The window's own list: selecting a show starts it, double-clicking it again
// after a pause plays it; while a show starts the list is disabled under the
// busy cursor, and both are back afterwards.
TEST_F(MainWindowTest, TheShowListStartsShows) {
    Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QStringList seen;
    player->onCall = [&](const QString& call) {
        const QCursor* cursor = QApplication::overrideCursor();
        seen << call + (window->lsvShow->isEnabled() ? " enabled" : " disabled") +
                    (cursor && cursor->shape() == Qt::WaitCursor ? " busy" : " idle");
    };

    window->lsvShow->setCurrentItem(window->lsvShow->topLevelItem(0));
    EXPECT_EQ(seen, (QStringList{"SetURL:/m/garden.webm disabled busy", "Play disabled busy"}));
    EXPECT_TRUE(window->lsvShow->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window->CurrentShowIndex, 0);
    EXPECT_EQ(PlayingShowID, 2);

    ASSERT_TRUE(QTest::qWaitFor([&] { return player->PlayState() == IPlayer::psPlaying; }, 5000));
    player->Pause();
    seen.clear();
    QTreeWidgetItem* item = window->lsvShow->topLevelItem(0);
    // On the name, near its left end: the column is wider than a small screen leaves the list.
    const QPoint at(8, window->lsvShow->visualItemRect(item).center().y());
    // As a mouse does it: a click, then the second press arrives as a double-click.
    QTest::mouseClick(window->lsvShow->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(seen.isEmpty()) << "a click on the selected show changes nothing";
    QTest::mouseDClick(window->lsvShow->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(seen, QStringList{"Play disabled busy"});
    EXPECT_TRUE(window->lsvShow->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(player->PlayState(), IPlayer::psPlaying);
    player->onCall = {};
}

// Once the address dialog moved the program to port 15000, a switch command
// sent there is answered from there, by the running receive thread.
TEST_F(MainWindowTest, SwitchIsAnsweredOnTheNewPort) {
    Open();
    ASSERT_TRUE(window->StartedUp());
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    SetModalHook([](QDialog* d) {
        auto* dialog = qobject_cast<TfrmSettings_Address*>(d);
        dialog->editSubnetID->setText("3");
        dialog->editDeviceID->setText("4");
        dialog->bitbtnSave->click();
        return dialog->result();
    });
    window->AddressSettingsCommand();
    SetModalHook({});
    ASSERT_EQ(pblBoundPort(), 15000);
    peer.drain();

    ASSERT_TRUE(
        peer.send(Frame(SwitchCommand{.number = 4, .targetSubnet = 3, .targetDevice = 4}), 15000));
    std::optional<ReceivedDatagram> reply;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            reply = peer.receiveFrom(15000, 0);
            return reply.has_value();
        },
        10000))
        << "no answer from port 15000";
    const auto body = pblAcceptDatagram(reply->bytes);
    ASSERT_TRUE(body);
    const std::vector<uint8_t> expected = {3, 4}; // from the new address
    EXPECT_EQ(std::vector<uint8_t>(body->begin() + 1, body->begin() + 3), expected);
    EXPECT_EQ((*body)[5], 0xE0);
    EXPECT_EQ((*body)[6], 0x1D);
    EXPECT_EQ(std::vector<uint8_t>(body->begin() + 9, body->end() - 2),
              (std::vector<uint8_t>{4, 255}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->URL() == "/m/garden.webm"; }, 5000));
}

// A tick that sends for longer than the tick interval holds the GUI thread;
// the ticks that fell due meanwhile do not pile up and run back to back: what
// was queued during a tick runs before the next one.
TEST_F(MainWindowTest, TicksDoNotPileUp) {
    folder.execSql("insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,1,1);"
                   "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,SubnetID,"
                   "DeviceID,CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS) "
                   "values(1,1,1,1,1,20,0,1,5,0,350)");
    Open();
    ASSERT_TRUE(window->StartedUp());
    QString order;
    SetPauseHandler([&](int ms) {
        order += 't';
        QMetaObject::invokeMethod(
            window, [&] { order += 'e'; }, Qt::QueuedConnection);
        QThread::msleep(static_cast<unsigned long>(ms));
    });
    StartRow(window, player, 1); // Lobby: its time point at second 1
    player->SimulatePosition(1.5);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.count('t') >= 5; }, 20000))
        << order.toStdString();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    player->SimulatePosition(3.0);
    QCoreApplication::processEvents();
    SetPauseHandler({});
    EXPECT_FALSE(order.contains("tt")) << order.toStdString();
    // Each tick holds the thread 350 ms; piled-up ticks would come faster.
    EXPECT_LE(order.count('t'), elapsed / std::chrono::milliseconds(350) + 1);
}
} // namespace
