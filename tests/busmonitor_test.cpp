// The bus monitor: what the program sends and receives is recorded with what
// became of it, on real sockets on loopback; the table takes frames in
// batches, keeps the last 10,000, pauses, clears, filters and exports.
#include "app/Settings.h"
#include "bus/BusTraffic.h"
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "commands/Lookup.h"
#include "model/PublicVariable.h"
#include "platform/FileDialog.h"
#include "playback/ReceiveStep.h"
#include "support/QtPrinters.h"
#include "support/ShowListBus.h"
#include "support/SwitchCommand.h"
#include "support/TempProgramFolder.h"
#include "ui/BusMonitor.h"
#include "ui/BusMonitorModel.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <poll.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one row as text through the model's static ColumnText for every column, so the recording
// is checked exactly as the monitor shows it, without a model instance.
QStringList Row(const TBusFrame& f) {
    QStringList row;
    for (int c = 0; c < TBusMonitorModel::ColumnCount; ++c)
        row << TBusMonitorModel::ColumnText(f, c);
    return row;
}

// A show bound to switch 5 and one to switch 6, with one command at second 0.
class BusMonitorRecording : public ShowListBusTest {
  protected:
    void SetUp() override {
        ShowListBusTest::SetUp();
        if (HasFatalFailure())
            return;
        // The last two columns turn the universal switch on (1) and give its number; Show.ini
        // supplies the names that results quote, such as "Lobby".
        folder.execSql("insert into Show values(3, 10, 1, 5);"
                       "insert into Show values(4, 20, 1, 6);");
        folder.writeFile("Database/Show.ini", "[3]\r\nShowName=Lobby\r\nURL=/media/lobby.webm\r\n"
                                              "[4]\r\nShowName=Hall\r\nURL=/media/hall.webm\r\n");
        OpenShowList();
        if (HasFatalFailure())
            return;
        // Cleared once the list is open, so frames from setting up count in no test.
        BusTraffic().Clear();
    }

    // Sends the datagram to the program and runs one receive step on it.
    void Deliver(const Bytes& datagram) {
        ASSERT_TRUE(peer.send(datagram, pblBoundPort()));
        // Waits up to 2 s until the program's socket has the datagram, so the single ReceiveStep
        // that follows has something to read.
        pollfd p{pblSocketDescriptor(), POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 2000), 0) << "the datagram never reached the program";
        ReceiveStep(&list, &player);
    }

    std::vector<TBusFrame> Frames() { return BusTraffic().Since(0); }
};

TEST_F(BusMonitorRecording, ASwitchIsRecordedBeforeItsReplyWithTheShowItStarted) {
    Deliver(Frame(SwitchCommand{.number = 5, .status = 255}));
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    const QStringList received = Row(frames[0]);
    // mid(1) drops the time column, which depends on the clock and is checked against a pattern
    // instead.
    EXPECT_EQ(received.mid(1), (QStringList{"Received", "2/9 (127.0.0.1)", "1/250",
                                            "0xE01C Universal switch", "05 FF",
                                            "Started show 3 (Lobby)"}));
    EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d{3}$)").match(received[0]).hasMatch())
        << qPrintable(received[0]);
    EXPECT_EQ(Row(frames[1]).mid(1), (QStringList{"Sent", "1/250", "2/9",
                                                  "0xE01D Universal switch reply", "05 FF",
                                                  "Sent"}));

    // Status 0 on the same switch stops the same show; its frame comes third, after the first
    // received frame and its reply.
    Deliver(Frame(SwitchCommand{.number = 5, .status = 0}));
    EXPECT_EQ(Frames()[2].result, "Stopped show 3");
}

TEST_F(BusMonitorRecording, WhatWasDoneWithEachReceivedDatagram) {
    struct Case {
        const char* what;
        Bytes datagram;
        const char* result;
    };
    // A frame cut to 20 bytes, which the program rejects as "bad length".
    Bytes shortOne = Frame(SwitchCommand{});
    shortOne.resize(20);
    const Case cases[] = {
        {"bad CRC", Frame(SwitchCommand{.number = 5, .badCRC = true}), "Rejected: bad CRC"},
        {"unknown header", Frame(SwitchCommand{.number = 5, .secondLead = 0x33}),
         "Rejected: unknown header"},
        {"too short", shortOne, "Rejected: bad length"},
        {"other device", Frame(SwitchCommand{.number = 5, .targetDevice = 251}),
         "Not for this device"},
        {"unbound switch", Frame(SwitchCommand{.number = 9}), "No show bound to switch 9"},
        {"other command", Frame(SwitchCommand{.opcode = 0x0031}),
         "Ignored: not a universal switch"},
    };
    // Each case starts on an empty recording. Exactly one received frame means nothing was
    // answered, and its bytes must equal those delivered.
    for (const Case& c : cases) {
        BusTraffic().Clear();
        Deliver(c.datagram);
        const auto frames = Frames();
        ASSERT_EQ(frames.size(), 1u) << c.what << ": nothing is answered";
        EXPECT_EQ(frames[0].direction, TBusDirection::Received) << c.what;
        EXPECT_EQ(frames[0].result, c.result) << c.what;
        EXPECT_EQ(frames[0].bytes, c.datagram) << c.what;
    }
}

