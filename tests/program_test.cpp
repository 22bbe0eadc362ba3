// The built program itself, started in a temporary installation on the
// offscreen platform: its test build, which writes message boxes to standard
// error, answers them at once and takes commands on standard input
// (tests/program/TestBuildMain.cpp). Everything it sends stays on loopback:
// its System.ini names 127.0.0.1.
#include "support/Installation.h"
#include "support/WaitFor.h"
#include "support/BusPeer.h"
#include "support/Ports.h"
#include "support/SwitchCommand.h"
#include "support/TempProgramFolder.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Program, PortTakenEndsWithTheMessageAndNoWindow) {
    // Another program holds the port.
    PortHolder holder(0);
    ASSERT_TRUE(holder.bound());
    Session session;
    Installation app(session, "[Port]\r\nPort=" + QByteArray::number(holder.port()) + "\r\n");
    app.Start();
    ASSERT_TRUE(app.process.waitForFinished(20000));
    EXPECT_EQ(app.process.exitCode(), 1);
    const QString messages = app.Messages();
    EXPECT_TRUE(messages.contains("cuelark-message: Cuelark|Fail to initialize UDP socket!\n"))
        << messages.toStdString();
    EXPECT_EQ(messages.count("cuelark-message:"), 1) << messages.toStdString();
}

// Starts a first copy and minimises it with the close box (with no
// notification area the window is minimised).
void StartMinimised(const Session& session, Installation& first) {
    first.Start();
    ASSERT_TRUE(WaitFor([&] { return session.InstanceAnswers(); }, 15s))
        << first.Messages().toStdString();
    first.process.write("close\n");
    ASSERT_TRUE(first.WaitForState("visible=1 minimized=1")) << first.Messages().toStdString();
}

