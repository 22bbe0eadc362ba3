// The embedded player on real media made by ffmpeg, offscreen. Playback speed
// varies from machine to machine, so the tests wait for states, never for a
// fixed time, and every wait gives up after a generous limit.
#include "playback/FullScreen.h"
#include "playback/PlayerWidget.h"
#include "support/Clipping.h"
#include "support/EmbeddedPlayer.h"
#include "support/FakePlayer.h"
#include "support/Spawn.h"
#include "support/TestMedia.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStopped = IPlayer::psStopped;
constexpr int kPaused = IPlayer::psPaused;
constexpr int kPlaying = IPlayer::psPlaying;
constexpr int kMediaEnded = IPlayer::psMediaEnded;
constexpr int kTransitioning = IPlayer::psTransitioning;

constexpr int kWaitMs = 20000;

// Built with a sanitizer, which slows every call several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Runs the GUI thread's event loop until the condition holds. Unlike
// QTest::qWait, which sleeps 10 ms between rounds, it never leaves the loop
// idle, so a gap in a GUI-thread timer is the program's doing.
bool SpinUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (condition())
            loop.quit();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    giveUp.start(timeoutMs);
    if (!condition())
        loop.exec();
    return condition();
}

// Every PlayStateChange the player delivers, and whether each came on the GUI thread.
struct StateLog {
    explicit StateLog(IPlayer& player) {
        connection = QObject::connect(&player, &IPlayer::PlayStateChange, [this](int state) {
            states.push_back(state);
            if (QThread::currentThread() != qApp->thread())
                offGuiThread = true;
        });
    }
    ~StateLog() { QObject::disconnect(connection); }

    int last() const { return states.empty() ? 0 : states.back(); }
    bool contains(int state) const {
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    bool WaitForLast(int state, int timeoutMs = kWaitMs) const {
        return WaitFor([&] { return last() == state; }, timeoutMs);
    }
    bool hasRepeats() const {
        return std::adjacent_find(states.begin(), states.end()) != states.end();
    }

    std::vector<int> states;
    bool offGuiThread = false;
    QMetaObject::Connection connection;
};

template <typename T> T* Part(TPlayerWidget& player, const char* name) {
    T* part = player.Widget()->findChild<T*>(QLatin1String(name));
    EXPECT_NE(part, nullptr) << name;
    return part;
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Media(int seconds, const QString& ext = "webm") {
        return MakeTestMedia(dir.path(), seconds, ext);
    }

    // Sets the URL and waits until the media really plays.
    static void StartPlaying(TPlayerWidget& player, const StateLog& log, const QString& url) {
        player.SetURL(url);
        ASSERT_TRUE(log.WaitForLast(kPlaying)) << url.toStdString();
        ASSERT_TRUE(WaitFor([&] { return player.CurrentPosition() > 0.1; }));
    }

    QTemporaryDir dir;
};

class PlayerFormatTest : public PlayerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlayerFormatTest, PlaysByItselfToTheEndAndReportsMediaEnded) {
    const QString media = Media(2, GetParam());
    ASSERT_FALSE(media.isEmpty());
    TPlayerWidget player;
    StateLog log(player);

    player.SetURL(media);
    // Qt says Playing before anything is loaded; the player says Transitioning,
    // and tells nobody in the middle of the call.
    EXPECT_EQ(player.PlayState(), kTransitioning);
    EXPECT_TRUE(log.states.empty());
    EXPECT_EQ(player.URL(), media);

    ASSERT_TRUE(log.WaitForLast(kPlaying));
    ASSERT_TRUE(WaitFor([&] { return player.CurrentPosition() >= 0.5; }));
    ASSERT_TRUE(log.WaitForLast(kStopped));
    EXPECT_EQ(log.states, (std::vector<int>{kTransitioning, kPlaying, kMediaEnded, kStopped}));
    EXPECT_FALSE(log.offGuiThread);
    EXPECT_EQ(player.PlayState(), kStopped);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayerFormatTest, ::testing::Values("webm", "mp4", "ogg"));