TEST_F(BusMonitorRecording, ASendWithoutASocketIsRecordedAsNotSent) {
    // With the socket closed the send is still recorded, with the reason it did not leave.
    pblCloseUDP();
    const uint8_t payload[] = {1, 100};
    pblSendBUF(payload, 2, 0x0002, 1, 20, false);
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].result, "Not sent: no socket");
    EXPECT_EQ(Row(frames[0])[TBusMonitorModel::Command], "0x0002 Scene control");
}

// The table on a recording of its own, fed by hand.
class BusMonitorTable : public ::testing::Test {
  protected:
    // The target device is the given number, so the To column tells frames apart: Add(2) reads
    // "1/2". Returns the frame's number in the recording.
    uint64_t Add(uint8_t device, const QString& result = "Sent") {
        const SwitchCommand c{.number = device, .targetDevice = device};
        const Bytes d = Frame(c);
        return traffic.Record(TBusDirection::Sent, d, QString(), result);
    }
    QStringList Devices(const QAbstractItemModel& m) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, TBusMonitorModel::To).data().toString();
        return out;
    }
    // A recording of its own, apart from the shared BusTraffic, so each test starts empty.
    TBusTraffic traffic;
};

TEST_F(BusMonitorTable, FramesComeInBatchesNotOneByOne) {
    int calls = 0;
    traffic.SetNewFramesHook([&] { ++calls; });
    for (int i = 0; i < 1000; ++i)
        Add(static_cast<uint8_t>(i));
    // A thousand records bring one call: the hook fires for the first new frame and not again
    // until the viewer fetches.
    EXPECT_EQ(calls, 1) << "the viewer is told once, then fetches";
    // Fetching with Since arms the hook again, so the next frame calls it.
    traffic.Since(0);
    Add(1);
    EXPECT_EQ(calls, 2);

    TBusMonitorModel model(traffic);
    // A model made now shows at once all 1001 frames already recorded.
    EXPECT_EQ(model.rowCount(), 1001) << "the recent past shows at once";
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 500; ++i)
        Add(2);
    // New frames are taken in on a timer, not on each record; within 2 s all 500 arrive in one
    // rowsInserted.
    EXPECT_EQ(model.rowCount(), 1001) << "nothing is taken in before the timer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 1501; }, 2000));
    EXPECT_EQ(inserted.count(), 1) << "500 frames, one insertion";
}

TEST_F(BusMonitorTable, KeepsTheLast10000AndDropsTheOldestRows) {
    TBusMonitorModel model(traffic);
    for (int i = 0; i < 9990; ++i)
        Add(1);
    // Update takes in whatever was recorded since its last call.
    model.Update();
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // 9990 + 20 = 10010 rows: the ten oldest go in one rowsRemoved with no modelReset.
    for (int i = 0; i < 20; ++i)
        Add(2);
    model.Update();
    EXPECT_EQ(model.rowCount(), 10000);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0) << "the view keeps its place: rows go, no reset";
    // Rows 9980 to 9999 are the 20 new frames, and row 9979 is the last of the first batch.
    EXPECT_EQ(model.index(9999, TBusMonitorModel::To).data().toString(), "1/2");
    EXPECT_EQ(model.index(9980, TBusMonitorModel::To).data().toString(), "1/2");
    EXPECT_EQ(model.index(9979, TBusMonitorModel::To).data().toString(), "1/1");

    // A flood larger than the table while it was paused: the newest 10,000.
    model.SetPaused(true);
    // While paused, Update leaves the rows as they were, so row 0 is still an old frame.
    for (int i = 0; i < 25000; ++i)
        Add(static_cast<uint8_t>(i % 7 == 0 ? 3 : 4));
    model.Update();
    EXPECT_EQ(model.index(0, TBusMonitorModel::To).data().toString(), "1/1") << "paused";
    model.SetPaused(false);
    // Unpausing takes in only the newest 10,000 of the 25,000 recorded meanwhile.
    EXPECT_EQ(model.rowCount(), 10000);
    // Total counts every frame ever recorded: 10010 + 25000 = 35010, so the last frame's number is
    // 35009.
    const uint64_t last = traffic.Total() - 1;
    EXPECT_EQ(last, 9990u + 20u + 25000u - 1u);
    // The last frame is flood index 35009 − 10010 = 24999. It got device 3 only if that index is a
    // multiple of 7, which comparing last and 10010 modulo 7 tests; 24999 leaves 2, so "1/4".
    EXPECT_EQ(model.index(9999, TBusMonitorModel::To).data().toString(),
              last % 7 == (9990 + 20) % 7 ? "1/3" : "1/4");
}

