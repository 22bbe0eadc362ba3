// The player on a real X display with the X video sink, as a lobby PC runs it:
// shows started from the main window's list and by universal switch, while
// the picture goes full screen at the moment the media starts, and the
// picture's size changed at every turn while media play. Runs under its own
// Xvfb (tests/x-display.sh), once per screen size.
#include "app/MainCuelark.h"
#include "app/Settings.h"
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "platform/Player.h"
#include "playback/PlayerWidget.h"
#include "model/PublicVariable.h"
#include "store/Database.h"
#include "support/BusPeer.h"
#include "support/EmbeddedPlayer.h"
#include "support/LoopbackBus.h"
#include "support/MessageRecorder.h"
#include "support/SwitchCommand.h"
#include "support/TempProgramFolder.h"
#include "support/TestMedia.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

constexpr int kWaitMs = 20000;

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// The suite is about the X output: on any other platform it would prove nothing.
void RequireX() {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "run this suite through tests/x-display.sh";
}

// Target devices of the commands in these shows: what the bus peer looks for.
constexpr uint8_t kPlayListDevice = 60;
uint8_t TimePointDevice(int showID) {
    return uint8_t(40 + showID);
}

class ShowStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RequireX();
        ASSERT_TRUE(media.isValid());
        ASSERT_TRUE(peer.ok());
        ResetPublicVariables();
        folder.writeFile("Database/System.ini", "[ip]\r\nip=127.0.0.1\r\n[Port]\r\nPort=0\r\n"
                                                "[SubnetID]\r\nSubnetID=1\r\n"
                                                "[DeviceID]\r\nDeviceID=250\r\n");
        // Two shows of different picture sizes, each on a switch of its own,
        // each with one time point at second 1.
        const QString first = MakeTestMedia(media.path(), 4, "mp4", QSize(320, 240));
        const QString second = MakeTestMedia(media.path(), 4, "webm", QSize(160, 120));
        ASSERT_FALSE(first.isEmpty() || second.isEmpty());
        folder.writeFile("Database/Show.ini", QStringLiteral("[1]\r\nShowName=Lobby\r\nURL=%1\r\n"
                                                             "[2]\r\nShowName=Garden\r\nURL=%2\r\n")
                                                  .arg(first, second)
                                                  .toUtf8());
        for (int show : {1, 2}) {
            folder.execSql(QStringLiteral(
                               "insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,"
                               "UniversalSwitchID) values(%1,%1,1,%2);"
                               "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint,Remark) "
                               "values(%1,1,1,'');"
                               "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,"
                               "SubnetID,DeviceID,CommandTypeID,FirstParameter,SecondParameter,"
                               "ThirdParameter,DelayMS) values(%1,1,1,1,1,%3,0,1,100,0,0)")
                               .arg(show)
                               .arg(4 + show)
                               .arg(TimePointDevice(show)));
        }
    }
    void TearDown() override {
        delete window;
        pblCloseUDP();
        CloseIniFiles();
        pblDisconnectDB();
        ResetPublicVariables();
    }

    void Open() {
        window = new TfrmMainCuelark(nullptr);
        ASSERT_TRUE(window->StartedUp()) << messages.texts().join("|").toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        player = qobject_cast<TPlayerWidget*>(window->wmp);
        ASSERT_NE(player, nullptr) << "the main window must hold the real player here";
    }

    void SetPlayList(bool withCommand) {
        folder.execSql("delete from CommandsForPlay");
        if (withCommand)
            folder.execSql(QStringLiteral("insert into CommandsForPlay(CommandID,SequenceNo,SubnetID,"
                                          "DeviceID,CommandTypeID,FirstParameter,SecondParameter,"
                                          "ThirdParameter,DelayMS) values(1,1,1,%1,0,2,100,0,0)")
                               .arg(kPlayListDevice));
    }

    // Waits until the show's time point at second 1 is on the wire; false
    // when it never comes.
    bool TimePointFired(int showID) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const auto datagram = peer.receive(10);
            if (!datagram)
                continue;
            const auto body = pblAcceptDatagram(datagram->bytes);
            if (body && body->size() > 8 && (*body)[8] == TimePointDevice(showID))
                return true;
        }
        return false;
    }

    QTreeWidgetItem* ItemOf(int showID) {
        for (int i = 0; i < window->lsvShow->topLevelItemCount(); ++i)
            if (window->lsvShow->topLevelItem(i)->text(1).toInt() == showID)
                return window->lsvShow->topLevelItem(i);
        ADD_FAILURE() << "show " << showID << " is not in the list";
        return nullptr;
    }

    enum class How { Click, DoubleClick, Switch };

    void Start(int showID, How how) {
        QTreeWidgetItem* item = ItemOf(showID);
        ASSERT_TRUE(item);
        const QPoint at(8, window->lsvShow->visualItemRect(item).center().y());
        switch (how) {
        case How::Click:
            QTest::mouseClick(window->lsvShow->viewport(), Qt::LeftButton, {}, at);
            break;
        case How::DoubleClick:
            QTest::mouseDClick(window->lsvShow->viewport(), Qt::LeftButton, {}, at);
            break;
        case How::Switch:
            ASSERT_TRUE(peer.send(Frame(SwitchCommand{.number = uint8_t(4 + showID),
                                                      .status = 255,
                                                      .targetSubnet = 1,
                                                      .targetDevice = 250}),
                                  pblBoundPort()));
            break;
        }
    }

    // What an operator does between two shows: stop, and leave full screen.
    void StopAndLeaveFullScreen() {
        window->wmp->Stop();
        window->wmp->SetFullScreen(false);
        ASSERT_TRUE(WaitFor([&] { return window->wmp->PlayState() == IPlayer::psStopped; }));
        // A click on the list must reach the list, not the picture.
        ASSERT_TRUE(WaitFor([&] { return !window->wmp->FullScreen(); }));
        // The selection is cleared, so that a click on either show starts it.
        window->lsvShow->clearSelection();
        QCoreApplication::processEvents();
        peer.drain();
    }

    // About ten starts of each kind here; bench/show_starts.sh asks for more.
    void RunStarts(How how, int count) {
        if (const int asked = qEnvironmentVariableIntValue("CUELARK_STARTS"); asked > 0)
            count = asked;
        Open();
        ASSERT_FALSE(HasFatalFailure());
        int failures = 0;
        QStringList what;
        for (int round = 0; round < count; ++round) {
            const int showID = 1 + round % 2;
            SetPlayList(round % 2 == 1);
            // Most starts begin from a stopped player at its place in the
            // window; every third one while the other show plays full screen.
            if (round % 3 != 2 || round == 0)
                StopAndLeaveFullScreen();
            else
                peer.drain();
            ASSERT_FALSE(HasFatalFailure());
            Start(showID, how);
            ASSERT_FALSE(HasFatalFailure());
            const bool fired = TimePointFired(showID);
            if (!fired || !player->Message().isEmpty()) {
                ++failures;
                what << QStringLiteral("round %1 (show %2, Play list %3): %4")
                            .arg(round)
                            .arg(showID)
                            .arg(round % 2 ? "with a command" : "empty")
                            .arg(player->Message().isEmpty() ? "no time point"
                                                             : player->Message());
            }
            EXPECT_EQ(window->wmp->PlayState(), IPlayer::psPlaying) << "round " << round;
            EXPECT_TRUE(window->wmp->FullScreen()) << "round " << round;
        }
        EXPECT_EQ(failures, 0) << what.join("\n").toStdString();
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("|").toStdString();
    }

    QTemporaryDir media;
    TempProgramFolder folder;
    MessageRecorder messages;
    BusPeer peer;
    TfrmMainCuelark* window = nullptr;
    TPlayerWidget* player = nullptr;
};

