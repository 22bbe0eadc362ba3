// A show of 1,000 time points with 20 commands each: it loads in the order the
// per-point statements would give (time points by second, commands by
// sequence, ties as the database returns them), and a tick at its last second
// puts that point's commands on the wire (BusPeer, loopback).
#include "app/Settings.h"
#include "model/PublicVariable.h"
#include "playback/RunShow.h"
#include "playback/ShowModel.h"
#include "store/Database.h"
#include "support/FakePlayer.h"
#include "support/LoopbackBus.h"
#include "support/MessageRecorder.h"
#include "support/PauseRecorder.h"
#include "support/TempProgramFolder.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

constexpr int Points = 1000;
constexpr int PerPoint = 20;

class BigShowTest : public LoopbackBusTest {
  protected:
    void SetUp() override {
        LoopbackBusTest::SetUp();
        if (HasFatalFailure())
            return;
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(folder.dbPath());
            ASSERT_TRUE(db.open());
            db.transaction();
            QSqlQuery q(db);
            q.exec("insert into Show values(1,1,0,0)");
            // Points inserted last second first; in each, commands in falling
            // sequence with every fifth pair sharing a sequence number, so
            // neither insertion order nor IDs give the loaded order away.
            QSqlQuery tp(db);
            tp.prepare("insert into TimePoint values(1,?,?,'')");
            QSqlQuery cmd(db);
            cmd.prepare("insert into CommandsForShow values(1,?,?,?,1,?,0,?,?,0,0,'')");
            for (int t = Points; t >= 1; --t) {
                const int id = (t * 7919) % 100003; // IDs out of second order
                tp.addBindValue(id);
                tp.addBindValue(t * 2);
                ASSERT_TRUE(tp.exec());
                for (int c = 1; c <= PerPoint; ++c) {
                    cmd.addBindValue(id);
                    cmd.addBindValue(c);
                    cmd.addBindValue((PerPoint - c) / 2 * 2 + (c % 5 == 0 ? 0 : c % 2));
                    cmd.addBindValue(c);       // device: which command
                    cmd.addBindValue(t % 256); // first parameter: which point
                    cmd.addBindValue(c);
                    ASSERT_TRUE(cmd.exec());
                }
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(name);
        ASSERT_TRUE(pblConnectDB(folder.dbPath()));
        Shows.assign(1, TShow{});
        Shows[0].ShowID = 1;
    }
    void TearDown() override {
        pblDisconnectDB();
        LoopbackBusTest::TearDown();
    }
    // The command IDs of one point as its own statement returns them.
    std::vector<int> PerPointOrder(QSqlDatabase& db, int timePointID) {
        QSqlQuery q(db);
        q.exec(QString("select CommandID from CommandsForShow where ShowID=1 and TimePointID=%1 "
                       "order by SequenceNo")
                   .arg(timePointID));
        std::vector<int> out;
        while (q.next())
            out.push_back(q.value(0).toInt());
        return out;
    }

    TempProgramFolder folder;
    MessageRecorder messages;
    PauseRecorder pauses;
};

TEST_F(BigShowTest, LoadsInThePerPointOrder) {
    LoadShowTimePoints("1");
    const auto& tps = Shows[0].TimePoints;
    ASSERT_EQ(tps.size(), static_cast<size_t>(Points));
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(folder.dbPath());
        ASSERT_TRUE(db.open());
        for (size_t i = 0; i < tps.size(); ++i) {
            ASSERT_EQ(tps[i].SecondOfTimePoint, static_cast<int>(i + 1) * 2);
            std::vector<int> loaded;
            for (const TControlObject& c : tps[i].Commands)
                loaded.push_back(c.CommandID);
            ASSERT_EQ(loaded, PerPointOrder(db, tps[i].TimePointID)) << "point " << i;
            ASSERT_EQ(tps[i].Commands.front().FirstParameter, (i + 1) % 256);
        }
    }
    QSqlDatabase::removeDatabase(name);
}

TEST_F(BigShowTest, ATickAtTheLastSecondSendsThatPoint) {
    LoadShowTimePoints("1");
    FakePlayer player;
    player.SimulateStateChange(IPlayer::psPlaying);
    player.SimulatePosition(Points * 2 + 0.7);
    timerRunShowTimer(&player, 0);
    const auto bodies = SentBodiesUntilMarker(peer);
    ASSERT_EQ(bodies.size(), static_cast<size_t>(PerPoint));
    std::vector<int> devices;
    std::vector<int> expected;
    for (const TControlObject& c : Shows[0].TimePoints.back().Commands)
        expected.push_back(c.DeviceID);
    for (const auto& body : bodies) {
        devices.push_back(body[8]);
        EXPECT_EQ(body[9], Points % 256); // the last point's first parameter
    }
    EXPECT_EQ(devices, expected);
    EXPECT_EQ(pauses.pauses, std::vector<int>(PerPoint, 50));
    // One second before it, between two points: nothing.
    player.SimulatePosition(Points * 2 - 1 + 0.2);
    timerRunShowTimer(&player, 0);
    EXPECT_TRUE(SentBodiesUntilMarker(peer).empty());
}

} // namespace