TEST_F(BusMonitorTable, ALaterResultReachesItsRowAndClearForgetsTheRowsOnly) {
    TBusMonitorModel model(traffic);
    // Recorded with no result, like a received frame whose outcome is not known yet.
    const uint64_t first = Add(1, QString());
    Add(2);
    model.Update();
    // A result set after the frame was fetched reaches its row on the next Update, as one
    // dataChanged.
    traffic.SetResult(first, "Started show 3 (Lobby)");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.Update();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.index(0, TBusMonitorModel::Result).data().toString(), "Started show 3 (Lobby)");

    // Clear empties only the view; later Updates show frames recorded after it, while the
    // recording keeps all three.
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    Add(3);
    model.Update();
    EXPECT_EQ(Devices(model), QStringList{"1/3"});
    EXPECT_EQ(traffic.Since(0).size(), 3u) << "the recording keeps what the view forgot";
}

TEST(BusMonitorWindow, OneWindowFilteredAndExportedAsCsv) {
    TempProgramFolder folder; // the language file names the command kinds
    OpenIniFiles();
    BusTraffic().Clear();
    QWidget owner;
    // Open shows one window per owner: a second call returns the same non-modal window.
    TfrmBusMonitor* monitor = TfrmBusMonitor::Open(&owner);
    EXPECT_EQ(TfrmBusMonitor::Open(&owner), monitor) << "every open shows the same window";
    EXPECT_EQ(monitor->windowTitle(), "Bus Monitor");
    EXPECT_FALSE(monitor->isModal());

    const Bytes on = Frame(SwitchCommand{.number = 5, .status = 255});
    const Bytes off = Frame(SwitchCommand{.number = 6, .status = 0});
    // Results containing a comma check the CSV quoting below; the sender's address appears after
    // the device in the From column.
    BusTraffic().Record(TBusDirection::Received, on, "10.0.0.7", "Started show 3 (Lobby, east)");
    BusTraffic().Record(TBusDirection::Received, off, "10.0.0.8", "No show bound to switch 6");
    auto* table = monitor->findChild<QTableView*>("tblFrames");
    ASSERT_TRUE(table);
    // The table fills on its timer, hence the wait of up to 2 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, 2000));

    auto* filter = monitor->findChild<QLineEdit*>("edtFilter");
    ASSERT_TRUE(filter);
    bool hasBuddy = false;
    for (QLabel* label : monitor->findChildren<QLabel*>())
        hasBuddy |= label->buddy() == filter && label->text() == "&Filter:";
    EXPECT_TRUE(hasBuddy) << "the field is read out with its caption";
    // "lobby" matches only the first row's result, which reads "Lobby", so the filter ignores
    // case.
    filter->setText("lobby");
    EXPECT_EQ(table->model()->rowCount(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath("bus.csv");
    // The file dialog hook returns the temporary path, so Export writes there without a dialog. It
    // is cleared straight after.
    SetOpenFileHook([&](const QString&) { return path; });
    monitor->findChild<QPushButton*>("btnExport")->click();
    SetOpenFileHook({});
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "Time,Direction,From,To,Command,Data,Result");
    EXPECT_TRUE(lines[1].endsWith(
        ",Received,2/9 (10.0.0.7),1/250,0xE01C Universal switch,05 FF,\"Started show 3 (Lobby, east)\""))
        << lines[1].constData();
    // The header, the one filtered row, and the empty piece after the last line end: Export writes
    // only the rows the filter shows.
    EXPECT_EQ(lines.size(), 3) << "the rows shown, and a last line end";
    delete monitor;
    CloseIniFiles();
}

} // namespace
