// The embedded player on real media (made by ffmpeg): how long its calls hold
// the GUI thread, the CPU it uses while playing, and its memory after many
// load/play/stop cycles. Run it under Xvfb (or on a desktop) for the real
// picture path; offscreen it measures the rest.
//
//   player_bench block  [rounds]   stop / new source / play / pause / seek
//   player_bench cpu               CPU per second, windowed and full screen
//   player_bench cycles [count]    resident memory through load/play/stop cycles
//                                  (--default-pools: without the program's
//                                  memory pool limit, for comparison)
//
// "block" is the time the call itself takes on the GUI thread, and the longest
// gap of a 2 ms GUI timer in the 400 ms after it (what the GUI thread could
// not do meanwhile, also when the stall comes after the call returns).
#include "platform/MemoryPools.h"
#include "playback/PlayerWidget.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

QString MakeMedia(const QString& dir, const QString& name, const QStringList& codec) {
    const QString path = QDir(dir).filePath(name);
    QStringList args{"-hide_banner",
                     "-loglevel",
                     "error",
                     "-nostdin",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     "testsrc=size=640x360:rate=30",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=440:sample_rate=44100",
                     "-t",
                     "30"};
    args << codec << path;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

// QTest::qWait sleeps 10 ms between its event passes; the GUI thread's own
// event loop does not, so gaps measured here are the player's.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        Wait(2);
    }
    return true;
}

struct Ticker {
    Ticker() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (armed)
                longest = std::max(longest, now - last);
            last = now;
            armed = true;
        });
        clock.start();
        timer.start();
    }
    void Reset() {
        longest = 0;
        last = clock.nsecsElapsed();
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    bool armed = false;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

long RssKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

std::unique_ptr<IPlayer> MakePlayer(const QString& kind) {
    if (kind == "gst")
        return std::make_unique<TPlayerWidget>();
    return nullptr;
}

struct Media {
    QString a, b;
};

int Block(IPlayer& player, const Media& media, int rounds) {
    Ticker ticker;
    int state = 0;
    QObject::connect(&player, &IPlayer::PlayStateChange, [&](int s) { state = s; });
    std::map<std::string, std::vector<double>> call, gap;
    auto measure = [&](const char* name, const std::function<void()>& action) {
        ticker.Reset();
        QElapsedTimer t;
        t.start();
        action();
        call[name].push_back(t.nsecsElapsed() / 1e6);
        Wait(400);
        gap[name].push_back(ticker.longest / 1e6);
    };
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        measure("new source (idle)", [&] { player.SetURL(i % 2 ? media.b : media.a); });
        if (!WaitFor([&] { return state == IPlayer::psPlaying; })) {
            ++failures;
            continue;
        }
        measure("pause", [&] { player.Pause(); });
        measure("play", [&] { player.Play(); });
        measure("seek", [&] { player.SetCurrentPosition(5.0 + i % 10); });
        measure("new source (playing)", [&] { player.SetURL(i % 2 ? media.a : media.b); });
        if (!WaitFor([&] { return state == IPlayer::psPlaying; })) {
            ++failures;
            continue;
        }
        Wait(200);
        measure("stop", [&] { player.Stop(); });
        WaitFor([&] { return state == IPlayer::psStopped; });
        player.SetURL(QString());
        Wait(100);
    }
    std::printf("%-22s %8s %8s   %8s %8s   (ms, %d rounds, %d failed)\n", "operation", "call med",
                "call max", "gap med", "gap max", rounds, failures);
    for (const auto& [name, values] : call)
        std::printf("%-22s %8.2f %8.2f   %8.1f %8.1f\n", name.c_str(), Median(values),
                    *std::max_element(values.begin(), values.end()), Median(gap[name]),
                    *std::max_element(gap[name].begin(), gap[name].end()));
    return failures ? 1 : 0;
}

