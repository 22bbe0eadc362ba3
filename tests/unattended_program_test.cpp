// The built program (its test build) unattended, on the machine's own clock:
// a Schedule row written 5 s ahead while it runs starts its show and the
// show's first time point goes out; [Unattended] StartShowID starts a show on
// launch; a configured address the machine lacks stays in System.ini while
// the program runs on another one. Everything stays on loopback.
#include "support/Installation.h"
#include "support/WaitFor.h"
#include "support/BusPeer.h"
#include "support/Ports.h"
#include "support/TempProgramFolder.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A show of a media file of `seconds` with a time point at second 0 whose
// one command goes to 1/20 with the parameters 1, 5.
void AddShow(Installation& app, int seconds) {
    const QString media = MakeTestMedia(app.folder.path(), seconds);
    ASSERT_FALSE(media.isEmpty());
    app.folder.writeFile("Database/Show.ini",
                         "[1]\r\nShowName=Fountain\r\nURL=" + media.toUtf8() + "\r\n");
    app.folder.execSql(
        "insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,UniversalSwitchID) "
        "values(1,1,0,0);"
        "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,1,0);"
        "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,SubnetID,"
        "DeviceID,CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS) "
        "values(1,1,1,1,1,20,0,1,5,0,0)");
}

QByteArray Settings(uint16_t port, const QByteArray& address = "127.0.0.1") {
    return "[ip]\r\nip=" + address + "\r\n[Port]\r\nPort=" + QByteArray::number(port) +
           "\r\n[SubnetID]\r\nSubnetID=1\r\n[DeviceID]\r\nDeviceID=250\r\n";
}

// Waits for the time point's command (opcode 0x0002 to 1/20, payload 1 5).
bool TimePointArrives(BusPeer& peer, uint16_t from, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        const auto d = peer.receiveFrom(from, 200);
        if (!d || d->bytes.size() < 27)
            continue;
        const auto& b = d->bytes;
        if ((b[21] << 8 | b[22]) == 0x0002 && b[23] == 1 && b[24] == 20 && b[25] == 1 && b[26] == 5)
            return true;
    }
    return false;
}

TEST(UnattendedProgram, AScheduleRowFiveSecondsAheadStartsItsShowAndItsTimePointFires) {
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    const uint16_t port = FreeUdpPort();
    Session session;
    Installation app(session, Settings(port));
    AddShow(app, 20);
    app.Start();
    ASSERT_TRUE(WaitFor([&] { return UdpPortBound(port); }, 20s)) << app.Messages().toStdString();
    peer.drain();
    // Written by another program while this one runs, 5 s ahead of the
    // local wall clock, every day.
    const int second = (QTime::currentTime().msecsSinceStartOfDay() / 1000 + 5) % 86400;
    app.folder.execSql(
        QStringLiteral("insert into Schedule values(1,1,127,%1,1,0,'test')").arg(second));
    const auto written = Clock::now();
    EXPECT_FALSE(TimePointArrives(peer, port, 3s)) << "it started before its time";
    EXPECT_TRUE(TimePointArrives(peer, port, 20s)) << app.Messages().toStdString();
    EXPECT_GE(Clock::now() - written, 4s);
    EXPECT_TRUE(app.Terminate());
    EXPECT_TRUE(
        app.folder.readFile("Log/cuelark.log").contains("Starting show 1 \"Fountain\" (schedule"))
        << app.folder.readFile("Log/cuelark.log").toStdString();
}

TEST(UnattendedProgram, StartShowIDStartsTheShowOnLaunch) {
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    const uint16_t port = FreeUdpPort();
    Session session;
    Installation app(session, Settings(port) + "[Unattended]\r\nStartShowID=1\r\nAtEnd=stop\r\n");
    AddShow(app, 20);
    app.Start();
    EXPECT_TRUE(TimePointArrives(peer, port, 30s)) << app.Messages().toStdString();
    EXPECT_TRUE(app.Terminate());
    EXPECT_TRUE(app.folder.readFile("Log/cuelark.log")
                    .contains("Starting show 1 \"Fountain\" (on launch)"));
}

// An old database (no table Schedule) gets the table at start-up, and the
// program runs; a configured address the machine lacks stays in the file.
TEST(UnattendedProgram, AnOldDatabaseAndAMissingAddress) {
    const uint16_t port = FreeUdpPort();
    Session session;
    Installation app(session, Settings(port, "192.0.2.10"));
    app.folder.execSql("drop table Schedule");
    app.Start();
    ASSERT_TRUE(WaitFor([&] { return UdpPortBound(port); }, 20s)) << app.Messages().toStdString();
    EXPECT_TRUE(WaitFor(
        [&] {
            return app.folder.column("select count(*) from sqlite_master where name='Schedule'") ==
                   "1";
        },
        10s));
    EXPECT_TRUE(app.folder.readFile("Database/System.ini").contains("ip=192.0.2.10"));
    EXPECT_TRUE(app.Terminate());
    EXPECT_TRUE(app.folder.readFile("Database/System.ini").contains("ip=192.0.2.10"));
    EXPECT_TRUE(
        app.folder.readFile("Log/cuelark.log").contains("Configured address 192.0.2.10 not found"))
        << app.folder.readFile("Log/cuelark.log").toStdString();
}
} // namespace