// A lobby PC often has no sound server and may have no sound card at all:
// media with sound still play, at their own pace, to their end. The cases
// above run again in a process that sees no audio device (no sound server,
// an ALSA set-up with no card) and must pass there too.
TEST(PlayerWithoutSound, MediaStillPlayWithNoAudioDevice) {
    if (qEnvironmentVariableIsSet("CUELARK_NO_AUDIO_CHILD"))
        return; // the child runs the format cases only
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString noCards = dir.filePath("asound.conf");
    QFile conf(noCards);
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("# no sound cards\n");
    conf.close();

    const SpawnResult child =
        RunToEnd(QCoreApplication::applicationFilePath(), {"--gtest_filter=Formats/PlayerFormatTest.*"},
                 {"CUELARK_NO_AUDIO_CHILD=1", "ALSA_CONFIG_PATH=" + noCards,
                  "PULSE_SERVER=unix:" + dir.filePath("no-pulse"),
                  "PIPEWIRE_REMOTE=" + dir.filePath("no-pipewire"), "XDG_RUNTIME_DIR=" + dir.path()},
                 120);
    const QString output = QString::fromLocal8Bit(child.output);
    ASSERT_TRUE(child.finished) << child.error.toStdString() << "\n" << output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 3 tests")) << output.toStdString();
}

TEST_F(PlayerTest, PauseHoldsThePositionAndStopRewinds) {
    const QString media = Media(3);
    ASSERT_FALSE(media.isEmpty());
    TPlayerWidget player;
    StateLog log(player);
    StartPlaying(player, log, media);

    player.Pause();
    EXPECT_EQ(player.PlayState(), kPaused);
    ASSERT_TRUE(log.WaitForLast(kPaused));
    const double pausedAt = player.CurrentPosition();
    QTest::qWait(300);
    EXPECT_NEAR(player.CurrentPosition(), pausedAt, 0.05);

    player.Play();
    ASSERT_TRUE(log.WaitForLast(kPlaying));
    ASSERT_TRUE(WaitFor([&] { return player.CurrentPosition() > pausedAt + 0.1; }));

    player.Stop();
    EXPECT_EQ(player.PlayState(), kStopped);
    ASSERT_TRUE(log.WaitForLast(kStopped));
    EXPECT_LT(player.CurrentPosition(), 0.05);

    // Stopping twice, or pausing while stopped, changes nothing.
    const std::vector<int> before = log.states;
    player.Stop();
    player.Pause();
    QTest::qWait(200);
    EXPECT_EQ(log.states, before);
    EXPECT_EQ(player.PlayState(), kStopped);

    // Play after stop starts again; a stop the program asked for is no Media Ended.
    player.Play();
    ASSERT_TRUE(log.WaitForLast(kPlaying));
    player.Stop();
    ASSERT_TRUE(log.WaitForLast(kStopped));
    EXPECT_FALSE(log.contains(kMediaEnded));
    EXPECT_FALSE(log.hasRepeats());
}

TEST_F(PlayerTest, PlayAfterTheEndStartsOver) {
    const QString media = Media(2);
    ASSERT_FALSE(media.isEmpty());
    TPlayerWidget player;
    StateLog log(player);
    player.SetURL(media);
    ASSERT_TRUE(log.WaitForLast(kStopped));
    ASSERT_TRUE(log.contains(kMediaEnded));

    // Paused straight away, the media loads and stands where it starts:
    // at its beginning, not at the end it reached before.
    log.states.clear();
    player.Play();
    player.Pause();
    ASSERT_TRUE(WaitFor([&] { return player.Duration() > 0.0; })) << "never loaded";
    EXPECT_LT(player.CurrentPosition(), 0.5);
    player.Play();
    ASSERT_TRUE(log.WaitForLast(kStopped));
    EXPECT_EQ(log.states,
              (std::vector<int>{kTransitioning, kPaused, kPlaying, kMediaEnded, kStopped}));
}

// The program sends its command lists on the GUI thread, which may keep it
// busy while the media loads. The media must still play and end.
TEST_F(PlayerTest, BusyGuiThreadWhileLoadingStillPlays) {
    const QString media = Media(2);
    ASSERT_FALSE(media.isEmpty());
    TPlayerWidget player;
    player.Widget()->resize(320, 240);
    player.Widget()->show();
    StateLog log(player);

    player.SetURL(media);
    QTimer::singleShot(0, [] { QThread::msleep(1500); });
    ASSERT_TRUE(log.WaitForLast(kPlaying));
    ASSERT_TRUE(log.WaitForLast(kStopped));
    EXPECT_TRUE(log.contains(kMediaEnded));
}

// A media that cannot be played must end Stopped, once, and never Playing:
// a show would otherwise fire its second-0 commands for ever. The video area
// says so in words.
struct BrokenMedia {
    const char* name;
    const char* file;
    QByteArray content; // written unless the case is about a missing file
    bool missing;
};

void PrintTo(const BrokenMedia& c, std::ostream* os) {
    *os << c.name;
}

class BrokenMediaTest : public PlayerTest, public ::testing::WithParamInterface<BrokenMedia> {};

