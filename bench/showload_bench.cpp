// Loading a big show (1,000 time points of 20 commands) into Shows, and
// filling the Show Settings window's command list with a time point of 30
// commands, each next to the same work done with plain sqlite3 calls on the
// same file, measured in alternating batches so that the ratio is fair.
#include "commands/CommandRows.h"
#include "commands/Lookup.h"
#include "model/PublicVariable.h"
#include "playback/ShowModel.h"
#include "store/Database.h"
#include "store/IniFile.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Built once per process. It creates a scratch database from the schema script with two shows:
// show 1 has 1,000 time points of 20 commands each, and show 2 has one time point of 30 commands.
// It then connects the program's own store to the same file and leaves Shows holding a single
// entry with ShowID 1.
struct Fixture {
    QTemporaryDir dir;
    QString db;
    sqlite3* raw = nullptr;

    Fixture() {
        db = dir.path() + "/DB.sqlite";
        CreateDatabaseFromScript(CUELARK_SOURCE_DIR "/resources/Database/DB.sql", db);
        sqlite3_open(db.toUtf8().constData(), &raw);
        // All of the roughly 20,000 inserts run inside one transaction. Without it, sqlite would
        // commit each insert on its own and setup would take far longer.
        sqlite3_exec(raw, "begin", nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "insert into Show values(1,1,1,1)", nullptr, nullptr, nullptr);
        sqlite3_stmt* tp = nullptr;
        sqlite3_stmt* cmd = nullptr;
        sqlite3_prepare_v2(raw, "insert into TimePoint values(1,?,?,'cue')", -1, &tp, nullptr);
        // The five placeholders are bound from a values array of five ints, in order. Every other
        // column of the row is a fixed literal.
        sqlite3_prepare_v2(raw, "insert into CommandsForShow values(?,?,?,?,1,?,0,1,100,0,0,'r')",
                           -1, &cmd, nullptr);
        for (int t = 1; t <= 1000; ++t) {
            sqlite3_bind_int(tp, 1, t);
            sqlite3_bind_int(tp, 2, t);
            sqlite3_step(tp);
            sqlite3_reset(tp);
            for (int c = 1; c <= 20; ++c) {
                // For t = 5 and c = 3 this binds {1, 5, 3, 18, 3}. The fourth value runs from 20
                // down to 1 while the third and fifth run from 1 up to 20.
                const int values[] = {1, t, c, 21 - c, c};
                for (int i = 0; i < 5; ++i)
                    sqlite3_bind_int(cmd, i + 1, values[i]);
                sqlite3_step(cmd);
                sqlite3_reset(cmd);
            }
        }
        // Show 2: one time point of 30 commands, for the editor's list.
        sqlite3_exec(raw, "insert into Show values(2,2,0,0)", nullptr, nullptr, nullptr);
        for (int c = 1; c <= 30; ++c) {
            // Show 2 reuses the same statement. Here the time point is always 1 and the last three
            // values all equal c.
            const int values[] = {2, 1, c, c, c};
            for (int i = 0; i < 5; ++i)
                sqlite3_bind_int(cmd, i + 1, values[i]);
            sqlite3_step(cmd);
            sqlite3_reset(cmd);
        }
        sqlite3_finalize(tp);
        sqlite3_finalize(cmd);
        sqlite3_exec(raw, "commit", nullptr, nullptr, nullptr);
        // The program's connection opens only after the commit, so it sees every row. The raw
        // connection stays open beside it for the reference side.
        pblConnectDB(db);
        // LoadShowTimePoints("1") is later expected to fill Shows[0], so exactly one show with ID
        // 1 must be in place.
        Shows.assign(1, TShow{});
        Shows[0].ShowID = 1;
    }
    ~Fixture() {
        sqlite3_close(raw);
        pblDisconnectDB();
    }
};

// This is a function-local static, so the first benchmark to run builds the fixture and the other
// shares it. It is destroyed at program exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The length comes from sqlite3_column_bytes, so the text is not scanned for a terminator.
QString Text(sqlite3_stmt* s, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                             sqlite3_column_bytes(s, column));
}