// A second start says so, brings the running copy's window forward, and ends.
TEST(Program, SecondStartIsRefusedAndBringsTheFirstForward) {
    Session session;
    Installation first(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n");
    ASSERT_NO_FATAL_FAILURE(StartMinimised(session, first));

    Installation second(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n");
    second.Start();
    ASSERT_TRUE(second.process.waitForFinished(15000));
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.Messages().contains(
        "cuelark-message: |Cuelark Software has already been opened!\n"));
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_TRUE(first.WaitForState("visible=1 minimized=0")) << first.Messages().toStdString();

    // Ending it the way a shutdown does still saves the player's volume.
    EXPECT_TRUE(first.Terminate());
    EXPECT_TRUE(first.folder.readFile("Database/System.ini").contains("VOL=20"));
}

// A second copy whose box nobody answers (an autostart, a service) still ends
// when the session does.
TEST(Program, ASecondCopyWaitingOnItsBoxEndsOnSigterm) {
    Session session;
    Installation first(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n");
    first.Start();
    ASSERT_TRUE(WaitFor([&] { return session.InstanceAnswers(); }, 15s))
        << first.Messages().toStdString();
    Installation second(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n",
                        CUELARK_SHIPPED_PROGRAM);
    second.Start();
    // Its box is up and waits for an answer; the signal still ends it.
    EXPECT_TRUE(
        second.Said("waiting for an answer to: Cuelark Software has already been opened!", 30s))
        << second.Messages().toStdString();
    EXPECT_TRUE(second.Terminate());
    EXPECT_TRUE(first.Terminate());
}

// Started while another program holds its port, with nobody to answer the
// socket's error box (an autostart at boot): a shutdown's signal ends it,
// box and all, and nothing is written.
TEST(Program, AStartUpBoxEndsOnSigterm) {
    PortHolder holder(0);
    ASSERT_TRUE(holder.bound());
    Session session;
    Installation app(session, "[Port]\r\nPort=" + QByteArray::number(holder.port()) + "\r\n",
                     CUELARK_SHIPPED_PROGRAM);
    const QByteArray settings = app.folder.readFile("Database/System.ini");
    app.Start();
    EXPECT_TRUE(app.Said("waiting for an answer to: Fail to initialize UDP socket!", 30s))
        << app.Messages().toStdString();
    EXPECT_TRUE(app.Terminate()) << app.Messages().toStdString();
    EXPECT_EQ(app.folder.readFile("Database/System.ini"), settings);
}

// A second copy that nobody attends (an autostart, a service): the running
// copy comes forward while the second's box is still up, and the box goes
// by itself.
TEST(Program, ASecondCopyBringsTheFirstForwardAtOnceAndItsBoxGoesByItself) {
    Session session;
    Installation first(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n");
    ASSERT_NO_FATAL_FAILURE(StartMinimised(session, first));

    Installation second(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n",
                        CUELARK_SHIPPED_PROGRAM);
    second.Start();
    ASSERT_TRUE(
        second.Said("waiting for an answer to: Cuelark Software has already been opened!", 30s))
        << second.Messages().toStdString();
    EXPECT_TRUE(first.WaitForState("visible=1 minimized=0")) << first.Messages().toStdString();
    EXPECT_FALSE(second.Messages().contains("nobody answered"))
        << "the first copy came forward only once the box had gone";

    ASSERT_TRUE(second.process.waitForFinished(60000));
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.Messages().contains(
        "nobody answered, so the box answers itself: Cuelark Software has already been opened!"))
        << second.Messages().toStdString();
    EXPECT_TRUE(first.Terminate());
}

// Copies in different sessions do not see each other.
TEST(Program, OtherSessionsDoNotCount) {
    Session one, other;
    Installation first(one, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n");
    first.Start();
    ASSERT_TRUE(WaitFor([&] { return one.InstanceAnswers(); }, 15s));
    Installation second(other, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n");
    second.Start();
    EXPECT_TRUE(WaitFor([&] { return other.InstanceAnswers(); }, 15s))
        << second.Messages().toStdString();
    EXPECT_TRUE(first.Terminate());
    EXPECT_TRUE(second.Terminate());
}

struct Seen {
    uint16_t opcode;
    std::vector<uint8_t> payload;
    Clock::time_point arrival;
};

// Everything the program sends until stop says enough (or limit passes).
template <typename Stop>
std::vector<Seen> Capture(BusPeer& peer, uint16_t from, Stop stop, std::chrono::seconds limit) {
    std::vector<Seen> seen;
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        auto d = peer.receiveFrom(from, 200);
        if (!d || d->bytes.size() < 27)
            continue;
        const auto& b = d->bytes;
        seen.push_back({static_cast<uint16_t>(b[21] << 8 | b[22]),
                        std::vector<uint8_t>(b.begin() + 25, b.end() - 2), d->arrival});
        if (stop(seen.back()))
            break;
    }
    return seen;
}

// The settings of a copy that is device 1/250 on the given port.
QByteArray BusSettings(uint16_t port) {
    return "[Port]\r\nPort=" + QByteArray::number(port) +
           "\r\n[SubnetID]\r\nSubnetID=1\r\n[DeviceID]\r\nDeviceID=250\r\n";
}

// A show bound to switch 5 whose time point at second 1 sends one command.
void AddSwitchShow(Installation& app) {
    const QString media = MakeTestMedia(app.folder.path(), 3);
    ASSERT_FALSE(media.isEmpty());
    app.folder.writeFile("Database/Show.ini",
                         "[1]\r\nShowName=Fountain\r\nURL=" + media.toUtf8() + "\r\n");
    app.folder.execSql(
        "insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,UniversalSwitchID) "
        "values(1,1,1,5);"
        "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,1,1);"
        "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,SubnetID,DeviceID,"
        "CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS) "
        "values(1,1,1,1,1,20,0,1,5,0,300)");
}

// A show of a three-second media file bound to switch 5 plays when the
// switch command arrives: the reply, the Play list, the time point at second
// 1 with its pauses, and the Stop list at the end of the media all go out.
TEST(Program, UniversalSwitchPlaysAShowEndToEnd) {
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    const uint16_t port = FreeUdpPort();
    Session session;
    Installation app(session, BusSettings(port));
    AddSwitchShow(app);
    app.folder.execSql(
        "insert into CommandsForPlay(CommandID,SequenceNo,SubnetID,DeviceID,CommandTypeID,"
        "FirstParameter,SecondParameter,ThirdParameter,DelayMS) values(1,1,1,30,1,7,8,0,100);"
        "insert into CommandsForStop(CommandID,SequenceNo,SubnetID,DeviceID,CommandTypeID,"
        "FirstParameter,SecondParameter,ThirdParameter,DelayMS) values(1,1,1,40,7,2,1,0,0)");
    app.Start();
    ASSERT_TRUE(WaitFor([&] { return UdpPortBound(port); }, 20s)) << app.Messages().toStdString();
    peer.drain();

    ASSERT_TRUE(peer.send(Frame(SwitchCommand{.number = 5, .status = 255}), port));
    auto seen = Capture(
        peer, port, [](const Seen& s) { return s.opcode == 0xE3E0; }, 30s);
    ASSERT_FALSE(seen.empty()) << app.Messages().toStdString();

    // The reply first, then the Play list, then the time point, then Stop.
    EXPECT_EQ(seen.front().opcode, 0xE01D);
    EXPECT_EQ(seen.front().payload, (std::vector<uint8_t>{5, 255}));
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[1].opcode, 0x001A);
    EXPECT_EQ(seen[1].payload, (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(seen.back().opcode, 0xE3E0);
    EXPECT_EQ(seen.back().payload, (std::vector<uint8_t>{2, 1}));
    int timePointSends = 0;
    for (size_t i = 2; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].opcode, 0x0002) << i;
        EXPECT_EQ(seen[i].payload, (std::vector<uint8_t>{1, 5})) << i;
        ++timePointSends;
    }
    EXPECT_GE(timePointSends, 1);
    // Each send is followed by its pause before anything else goes out.
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
        const auto pause = seen[i].opcode == 0x001A ? 100ms : 300ms;
        EXPECT_GE(seen[i + 1].arrival - seen[i].arrival, pause - 2ms) << i;
    }

    // Switch on again replays the show; switch off stops it with a reply.
    ASSERT_TRUE(peer.send(Frame(SwitchCommand{.number = 5, .status = 1}), port));
    seen = Capture(
        peer, port, [](const Seen& s) { return s.opcode == 0x0002; }, 20s);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().opcode, 0x0002);
    ASSERT_TRUE(peer.send(Frame(SwitchCommand{.number = 5, .status = 0}), port));
    seen = Capture(
        peer, port, [](const Seen& s) { return s.opcode == 0xE3E0; }, 10s);
    bool replied = false;
    for (const Seen& s : seen)
        replied |= s.opcode == 0xE01D && s.payload == std::vector<uint8_t>{5, 0};
    EXPECT_TRUE(replied);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().opcode, 0xE3E0);

    EXPECT_TRUE(app.Terminate());
    EXPECT_FALSE(UdpPortBound(port));
    // The log in the program's folder says what started the show and what
    // stopped it.
    const QString log = QString::fromUtf8(app.folder.readFile("Log/cuelark.log"));
    for (const char* line :
         {"cuelark.show info: Cuelark ", "cuelark.settings info: Subnet 1, device 250",
          "cuelark.show info: Starting show 1 (Fountain) by universal switch 5 from 2/9 (127.0.0.1)",
          "cuelark.show info: Stopping show 1 (Fountain) by universal switch 5 from 2/9",
          "cuelark.show info: Ending on a signal"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.toStdString();
}

void Truncate(const QString& file) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2));
}