TEST_P(BrokenMediaTest, EndsStoppedNeverPlayingAndRecovers) {
    const BrokenMedia& c = GetParam();
    const QString path = dir.filePath(QLatin1String(c.file));
    if (!c.missing) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
    }
    TPlayerWidget player;
    StateLog log(player);

    player.SetURL(path);
    ASSERT_TRUE(log.WaitForLast(kStopped));
    QTest::qWait(500);
    EXPECT_EQ(player.PlayState(), kStopped);
    EXPECT_EQ(log.last(), kStopped);
    EXPECT_FALSE(log.contains(kPlaying));
    EXPECT_EQ(std::count(log.states.begin(), log.states.end(), kStopped), 1);
    EXPECT_EQ(player.URL(), path);
    // Named by its full path, so that whoever reads it knows where to look.
    EXPECT_TRUE(player.Message().startsWith("Cannot play " + path + "\n"))
        << player.Message().toStdString();
    auto* label = Part<QLabel>(player, "lblMessage");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text().remove(QChar(0x200B)), player.Message());

    // Play tries the media again, and fails again the same way.
    log.states.clear();
    player.Play();
    ASSERT_TRUE(log.WaitForLast(kStopped));
    EXPECT_FALSE(log.contains(kPlaying));

    // A good media afterwards plays normally.
    const QString good = Media(2);
    ASSERT_FALSE(good.isEmpty());
    player.SetURL(good);
    ASSERT_TRUE(log.WaitForLast(kPlaying));
    EXPECT_FALSE(log.hasRepeats());
    EXPECT_EQ(player.Message(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenMediaTest,
    ::testing::Values(BrokenMedia{"MissingFile", "absent.webm", {}, true},
                      BrokenMedia{"Garbage", "garbage.webm", QByteArray(20000, '\x5a'), false},
                      BrokenMedia{"TextFile", "notes.mp4", "just some text\n", false},
                      BrokenMedia{"EmptyFile", "empty.webm", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, SameUrlIsANoOpAndANewOneSwitches) {
    const QString first = Media(3);
    const QString second = Media(2, "mp4");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    TPlayerWidget player;
    StateLog log(player);
    StartPlaying(player, log, first);

    const std::vector<int> before = log.states;
    const double position = player.CurrentPosition();
    player.SetURL(first);
    EXPECT_EQ(player.PlayState(), kPlaying);
    QTest::qWait(300);
    EXPECT_EQ(log.states, before);
    EXPECT_GT(player.CurrentPosition(), position); // not reloaded from the start

    player.SetURL(second);
    EXPECT_EQ(player.URL(), second);
    EXPECT_EQ(player.PlayState(), kTransitioning);
    ASSERT_TRUE(log.WaitForLast(kPlaying));

    // Once stopped, the same URL does not start it again.
    player.Stop();
    ASSERT_TRUE(log.WaitForLast(kStopped));
    player.SetURL(second);
    QTest::qWait(300);
    EXPECT_EQ(player.PlayState(), kStopped);
    EXPECT_EQ(log.last(), kStopped);
    EXPECT_FALSE(log.hasRepeats());
}

TEST_F(PlayerTest, UrlKeepsTheTextAsGiven) {
    ASSERT_FALSE(Media(2).isEmpty());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    TPlayerWidget player;
    StateLog log(player);
    player.SetURL("media-2s.webm");
    const bool played = log.WaitForLast(kPlaying);
    QDir::setCurrent(previous);
    EXPECT_TRUE(played);
    EXPECT_EQ(player.URL(), "media-2s.webm");

    player.SetURL("");
    EXPECT_EQ(player.URL(), "");
    ASSERT_TRUE(log.WaitForLast(kStopped));
}

TEST_F(PlayerTest, VolumeAndMuteRoundTrip) {
    TPlayerWidget player;
    auto* slider = Part<QSlider>(player, "trkVolume");
    auto* mute = Part<QToolButton>(player, "bitbtnMute");
    ASSERT_TRUE(slider && mute);
    EXPECT_EQ(player.Volume(), 50);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_FALSE(player.Mute());

    const struct {
        int set, expected;
    } volumes[] = {{0, 0}, {37, 37}, {100, 100}, {-5, 0}, {150, 100}, {255, 100}};
    for (const auto& v : volumes) {
        player.SetVolume(v.set);
        EXPECT_EQ(player.Volume(), v.expected) << v.set;
        EXPECT_EQ(slider->value(), v.expected) << v.set;
    }
    slider->setValue(64); // as the user drags it
    EXPECT_EQ(player.Volume(), 64);

    player.SetMute(true);
    EXPECT_TRUE(player.Mute());
    EXPECT_TRUE(mute->isChecked());
    player.SetMute(false);
    EXPECT_FALSE(player.Mute());
    EXPECT_FALSE(mute->isChecked());
    mute->click();
    EXPECT_TRUE(player.Mute());
    mute->click();
    EXPECT_FALSE(player.Mute());
    EXPECT_EQ(player.Volume(), 64); // muting keeps the volume
}

TEST_F(PlayerTest, FullScreenLeavesItsHostAndComesBack) {
    EmbeddedPlayer window(QSize(400, 300));
    QWidget& host = window.host;
    QVBoxLayout* layout = window.layout;
    TPlayerWidget& player = window.player;
    QWidget* view = player.Widget();
    auto* button = Part<QToolButton>(player, "bitbtnFullScreen");
    auto* video = Part<QWidget>(player, "vidPlayer");
    ASSERT_TRUE(button && video);

    auto expectEmbedded = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_FALSE(player.FullScreen());
        EXPECT_FALSE(view->isWindow());
        EXPECT_EQ(view->parentWidget(), &host);
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(button->isChecked());
    };
    auto expectFull = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_TRUE(player.FullScreen());
        EXPECT_TRUE(view->isFullScreen());
        EXPECT_TRUE(button->isChecked());
    };

    expectEmbedded("at start");
    player.SetFullScreen(true);
    expectFull("SetFullScreen(true)");
    player.SetFullScreen(true);
    expectFull("twice");
    player.SetFullScreen(false);
    expectEmbedded("SetFullScreen(false)");
    const QRect embedded = host.contentsRect().marginsRemoved(layout->contentsMargins());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == embedded; }, 5000))
        << "the view never went back into its place";

    player.SetFullScreen(true);
    QTest::keyClick(view, Qt::Key_Escape);
    expectEmbedded("Escape");

    // A double click that began before the last switch was meant for the
    // window beneath (a show started by a double click in the list goes
    // full screen between the clicks): it changes nothing.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(60'000);
    player.SetFullScreen(true);
    QTest::mouseDClick(video, Qt::LeftButton);
    expectFull("double-click straight after going full screen");
    QTest::keyClick(view, Qt::Key_Escape);
    // Here every double click starts after the last switch.
    QApplication::setDoubleClickInterval(0);

    QTest::mouseDClick(video, Qt::LeftButton);
    expectFull("double-click");
    QTest::mouseDClick(video, Qt::LeftButton);
    expectEmbedded("double-click again");

    // The picture and the message are drawn inside the video area; a
    // double-click on them counts as one on the area.
    for (const char* part : {"surfVideo", "lblMessage"}) {
        SCOPED_TRACE(part);
        auto* inner = Part<QWidget>(player, part);
        ASSERT_TRUE(inner);
        QTest::mouseDClick(inner, Qt::LeftButton);
        expectFull("double-click inside");
        QTest::mouseDClick(inner, Qt::LeftButton);
        expectEmbedded("double-click inside again");
    }

    button->click();
    expectFull("button");
    button->click();
    expectEmbedded("button again");

    // Escape does nothing when not full screen.
    QTest::keyClick(view, Qt::Key_Escape);
    expectEmbedded("Escape while embedded");
    QApplication::setDoubleClickInterval(interval);
}