TEST_F(ShowStartTest, EveryClickInTheListPlaysAndFiresItsTimePoint) {
    RunStarts(How::Click, 10);
}

TEST_F(ShowStartTest, EveryDoubleClickInTheListPlaysAndFiresItsTimePoint) {
    RunStarts(How::DoubleClick, 10);
}

TEST_F(ShowStartTest, EverySwitchOnPlaysAndFiresItsTimePoint) {
    RunStarts(How::Switch, 10);
}

// The player alone, embedded in a window: whatever happens to the picture's
// size while the media starts and plays, the media plays to its end.
struct SizeCase {
    const char* ext;
    int width, height; // 0 x 0: sound only
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << "." << c.ext;
}

class PictureSizeTest : public ::testing::TestWithParam<SizeCase> {
  protected:
    void SetUp() override {
        RequireX();
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

TEST_P(PictureSizeTest, SizeChangesNeverFailTheStream) {
    const SizeCase c = GetParam();
    const QString file = c.width ? MakeTestMedia(dir.path(), 3, c.ext, QSize(c.width, c.height))
                                 : MakeTestMedia(dir.path(), 3, c.ext);
    ASSERT_FALSE(file.isEmpty());

    EmbeddedPlayer embedded(QSize(650, 500));
    TPlayerWidget& player = embedded.player;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&embedded.host));