// Each start backs the database up; a later start that finds it cut short
// restores the newest backup (the test build answers the question with Yes,
// as the box itself does when nobody answers) and is on the bus: it answers
// a switch and sends the show's time point.
TEST(Program, ATruncatedDatabaseIsRestoredAtStartUpAndTheSwitchIsAnswered) {
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    const uint16_t port = FreeUdpPort();
    Session session;
    Installation app(session, BusSettings(port));
    AddSwitchShow(app);
    app.Start();
    ASSERT_TRUE(WaitFor([&] { return UdpPortBound(port); }, 20s)) << app.Messages().toStdString();
    ASSERT_TRUE(app.Terminate());
    ASSERT_EQ(QDir(app.folder.file("Database/Backup"))
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                  .size(),
              1);

    Truncate(app.folder.dbPath());
    app.Start();
    ASSERT_TRUE(WaitFor([&] { return UdpPortBound(port); }, 20s)) << app.Messages().toStdString();
    EXPECT_TRUE(app.Said("Restore the newest backup, taken ", 10s)) << app.Messages().toStdString();
    EXPECT_EQ(QDir(app.folder.file("Database")).entryList({"DB.sqlite.damaged-*"}).size(), 1);
    peer.drain();
    ASSERT_TRUE(peer.send(Frame(SwitchCommand{.number = 5, .status = 255}), port));
    const auto seen = Capture(
        peer, port, [](const Seen& s) { return s.opcode == 0x0002; }, 20s);
    ASSERT_FALSE(seen.empty()) << app.Messages().toStdString();
    EXPECT_EQ(seen.front().opcode, 0xE01D);
    EXPECT_EQ(seen.back().opcode, 0x0002);
    EXPECT_TRUE(app.Terminate());
}