// In full screen nobody should look at a transport bar and a pointer over
// the show: both hide once the mouse has rested, and come back when it moves.
TEST_F(PlayerTest, FullScreenHidesBarAndPointerWhileTheMouseRests) {
    EmbeddedPlayer window(QSize(400, 300));
    TPlayerWidget& player = window.player;
    QWidget* view = player.Widget();
    auto* bar = Part<QWidget>(player, "panTransport");
    auto* picture = Part<QWidget>(player, "surfVideo");
    ASSERT_TRUE(bar && picture);
    TFullScreen* full = player.FullScreenControl();
    ASSERT_NE(full, nullptr);
    full->SetIdleHideMs(150);
    auto hidden = [&] {
        return full->ControlsHidden() && !bar->isVisible() &&
               view->cursor().shape() == Qt::BlankCursor;
    };
    auto shown = [&] {
        return !full->ControlsHidden() && bar->isVisible() &&
               view->cursor().shape() != Qt::BlankCursor;
    };
    auto moveMouse = [&](QWidget* over) {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), over->mapToGlobal(QPointF(10, 10)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(over, &move);
    };

    // Embedded in its window, the bar stays however long the mouse rests.
    QTest::qWait(450);
    EXPECT_TRUE(shown());

    player.SetFullScreen(true);
    EXPECT_TRUE(shown()) << "hidden at once on entering full screen";
    ASSERT_TRUE(WaitFor(hidden, 5000)) << "the bar never hid in full screen";

    for (QWidget* over : {picture, view}) {
        moveMouse(over);
        EXPECT_TRUE(shown()) << over->objectName().toStdString();
        ASSERT_TRUE(WaitFor(hidden, 5000)) << "the bar did not hide again";
    }

    // Leaving full screen brings them back for good.
    player.SetFullScreen(false);
    EXPECT_TRUE(shown());
    QTest::qWait(450);
    EXPECT_TRUE(shown());
}