    std::vector<int> states;
    QObject::connect(&player, &IPlayer::PlayStateChange, [&](int s) { states.push_back(s); });
    auto expectPlaying = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_TRUE(player.Message().isEmpty()) << player.Message().toStdString();
        EXPECT_EQ(player.PlayState(), IPlayer::psPlaying);
    };

    // The main window goes full screen as soon as the media is said to play;
    // here the picture changes size again and again while the stream is
    // still being set up.
    player.SetURL(file);
    for (int i = 0; i < 12; ++i) {
        player.SetFullScreen(i % 2 == 0);
        QTest::qWait(25);
    }
    player.SetFullScreen(true);
    ASSERT_TRUE(WaitFor([&] { return player.PlayState() == IPlayer::psPlaying; }))
        << player.Message().toStdString();
    ASSERT_TRUE(WaitFor([&] { return player.CurrentPosition() > 0.2; }));
    expectPlaying("full screen while starting");

    player.SetFullScreen(false);
    QTest::qWait(150);
    expectPlaying("leaving full screen");
    embedded.host.resize(900, 300);
    QTest::qWait(150);
    embedded.host.resize(322, 241);
    QTest::qWait(150);
    expectPlaying("resizes");
    player.SetFullScreen(true);
    QTest::qWait(150);
    player.SetFullScreen(false);
    player.SetFullScreen(true);
    expectPlaying("full screen, back and forth");

    // The reports come queued: the last one is the end of the media.
    ASSERT_TRUE(WaitFor([&] { return !states.empty() && states.back() == IPlayer::psStopped; }))
        << player.Message().toStdString();
    EXPECT_TRUE(player.Message().isEmpty()) << player.Message().toStdString();
    EXPECT_EQ(states, (std::vector<int>{IPlayer::psTransitioning, IPlayer::psPlaying,
                                        IPlayer::psMediaEnded, IPlayer::psStopped}));
}

// What the screen shows where the widget is, on a coarse grid.
QImage OnScreen(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .scaled(32, 24, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// The test picture has dozens of colours; an empty area one or two.
bool ShowsAPicture(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size() >= 8;
}

// The average difference per colour channel, 0 to 255.
double Difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// A paused show has no new pictures coming: going full screen and back, the
// picture must be drawn again at once from the last one, not left empty or
// showing what the full-screen window left there.
TEST(PictureRedrawTest, PausedPictureComesBackAfterFullScreen) {
    RequireX();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = MakeTestMedia(dir.path(), 4, "mp4", QSize(320, 240));
    ASSERT_FALSE(file.isEmpty());
    EmbeddedPlayer embedded(QSize(480, 400));
    QWidget& host = embedded.host;
    TPlayerWidget& player = embedded.player;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QWidget* picture = player.Widget()->findChild<QWidget*>("surfVideo");
    ASSERT_NE(picture, nullptr);

    player.SetURL(file);
    ASSERT_TRUE(WaitFor([&] { return player.CurrentPosition() > 0.5; }));
    player.Pause();
    ASSERT_TRUE(WaitFor([&] { return player.PlayState() == IPlayer::psPaused; }));
    QImage inWindow;
    ASSERT_TRUE(WaitFor([&] {
        // Settled: the same picture twice.
        const QImage now = OnScreen(picture);
        const bool same = !inWindow.isNull() && Difference(now, inWindow) < 2.0;
        inWindow = now;
        return same && ShowsAPicture(now);
    })) << "no picture while paused in the window";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        player.SetFullScreen(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picture->window()));
        EXPECT_TRUE(WaitFor([&] { return ShowsAPicture(OnScreen(picture)); }, 5000))
            << "no picture in full screen";
        player.SetFullScreen(false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        EXPECT_TRUE(WaitFor([&] { return Difference(OnScreen(picture), inWindow) < 8.0; }, 5000))
            << "back in the window, the paused picture was not drawn again";
    }
    EXPECT_EQ(player.PlayState(), IPlayer::psPaused);
}

INSTANTIATE_TEST_SUITE_P(Media, PictureSizeTest,
                         ::testing::Values(SizeCase{"webm", 160, 120}, SizeCase{"webm", 322, 241},
                                           SizeCase{"mp4", 640, 480},
                                           SizeCase{"mp4", 1920, 1080}, SizeCase{"ogg", 0, 0}));

} // namespace