// From a shell: `cuelark --restore <backup>` puts the copy in place and keeps
// the file it replaced.
TEST(Program, RestoresABackupFromTheCommandLine) {
    Session session;
    Installation app(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n",
                     CUELARK_SHIPPED_PROGRAM);
    AddSwitchShow(app);
    const QString copy = app.folder.file("Database/Backup/2026-01-02_03-04-05");
    ASSERT_TRUE(QDir().mkpath(copy));
    ASSERT_TRUE(QFile::copy(app.folder.dbPath(), copy + "/DB.sqlite"));
    app.folder.execSql("delete from Show");
    const QByteArray replaced = app.folder.readFile("Database/DB.sqlite");

    app.Start({}, {"--restore", copy});
    ASSERT_TRUE(app.process.waitForFinished(20000));
    EXPECT_EQ(app.process.exitCode(), 0) << app.Messages().toStdString();
    const QString out = QString::fromLocal8Bit(app.process.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith("Restored " + app.folder.dbPath() + " from " + copy + "\n"))
        << out.toStdString();
    EXPECT_EQ(app.folder.column("select ShowID from Show"), "1");
    const QStringList kept =
        QDir(app.folder.file("Database")).entryList({"DB.sqlite.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(app.folder.readFile("Database/" + kept[0]), replaced);
}

// A copy that was killed (a crash, or the service manager's watchdog) leaves
// its single-instance socket behind; the next start must not take it for a
// running copy.
TEST(Program, StartsAfterAKilledCopy) {
    Session session;
    Installation first(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n");
    first.Start();
    ASSERT_TRUE(WaitFor([&] { return session.InstanceAnswers(); }, 15s));
    first.process.kill();
    ASSERT_TRUE(first.process.waitForFinished(10000));
    ASSERT_FALSE(session.InstanceAnswers());

    Installation next(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n");
    next.Start();
    EXPECT_TRUE(WaitFor([&] { return session.InstanceAnswers(); }, 15s))
        << next.Messages().toStdString();
    EXPECT_EQ(next.process.state(), QProcess::Running);
    EXPECT_FALSE(next.Messages().contains("already been opened"));
    EXPECT_TRUE(next.Terminate());
}

// The service manager's end of the notify protocol: a datagram socket that
// keeps every state line with the time the program sent it (the kernel's
// stamp, so a late reader does not move it) and how long until then the
// program's GUI thread had waited for a processor (see LongestGap).
class NotifyListener {
  public:
    explicit NotifyListener(const QString& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.toLocal8Bit().constData(), sizeof a.sun_path - 1);
        const int on = 1;
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                 ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
        reader_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                char buf[256];
                alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
                iovec io{buf, sizeof buf};
                msghdr m{};
                m.msg_iov = &io;
                m.msg_iovlen = 1;
                m.msg_control = control;
                m.msg_controllen = sizeof control;
                const ssize_t n = ::recvmsg(fd_, &m, 0);
                if (n <= 0)
                    continue;
                Line line{QByteArray(buf, static_cast<int>(n)), SentAt(m), WaitedSoFar()};
                std::lock_guard lock(mutex_);
                lines_.push_back(line);
            }
        });
    }
    ~NotifyListener() {
        stop_ = true;
        reader_.join();
        ::close(fd_);
    }
    bool bound() const { return bound_; }
    // The program whose waits for a processor the lines carry.
    void Watch(qint64 pid) { pid_ = pid; }
    struct Line {
        QByteArray text;
        Clock::time_point at;
        std::chrono::nanoseconds waited;
    };
    std::vector<Line> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The lines equal to text sent within [from, to].
    std::vector<Line> Sent(const QByteArray& text, Clock::time_point from, Clock::time_point to) {
        std::vector<Line> out;
        for (const Line& l : Lines())
            if (l.text == text && l.at >= from && l.at <= to)
                out.push_back(l);
        return out;
    }

  private:
    // The kernel stamps the datagram with the wall clock; the tests count
    // on the steady one.
    static Clock::time_point SentAt(msghdr& m) {
        const auto now = Clock::now();
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS)
                continue;
            timespec sent;
            std::memcpy(&sent, CMSG_DATA(c), sizeof sent);
            const auto wall = std::chrono::system_clock::now().time_since_epoch();
            const auto age =
                wall - (std::chrono::seconds(sent.tv_sec) + std::chrono::nanoseconds(sent.tv_nsec));
            return now - std::chrono::duration_cast<Clock::duration>(
                             std::max(age, decltype(age)::zero()));
        }
        return now;
    }
    // The second figure of the main thread's schedstat: nanoseconds spent
    // runnable but waiting for a processor. It does not grow while the
    // program sleeps, so it moves little between a ping and its reading.
    std::chrono::nanoseconds WaitedSoFar() const {
        const qint64 pid = pid_;
        if (pid <= 0)
            return {};
        QFile f(QString("/proc/%1/task/%1/schedstat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> fields = f.readAll().simplified().split(' ');
        return std::chrono::nanoseconds(fields.size() > 1 ? fields[1].toLongLong() : 0);
    }

    QString path_;
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> pid_{0};
    std::mutex mutex_;
    std::vector<Line> lines_;
    std::thread reader_;
};

// The longest stretch between two consecutive pings, less the time the
// program's GUI thread spent waiting for a processor in it: what the program
// itself left unpinged. A machine busy with other work delays the pings
// without failing this; a program that sleeps or hangs without pinging
// does.
std::chrono::milliseconds LongestGap(const std::vector<NotifyListener::Line>& pings) {
    std::chrono::nanoseconds longest{0};
    for (size_t i = 1; i < pings.size(); ++i)
        longest = std::max(longest, std::chrono::nanoseconds(pings[i].at - pings[i - 1].at) -
                                        (pings[i].waited - pings[i - 1].waited));
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

// Under a service manager with a 2 s watchdog: READY=1 once after start-up;
// WATCHDOG=1 every second while idle and while a show plays, even while its
// time points hold the GUI thread in 2.5 s pauses: a pause is slept in ten
// slices of 250 ms with a ping due after every fourth, so at least two go out
// in each. Never a stretch the program leaves unpinged as long as the
// interval, which is what would get it restarted; none while the GUI thread
// hangs.
TEST(Program, FeedsTheServiceWatchdogFromItsEventLoop) {
    Session session;
    NotifyListener manager(session.runtime() + "/notify");
    ASSERT_TRUE(manager.bound());
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    const uint16_t port = FreeUdpPort();
    Installation app(session, BusSettings(port));
    const QString media = MakeTestMedia(app.folder.path(), 6);
    ASSERT_FALSE(media.isEmpty());
    app.folder.writeFile("Database/Show.ini",
                         "[1]\r\nShowName=Long pauses\r\nURL=" + media.toUtf8() + "\r\n");
    constexpr int PauseMs = 2500, SliceMs = 250, IntervalMs = 1000;
    QString rows = "insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,UniversalSwitchID) "
                   "values(1,1,1,5);";
    for (int second = 0; second < 6; ++second)
        rows += QString("insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
                        "values(1,%1,%2);"
                        "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,"
                        "SubnetID,DeviceID,CommandTypeID,FirstParameter,SecondParameter,"
                        "ThirdParameter,DelayMS) values(1,%1,1,1,1,20,0,1,5,0,%3);")
                    .arg(second + 1)
                    .arg(second)
                    .arg(PauseMs);
    app.folder.execSql(rows);

    QProcessEnvironment env;
    env.insert("NOTIFY_SOCKET", session.runtime() + "/notify");
    env.insert("WATCHDOG_USEC", QString::number(2 * IntervalMs * 1000));
    const auto started = Clock::now();
    app.Start(env);
    manager.Watch(app.process.processId());
    ASSERT_TRUE(WaitFor([&] { return UdpPortBound(port); }, 20s)) << app.Messages().toStdString();
    ASSERT_TRUE(
        WaitFor([&] { return !manager.Sent("READY=1", started, Clock::now()).empty(); }, 20s));

    // Idle: four pings from the event loop.
    const auto idleFrom = Clock::now();
    ASSERT_TRUE(WaitFor(
        [&] { return manager.Sent("WATCHDOG=1", idleFrom, Clock::now()).size() >= 4; }, 30s));
    EXPECT_LT(LongestGap(manager.Sent("WATCHDOG=1", idleFrom, Clock::now())),
              std::chrono::milliseconds(2 * IntervalMs))
        << "idle";

    // A show whose every time point holds the GUI thread for a whole pause.
    peer.drain();
    ASSERT_TRUE(peer.send(Frame(SwitchCommand{.number = 5, .status = 255}), port));
    std::vector<Clock::time_point> sends;
    const auto playFrom = Clock::now();
    while (Clock::now() - playFrom < 30s && sends.size() < 3) {
        const auto d = peer.receiveFrom(port, 200);
        if (d && d->bytes.size() >= 27 && d->bytes[21] == 0x00 && d->bytes[22] == 0x02)
            sends.push_back(d->arrival);
    }
    ASSERT_GE(sends.size(), 2u) << "the show's time points did not go out";
    // Each send is followed by its pause; the next one comes after it.
    constexpr size_t PingsAPause = PauseMs / SliceMs / (IntervalMs / SliceMs);
    for (size_t i = 0; i + 1 < sends.size(); ++i)
        EXPECT_GE(manager.Sent("WATCHDOG=1", sends[i], sends[i + 1]).size(), PingsAPause)
            << "pause after time point send " << i;
    EXPECT_LT(LongestGap(manager.Sent("WATCHDOG=1", sends.front(), Clock::now())),
              std::chrono::milliseconds(2 * IntervalMs))
        << "while the show plays";
    // Let the show end before the hang.
    ASSERT_TRUE(peer.send(Frame(SwitchCommand{.number = 5, .status = 0}), port));

    // A hang of the GUI thread: no ping at all until it is over. The program
    // says "blocking" before it sleeps 4 s, and can ping only after.
    ASSERT_TRUE(app.Command("block 4000", "cuelark-state: blocking", 20s));
    const auto blockSeen = Clock::now();
    ASSERT_TRUE(app.Command("state", "cuelark-state: unblocked", 20s));
    const auto unblockSeen = Clock::now();
    EXPECT_TRUE(
        manager.Sent("WATCHDOG=1", blockSeen, std::min(blockSeen + 3s, unblockSeen)).empty())
        << "pinged while the GUI thread hung";
    EXPECT_TRUE(WaitFor(
        [&] { return !manager.Sent("WATCHDOG=1", unblockSeen, Clock::now()).empty(); }, 10s))
        << "no ping after the hang";

    int ready = 0;
    for (const auto& l : manager.Lines())
        ready += l.text == "READY=1";
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(app.Terminate());
}
// A start that ends off the bus (a damaged database and no backup) says so
// in the log and to the service manager, which it never tells it is ready:
// the manager restarts it instead of taking a deaf program for a working one.
TEST(Program, OffTheBusItNeverReportsReady) {
    Session session;
    NotifyListener manager(session.runtime() + "/notify");
    ASSERT_TRUE(manager.bound());
    Installation app(session, "[Port]\r\nPort=" + QByteArray::number(FreeUdpPort()) + "\r\n");
    Truncate(app.folder.dbPath());
    QProcessEnvironment env;
    env.insert("NOTIFY_SOCKET", session.runtime() + "/notify");
    env.insert("WATCHDOG_USEC", "2000000");
    app.Start(env);
    // The window is up and takes commands: READY would have gone before.
    ASSERT_TRUE(app.Command("state", "cuelark-state: ", 20s)) << app.Messages().toStdString();
    QThread::msleep(300);
    const QString log = app.Messages();
    EXPECT_TRUE(log.contains("cuelark-message: Error|The database " + app.folder.dbPath() +
                             " cannot be used:"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Not connected to the bus: The database " + app.folder.dbPath()))
        << log.toStdString();
    bool status = false;
    for (const auto& l : manager.Lines()) {
        EXPECT_NE(l.text, "READY=1");
        status |= l.text.startsWith("STATUS=Not connected to the bus: ");
    }
    EXPECT_TRUE(status);
    EXPECT_TRUE(app.Terminate());
}

} // namespace