// The editor windows give the player a narrow panel (339 px in Show
// Settings at 1024x768): the position slider keeps room to aim at a second,
// the time is never cut and no control covers another.
TEST_F(PlayerTest, TransportBarFitsANarrowPanel) {
    const QString media = Media(2);
    ASSERT_FALSE(media.isEmpty());
    for (const int width : {339, 650}) {
        SCOPED_TRACE(width);
        TPlayerWidget player;
        StateLog log(player);
        QWidget* view = player.Widget();
        // Placed as a crowded window places it: at the width it is given,
        // whatever it would like.
        QWidget host;
        view->setParent(&host);
        view->setGeometry(0, 0, width, 300);
        host.resize(width, 300);
        host.show();
        StartPlaying(player, log, media);
        ASSERT_FALSE(HasFatalFailure());
        QCoreApplication::processEvents();
        auto* seek = Part<QSlider>(player, "trkSeek");
        auto* bar = Part<QWidget>(player, "panTransport");
        ASSERT_TRUE(seek && bar);
        EXPECT_GE(seek->width(), 200);
        EXPECT_TRUE(ClippedTexts(view).isEmpty()) << ClippedTexts(view).join("\n").toStdString();
        const QList<QWidget*> parts = bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* a : parts) {
            EXPECT_TRUE(bar->rect().contains(a->geometry()))
                << a->objectName().toStdString() << " sticks out of the bar";
            for (QWidget* b : parts)
                if (a != b && a->isVisible() && b->isVisible())
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << a->objectName().toStdString() << " covers "
                        << b->objectName().toStdString();
        }
        player.Stop();
    }
}

TEST_F(PlayerTest, FullScreenOfAStandAlonePlayer) {
    TPlayerWidget player;
    QWidget* view = player.Widget();
    view->resize(320, 240);
    view->show();
    player.SetFullScreen(true);
    EXPECT_TRUE(player.FullScreen());
    player.SetFullScreen(false);
    EXPECT_FALSE(player.FullScreen());
    EXPECT_TRUE(view->isWindow());
    EXPECT_TRUE(view->isVisible());
}

TEST_F(PlayerTest, TransportBarDrivesThePlayer) {
    const QString media = Media(3);
    ASSERT_FALSE(media.isEmpty());
    TPlayerWidget player;
    player.Widget()->resize(480, 320);
    player.Widget()->show();
    auto* play = Part<QToolButton>(player, "bitbtnPlay");
    auto* pause = Part<QToolButton>(player, "bitbtnPause");
    auto* stop = Part<QToolButton>(player, "bitbtnStop");
    auto* seek = Part<QSlider>(player, "trkSeek");
    auto* time = Part<QLabel>(player, "lblTime");
    ASSERT_TRUE(play && pause && stop && seek && time);
    EXPECT_FALSE(play->isEnabled()); // nothing to play yet

    StateLog log(player);
    StartPlaying(player, log, media);
    EXPECT_FALSE(play->isEnabled());
    EXPECT_TRUE(pause->isEnabled());

    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_TRUE(log.WaitForLast(kPaused));

    // Moving the position slider seeks the media; the time reads m:ss / m:ss.
    seek->setValue(1500);
    ASSERT_TRUE(WaitFor([&] { return qAbs(player.CurrentPosition() - 1.5) < 0.2; }));
    ASSERT_TRUE(WaitFor([&] { return time->text().startsWith("0:01 / "); }));
    EXPECT_TRUE(QRegularExpression("^0:01 / 0:0[23]$").match(time->text()).hasMatch())
        << time->text().toStdString();

    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(log.WaitForLast(kPlaying));
    EXPECT_GE(player.CurrentPosition(), 1.4);

    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(log.WaitForLast(kStopped));
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(play->isEnabled());
    EXPECT_EQ(log.states,
              (std::vector<int>{kTransitioning, kPlaying, kPaused, kPlaying, kStopped}));
}

// A file cut short: whatever part of it plays, the player ends Stopped and
// does not hang.
class TruncatedMediaTest : public PlayerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TruncatedMediaTest, EndsStopped) {
    const QString full = Media(3, GetParam());
    ASSERT_FALSE(full.isEmpty());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString cut = dir.filePath(QStringLiteral("cut.") + GetParam());
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    out.close();