// The reference: the same rows into the same records, straight from sqlite3.
void LoadWithSqlite(sqlite3* db, std::vector<TTimePoint>& out) {
    sqlite3_stmt* tps = nullptr;
    sqlite3_stmt* cmds = nullptr;
    sqlite3_prepare_v2(db,
                       "select TimePointID,SecondOfTimePoint,Remark from TimePoint "
                       "where ShowID=1 order by SecondOfTimePoint",
                       -1, &tps, nullptr);
    sqlite3_prepare_v2(db,
                       "select CommandID,SequenceNo,Remark,SubnetID,DeviceID,CommandTypeID,"
                       "FirstParameter,SecondParameter,ThirdParameter,DelayMS from "
                       "CommandsForShow where ShowID=1 and TimePointID=? order by SequenceNo",
                       -1, &cmds, nullptr);
    // The vector is emptied each round, so repeated rounds rebuild the same 1,000 records instead
    // of growing.
    out.clear();
    while (sqlite3_step(tps) == SQLITE_ROW) {
        TTimePoint& t = out.emplace_back();
        t.TimePointID = sqlite3_column_int(tps, 0);
        t.SecondOfTimePoint = sqlite3_column_int(tps, 1);
        t.Remark = Text(tps, 2);
        // The command statement is rebound for each time point. The reset after its inner loop is
        // what lets the next step run it again with the new ID.
        sqlite3_bind_int(cmds, 1, t.TimePointID);
        while (sqlite3_step(cmds) == SQLITE_ROW) {
            TControlObject& c = t.Commands.emplace_back();
            c.CommandID = sqlite3_column_int(cmds, 0);
            c.SequenceNo = sqlite3_column_int(cmds, 1);
            c.Remark = Text(cmds, 2);
            // These narrowing casts keep only the low bits, matching the field widths of the
            // records.
            c.SubnetID = static_cast<uint8_t>(sqlite3_column_int(cmds, 3));
            c.DeviceID = static_cast<uint8_t>(sqlite3_column_int(cmds, 4));
            c.CommandTypeID = static_cast<uint8_t>(sqlite3_column_int(cmds, 5));
            c.FirstParameter = static_cast<uint16_t>(sqlite3_column_int(cmds, 6));
            c.SecondParameter = static_cast<uint16_t>(sqlite3_column_int(cmds, 7));
            c.ThirdParameter = static_cast<uint16_t>(sqlite3_column_int(cmds, 8));
            c.DelayMS = sqlite3_column_int(cmds, 9);
        }
        sqlite3_reset(cmds);
    }
    sqlite3_finalize(tps);
    sqlite3_finalize(cmds);
}

// The reference for the editor's list: the 30 rows as the ten texts of each
// row, into the same kind of list.
void FillWithSqlite(sqlite3* db, QTreeWidget* lsv) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "select CommandID,SequenceNo,Remark,SubnetID,DeviceID,CommandTypeID,"
                       "FirstParameter,SecondParameter,ThirdParameter,DelayMS from "
                       "CommandsForShow where ShowID=2 and TimePointID=1 order by SequenceNo ",
                       -1, &s, nullptr);
    // Clearing first keeps the list at 30 rows however many rounds run.
    lsv->clear();
    while (sqlite3_step(s) == SQLITE_ROW) {
        QStringList texts;
        for (int i = 0; i < 10; ++i)
            texts << Text(s, i);
        auto* item = new QTreeWidgetItem(texts);
        // Each row is made checkable and starts unchecked in column 0, so the reference builds the
        // same kind of item as the list under test.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        lsv->addTopLevelItem(item);
    }
    sqlite3_finalize(s);
}

// Each iteration times ours and then the reference back to back, so any drift in machine load hits
// both sides alike. The counters give the mean milliseconds per round for each side and ours
// divided by the reference. For example, 30 ms against 20 ms gives a ratio of 1.5; the ratio is 0
// if the reference total is zero.
template <typename Ours, typename Reference>
void Compare(benchmark::State& state, Ours ours, Reference reference) {
    double oursNs = 0;
    double refNs = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        reference();
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++rounds;
    }
    state.counters["ours_ms"] = oursNs / rounds / 1e6;
    state.counters["sqlite3_ms"] = refNs / rounds / 1e6;
    state.counters["ratio"] = refNs > 0 ? oursNs / refNs : 0;
}

void BM_LoadBigShow(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<TTimePoint> reference;
    Compare(
        state,
        [] {
            // DoNotOptimize keeps each side's result observable so the load cannot be dropped.
            LoadShowTimePoints("1");
            benchmark::DoNotOptimize(Shows[0].TimePoints.data());
        },
        [&] {
            LoadWithSqlite(f.raw, reference);
            benchmark::DoNotOptimize(reference.data());
        });
    // This runs after timing, on the last round's result: 1,000 time points with 20 commands in
    // the last one, or the run is marked failed.
    if (Shows[0].TimePoints.size() != 1000 || Shows[0].TimePoints.back().Commands.size() != 20)
        state.SkipWithError("the show did not load whole");
}
BENCHMARK(BM_LoadBigShow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_EditorCommandList(benchmark::State& state) {
    Fixture& f = fixture();
    QTreeWidget ours;
    QTreeWidget reference;
    // Both lists get the same columns, so each side fills an identical widget.
    InitCommandListColumns(&ours);
    InitCommandListColumns(&reference);
    Compare(
        state,
        [&] {
            FillCommandListView(&ours, DBQuery3,
                                "select * from CommandsForShow where ShowID=2 and "
                                "TimePointID=1 order by SequenceNo ");
        },
        [&] { FillWithSqlite(f.raw, &reference); });
    // Only the list under test is checked. A short list means the timing compared unequal work.
    if (ours.topLevelItemCount() != 30)
        state.SkipWithError("the list is not whole");
}
BENCHMARK(BM_EditorCommandList)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform must be set before QApplication exists, so the widgets work without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // This strips the benchmark library's own flags from argc and argv before the benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
