// The bus monitor open while the bus floods: 100,000 datagrams recorded in
// bursts from the event loop, as fast as the loop takes them, while a 1 ms
// probe timer measures how long the GUI thread is kept from its events, and
// the table counts how often it took new rows in (at most ten a second).
#include "bus/BusTraffic.h"
#include "ui/BusMonitor.h"
#include "ui/BusMonitorModel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "monitor_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A universal switch as a device sends it: 29 bytes.
std::vector<uint8_t> Datagram(uint8_t n) {
    std::vector<uint8_t> d(29, 0);
    d[14] = d[15] = 0xAA;
    d[16] = 13;
    d[17] = 1;
    d[18] = 20;
    d[21] = 0xE0;
    d[22] = 0x1C;
    d[23] = 1;
    d[24] = 250;
    d[25] = n;
    d[26] = 255;
    return d;
}

void BM_MonitorFlood(benchmark::State& state) {
    App();
    constexpr int Total = 100000;
    constexpr int Burst = 500;
    double longestStallMs = 0, updatesPerSecond = 0, seconds = 0;
    for (auto _ : state) {
        BusTraffic().Clear();
        QWidget owner;
        TfrmBusMonitor* monitor = TfrmBusMonitor::Open(&owner);
        auto* table = monitor->findChild<QTableView*>("tblFrames");
        int updates = 0;
        QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, [&] { ++updates; });
        QObject::connect(table->model(), &QAbstractItemModel::modelReset, [&] { ++updates; });

        QElapsedTimer clock, sinceProbe;
        clock.start();
        sinceProbe.start();
        qint64 longest = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceProbe.nsecsElapsed());
            sinceProbe.restart();
        });
        probe.start(1);
        int sent = 0;
        QTimer flood;
        QObject::connect(&flood, &QTimer::timeout, [&] {
            for (int i = 0; i < Burst && sent < Total; ++i, ++sent) {
                const std::vector<uint8_t> d = Datagram(static_cast<uint8_t>(sent));
                BusTraffic().Record(TBusDirection::Received, d, QStringLiteral("10.0.0.7"),
                                    QStringLiteral("Not for this device"));
            }
            if (sent >= Total)
                flood.stop();
        });
        flood.start(0);
        while (sent < Total || table->model()->rowCount() < static_cast<int>(TBusTraffic::Capacity))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // One more update period: the last rows are in.
        QElapsedTimer tail;
        tail.start();
        while (tail.elapsed() < TBusMonitorModel::UpdateIntervalMs * 2)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        seconds = clock.nsecsElapsed() / 1e9;
        longestStallMs = longest / 1e6;
        updatesPerSecond = updates / seconds;
        delete monitor;
    }
    state.counters["datagrams"] = Total;
    state.counters["flood_s"] = seconds;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["view_updates_per_s"] = updatesPerSecond;
}
BENCHMARK(BM_MonitorFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