    TPlayerWidget player;
    StateLog log(player);
    player.SetURL(cut);
    ASSERT_TRUE(log.WaitForLast(kStopped));
    QTest::qWait(300);
    EXPECT_EQ(player.PlayState(), kStopped);
    EXPECT_EQ(log.last(), kStopped);
    EXPECT_EQ(std::count(log.states.begin(), log.states.end(), kStopped), 1);
    EXPECT_FALSE(log.hasRepeats());
    // Either it played what there is and ended, or it could not play at all.
    if (log.contains(kPlaying))
        EXPECT_TRUE(log.contains(kMediaEnded) || !player.Message().isEmpty());
    else
        EXPECT_TRUE(player.Message().startsWith("Cannot play " + cut))
            << player.Message().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, TruncatedMediaTest, ::testing::Values("webm", "mp4"));

// Ticks every 2 ms on the GUI thread and remembers the longest gap: while the
// GUI thread is free it keeps ticking.
struct GuiTicker {
    GuiTicker() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (ticks > 0)
                longestGapNs = std::max(longestGapNs, now - lastNs);
            lastNs = now;
            ++ticks;
        });
        clock.start();
        timer.start();
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 lastNs = 0;
    qint64 longestGapNs = 0;
    int ticks = 0;
};

// Frees the pipeline: opens the pipe for writing and closes it again, for
// every reader that comes (GStreamer may open it more than once), from
// the moment the test says so, or after a while should the GUI thread
// wait for the pipeline after all (then the test fails instead of hanging).
struct Rescue {
    explicit Rescue(const QString& path) : path(QFile::encodeName(path)) {}
    ~Rescue() {
        released = true;
        done = true;
        // Frees a writer still waiting for a reader.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
        thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    const QByteArray path;
    std::atomic<bool> released{false};
    std::atomic<bool> rescued{false};
    std::atomic<bool> done{false};
    std::thread thread{[this] {
        for (int i = 0; i < 1000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rescued = !released;
        while (!done) {
            const int fd = ::open(path.constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }};
};

// The pipeline blocks for as long as it likes (here: opening a named pipe
// nobody writes to, as a file on a hung network share would); the GUI thread
// never waits for it. Every request is taken at once, and once the pipeline
// moves again the requests are carried out in order.
TEST_F(PlayerTest, HungMediaNeverHoldsTheGuiThread) {
    const QString good = Media(2);
    ASSERT_FALSE(good.isEmpty());
    const QString fifo = dir.filePath("hung.webm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Rescue rescue(fifo);
    auto& rescued = rescue.rescued;

    {
        TPlayerWidget player;
        StateLog log(player);
        GuiTicker ticker;
        player.SetURL(fifo);
        EXPECT_EQ(player.PlayState(), kTransitioning);
        QTest::qWait(200); // the worker is now stuck opening the pipe
        player.SetVolume(30);
        player.SetMute(true);
        player.Pause();
        player.Play();
        player.Stop();
        EXPECT_EQ(player.PlayState(), kStopped);
        player.SetURL(good);
        EXPECT_EQ(player.PlayState(), kTransitioning);
        player.SetCurrentPosition(1.0);
        player.Stop();
        player.Play();
        const int ticksBefore = ticker.ticks;
        QTest::qWait(100);
        EXPECT_GT(ticker.ticks, ticksBefore); // the event loop runs
        EXPECT_FALSE(rescued) << "a request waited for the stuck pipeline";
        EXPECT_EQ(player.PlayState(), kTransitioning);

        // The pipeline comes free: the queued requests end with the good media playing.
        rescue.released = true;
        EXPECT_TRUE(log.WaitForLast(kPlaying)) << ::testing::PrintToString(log.states);
        EXPECT_TRUE(player.Mute());
        EXPECT_EQ(player.Volume(), 30);
        EXPECT_FALSE(log.offGuiThread);
        std::cout << "longest GUI-thread gap: " << ticker.longestGapNs / 1000 << " us\n";
    }
}

// A media that never loads (the pipe nobody writes to) fails once its time
// is up, as one that cannot be read does; the player takes the next media.
TEST_F(PlayerTest, MediaThatNeverLoadsFailsAfterItsTime) {
    const QString good = Media(2);
    ASSERT_FALSE(good.isEmpty());
    const QString fifo = dir.filePath("stalled.webm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Rescue rescue(fifo);

    TPlayerWidget player;
    player.SetStartLimitMs(500);
    StateLog log(player);
    player.SetURL(fifo);
    ASSERT_TRUE(log.WaitForLast(kStopped)) << ::testing::PrintToString(log.states);
    EXPECT_EQ(log.states, (std::vector<int>{kTransitioning, kStopped}));
    EXPECT_EQ(player.Message(), "Cannot play " + fifo + "\nThe media did not start in time.");
    EXPECT_FALSE(rescue.rescued) << "the GUI thread waited for the stuck pipeline";

    rescue.released = true;
    // The next media has the usual time (a slow machine, a sanitized build).
    player.SetStartLimitMs(15000);
    player.SetURL(good);
    ASSERT_TRUE(log.WaitForLast(kPlaying));
    EXPECT_TRUE(player.Message().isEmpty());
    // Loaded in time: the limit no longer applies.
    QTest::qWait(700);
    EXPECT_EQ(log.last(), kPlaying);
    EXPECT_TRUE(player.Message().isEmpty());
}

// Stop and a new source while a media plays: the GUI thread keeps ticking,
// and the states come as the program expects.
TEST_F(PlayerTest, StopAndNewSourceWhilePlaying) {
    const QString first = Media(3);
    const QString second = Media(3, "mp4");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    TPlayerWidget player;
    player.Widget()->resize(320, 240);
    player.Widget()->show();
    StateLog log(player);
    GuiTicker ticker;

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        log.states.clear();
        StartPlaying(player, log, round % 2 ? second : first);
        int ticks = ticker.ticks;
        player.Stop();
        EXPECT_EQ(player.PlayState(), kStopped);
        EXPECT_EQ(player.CurrentPosition(), 0.0);
        ASSERT_TRUE(log.WaitForLast(kStopped));
        QTest::qWait(20);
        EXPECT_GT(ticker.ticks, ticks);

        player.Play();
        ASSERT_TRUE(log.WaitForLast(kPlaying));
        ASSERT_TRUE(WaitFor([&] { return player.CurrentPosition() > 0.1; }));
        ticks = ticker.ticks;
        player.SetURL(round % 2 ? first : second); // a new source while playing
        EXPECT_EQ(player.PlayState(), kTransitioning);
        // Paused at once, the new media loads and stands at its start.
        player.Pause();
        ASSERT_TRUE(WaitFor([&] { return player.Duration() > 0.0; })) << "never loaded";
        EXPECT_LT(player.CurrentPosition(), 0.5);
        EXPECT_GT(ticker.ticks, ticks);
        player.Play();
        ASSERT_TRUE(log.WaitForLast(kPlaying));
        player.Stop();
        ASSERT_TRUE(log.WaitForLast(kStopped));
        EXPECT_EQ(log.states,
                  (std::vector<int>{kTransitioning, kPlaying, kStopped, kTransitioning, kPlaying,
                                    kTransitioning, kPaused, kPlaying, kStopped}));
        player.SetURL(QString());
    }
    std::cout << "longest GUI-thread gap: " << ticker.longestGapNs / 1000 << " us\n";
}

// The GUI thread never waits on the player: Stop() and SetURL() return at
// once while media play, and a 2 ms timer on the GUI thread keeps ticking
// across them. A single slow round may be the machine's doing; the median
// of several is the player's.
TEST_F(PlayerTest, StopAndNewSourceReturnAtOnce) {
    const QString first = Media(3);
    const QString second = Media(3, "mp4");
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    TPlayerWidget player;
    player.Widget()->resize(320, 240);
    player.Widget()->show();
    StateLog log(player);

    constexpr qint64 kBoundNs = 20'000'000;
    std::vector<qint64> stopNs, setUrlNs, gapNs;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        StartPlaying(player, log, round % 2 ? second : first);
        ASSERT_FALSE(HasFatalFailure());
        GuiTicker ticker;
        ASSERT_TRUE(SpinUntil([&] { return ticker.ticks >= 5; }));
        QElapsedTimer call;
        call.start();
        player.Stop();
        stopNs.push_back(call.nsecsElapsed());
        call.restart();
        player.SetURL(round % 2 ? first : second);
        setUrlNs.push_back(call.nsecsElapsed());
        // What the calls set going comes back to the GUI thread as the new
        // media loads; that must not hold it either.
        ASSERT_TRUE(SpinUntil([&] { return log.last() == kPlaying; }));
        const int ticks = ticker.ticks;
        ASSERT_TRUE(SpinUntil([&] { return ticker.ticks >= ticks + 5; }));
        gapNs.push_back(ticker.longestGapNs);
        player.SetURL(QString());
    }
    auto median = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::cout << "median Stop(): " << median(stopNs) / 1000 << " us, SetURL(): "
              << median(setUrlNs) / 1000 << " us, longest GUI-thread gap: " << median(gapNs) / 1000
              << " us\n";
    if (kSanitizedBuild) {
        // Several times slower throughout: the bound is the plain build's.
        std::cout << "sanitized build: the 20 ms bound is checked in the plain build\n";
        return;
    }
    EXPECT_LT(median(stopNs), kBoundNs);
    EXPECT_LT(median(setUrlNs), kBoundNs);
    EXPECT_LT(median(gapNs), kBoundNs);
}

// Each case destroys something while the media is busy; the run must end
// cleanly, with no report after the player is gone.
TEST_F(PlayerTest, DestroyingIsClean) {
    const QString media = Media(3);
    ASSERT_FALSE(media.isEmpty());
    int reports = 0;
    QObject counter;

    {
        SCOPED_TRACE("while loading");
        auto* player = new TPlayerWidget;
        QObject::connect(player, &IPlayer::PlayStateChange, &counter, [&] { ++reports; });
        player->SetURL(media);
        delete player;
        QTest::qWait(300);
        EXPECT_EQ(reports, 0);
    }
    {
        SCOPED_TRACE("while playing, with a report still queued");
        auto* player = new TPlayerWidget;
        StateLog log(*player);
        StartPlaying(*player, log, media);
        QObject::connect(player, &IPlayer::PlayStateChange, &counter, [&] { ++reports; });
        player->Pause();
        delete player;
        QTest::qWait(300);
        EXPECT_EQ(reports, 0);
    }
    {
        SCOPED_TRACE("host window first");
        auto host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        TPlayerWidget player;
        layout->addWidget(player.Widget());
        host->show();
        StateLog log(player);
        StartPlaying(player, log, media);
        host.reset();
        EXPECT_EQ(player.Widget(), nullptr);
        EXPECT_FALSE(player.FullScreen());
        player.SetFullScreen(true); // nothing left to show
        player.Pause();
        ASSERT_TRUE(log.WaitForLast(kPaused));
        player.Stop();
        ASSERT_TRUE(log.WaitForLast(kStopped));
    }
}

// Other suites drive the program through the fake; it must report the way
// the real player does, or their tests prove nothing.
TEST(FakePlayerTest, ReportsLikeTheRealPlayer) {
    FakePlayer player;
    StateLog log(player);
    // Delivers the queued reports, and the reports they queue in turn.
    auto settled = [&] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
        return log.states;
    };

    player.SetURL("a.mp4");
    EXPECT_EQ(player.PlayState(), kTransitioning);
    EXPECT_TRUE(log.states.empty()); // queued, never inside the call
    EXPECT_EQ(settled(), (std::vector<int>{kTransitioning, kPlaying}));

    player.SetURL("a.mp4"); // the URL it holds: no-op
    player.Play();          // already playing: no report
    EXPECT_EQ(settled(), (std::vector<int>{kTransitioning, kPlaying}));

    player.Pause();
    player.Stop();
    player.Stop();
    player.Pause(); // nothing to pause when stopped
    EXPECT_EQ(settled(), (std::vector<int>{kTransitioning, kPlaying, kPaused, kStopped}));

    // Stopped while loading: the media must not start afterwards.
    log.states.clear();
    player.SetURL("b.mp4");
    player.Stop();
    EXPECT_EQ(settled(), (std::vector<int>{kTransitioning, kStopped}));

    log.states.clear();
    player.autoStart = false;
    player.SetURL("c.mp4");
    player.SimulateStateChange(kPlaying); // the user presses play on the player
    player.SimulateStateChange(kMediaEnded);
    EXPECT_EQ(settled(), (std::vector<int>{kPlaying, kMediaEnded}));
    EXPECT_FALSE(log.offGuiThread);

    player.SetVolume(300);
    player.SetMute(true);
    player.SetFullScreen(true);
    player.SetCurrentPosition(12.5);
    EXPECT_EQ(player.Volume(), 100);
    EXPECT_TRUE(player.Mute());
    EXPECT_TRUE(player.FullScreen());
    EXPECT_DOUBLE_EQ(player.CurrentPosition(), 12.5);
    player.SimulateFullScreen(false);
    EXPECT_FALSE(player.FullScreen());

    EXPECT_EQ(player.calls,
              QStringList({"SetURL:a.mp4", "SetURL:a.mp4", "Play", "Pause", "Stop", "Stop", "Pause",
                           "SetURL:b.mp4", "Stop", "SetURL:c.mp4", "SetVolume:300", "SetMute:1",
                           "SetFullScreen:1", "SetCurrentPosition:12.5"}));
}

} // namespace