int Cpu(IPlayer& player, const Media& media) {
    QWidget* view = player.Widget();
    view->resize(640, 420);
    view->show();
    int state = 0;
    QObject::connect(&player, &IPlayer::PlayStateChange, [&](int s) { state = s; });
    player.SetURL(media.a);
    if (!WaitFor([&] { return state == IPlayer::psPlaying; }))
        return 1;
    auto sample = [&](const char* what) {
        Wait(1000);
        const double before = CpuSeconds();
        QElapsedTimer t;
        t.start();
        Wait(8000);
        std::printf("CPU while playing %s: %.0f ms/s\n", what,
                    1000.0 * (CpuSeconds() - before) / (t.nsecsElapsed() / 1e9));
    };
    sample("windowed 640x420");
    player.SetFullScreen(true);
    sample("full screen");
    player.SetFullScreen(false);
    player.Stop();
    return 0;
}

// Resident memory through the cycles: the first ones fill the caches and
// pools; after that it should stay level.
int Cycles(IPlayer& player, const Media& media, int count) {
    QWidget* view = player.Widget();
    view->resize(640, 420);
    view->show();
    int state = 0;
    QObject::connect(&player, &IPlayer::PlayStateChange, [&](int s) { state = s; });
    Wait(500);
    const long before = RssKb();
    long atTwenty = 0;
    int failures = 0;
    QElapsedTimer t;
    t.start();
    std::printf("resident memory: %ld kB idle", before);
    for (int i = 0; i < count; ++i) {
        player.SetURL(i % 2 ? media.b : media.a);
        if (!WaitFor([&] { return state == IPlayer::psPlaying; }, 10000)) {
            ++failures;
            player.Stop();
            player.SetURL(QString());
            continue;
        }
        Wait(50);
        player.Stop();
        WaitFor([&] { return state == IPlayer::psStopped; }, 10000);
        if ((i + 1) % 20 == 0) {
            const long now = RssKb();
            if (i + 1 == 20)
                atTwenty = now;
            std::printf(", %ld kB after %d", now, i + 1);
            std::fflush(stdout);
        }
    }
    player.SetURL(QString());
    Wait(1000);
    const long after = RssKb();
    std::printf("\n%d load/play/stop cycles in %.1f s, %d failed; resident memory %ld kB before, "
                "%ld kB after; %+ld kB from cycle 20 to the end\n",
                count, t.elapsed() / 1000.0, failures, before, after,
                atTwenty ? after - atTwenty : 0L);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    // As the program does, unless asked to measure without (--default-pools).
    bool defaultPools = false;
    for (int i = 1; i < argc; ++i)
        defaultPools = defaultPools || std::strcmp(argv[i], "--default-pools") == 0;
    if (!defaultPools)
        LimitMemoryPools();
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeAll("--default-pools");
    const QString mode = args.value(1, "block");
    const QString kind = args.value(2, "gst");
    const int count = args.value(3, mode == "cycles" ? "200" : "20").toInt();

    QTemporaryDir dir;
    Media media{
        MakeMedia(dir.path(), "a.webm", {"-c:v", "libvpx", "-b:v", "1M", "-c:a", "libvorbis"}),
        MakeMedia(
            dir.path(), "b.mp4",
            {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac"})};
    if (media.a.isEmpty() || media.b.isEmpty()) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 2;
    }
    std::unique_ptr<IPlayer> player = MakePlayer(kind);
    if (!player) {
        std::fprintf(stderr, "usage: %s block|cpu|cycles [gst] [count]\n", argv[0]);
        return 2;
    }
    std::printf("== %s player (%s), platform %s\n", "GStreamer playbin", qPrintable(mode),
                qPrintable(QGuiApplication::platformName()));
    if (mode == "block")
        return Block(*player, media, count);
    if (mode == "cpu")
        return Cpu(*player, media);
    if (mode == "cycles")
        return Cycles(*player, media, count);
    return 2;
}
