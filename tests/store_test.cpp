// The database file: made once from the shipped script and never overwritten,
// never created by opening, the schema's keys and indexes, and the query
// objects every routine runs its statements on.
#include "store/Database.h"
#include "store/Helpers.h"
#include "support/MessageRecorder.h"
#include "support/TempProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Built from a source-tree macro, so the tests read the same script the program ships rather than
// a copy.
const QString kScript = QStringLiteral(CUELARK_SOURCE_DIR "/resources/Database/DB.sql");
// The tool sits beside the test binary's folder, so it must be built as its own target before the
// tool tests can run.
const QString kMkdb = QStringLiteral(CUELARK_BIN_DIR "/../tools/cuelark-mkdb");

// exitCode stays -1 when the tool timed out or crashed, so neither an expected 0 nor an expected
// minimum of 1 can pass by accident.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 60 s; on timeout it kills the tool and waits briefly again so no process outlives
// the test, then reports "did not finish" in err.
ToolRun runMkdb(const QStringList& args) {
    QProcess p;
    p.start(kMkdb, args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("did not finish");
        return r;
    }
    // A crash counts as -1 rather than whatever code QProcess happens to hold.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// SHA-256 of the whole file, or an empty array when the file cannot be opened.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Includes hidden entries and sorts by name, so a stray dot-file or journal left beside the
// database breaks an exact list comparison.
QStringList folderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A program folder with the connection and the three query objects open.
class Connected : public ::testing::Test {
  protected:
    // The folder and recorder members already exist when SetUp runs; a failed connection stops the
    // test before any query object is used.
    void SetUp() override { ASSERT_TRUE(pblConnectDB(folder.dbPath())); }
    // DBConnection, DBQuery1 and DBQuery2 are globals, so each test must disconnect before the
    // next one connects.
    void TearDown() override { pblDisconnectDB(); }

    // The steps SQLite plans for a statement.
    static QStringList planOf(const QString& statement) {
        // Uses its own query on the shared connection, so DBQuery1 and DBQuery2 keep whatever
        // state the test gave them.
        TQuery q(DBConnection);
        q.SetSQL(QStringLiteral("explain query plan ") + statement);
        q.Open();
        QStringList details;
        for (; !q.Eof(); q.Next())
            details << q.FieldAsString(QStringLiteral("detail"));
        return details;
    }

    // SetUp asserts the connection succeeds, so the default-constructed folder must already hold a
    // usable database file.
    TempProgramFolder folder;
    // Collects what the routines report; tests check it stays empty or holds exactly the expected
    // message.
    MessageRecorder messages;
};

} // namespace

TEST(DatabaseFile, ToolCreatesTheDatabaseOnceAndNeverTouchesItAgain) {
    ASSERT_TRUE(QFileInfo::exists(kMkdb))
        << "build the cuelark-mkdb target first: " << kMkdb.toStdString();
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("DB.sqlite"));

    // The first run must build the file from the script because the target does not exist yet.
    const ToolRun first = runMkdb({QStringLiteral("--if-missing"), kScript, db});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(db));
    // An exact one-entry list shows that any temporary or journal files used while building are
    // gone.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("DB.sqlite")})
        << "no building leftovers beside the database";

    // The user's data from now on.
    {
        // The inner block ends this connection and its query before the second run, so the tool
        // meets the file at rest.
        TDBConnection c;
        c.Open(db);
        TQuery q(&c);
        q.SetSQL(QStringLiteral("insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,"
                                "UniversalSwitchID) values(1,1,0,0)"));
        q.ExecSQL();
    }
    // An old time stamp shows whether the second run so much as touched the file.
    QFile(db).setFileTime(QDateTime::fromSecsSinceEpoch(1000000000),
                          QFileDevice::FileModificationTime);
    // The hash and time stamp are taken after the back-dating, so any write by the second run
    // changes at least one of them.
    const QByteArray before = fileHash(db);
    const QDateTime mtime = QFileInfo(db).lastModified();

    // Same arguments as the first run; the file now exists, so the tool must report it and exit 0
    // without writing.
    const ToolRun second = runMkdb({QStringLiteral("--if-missing"), kScript, db});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("left untouched"))) << second.out.toStdString();
    EXPECT_EQ(fileHash(db), before);
    EXPECT_EQ(QFileInfo(db).lastModified(), mtime);

    // One row in Show means the row inserted above, the user's data, outlived the second run.
    TDBConnection c;
    c.Open(db);
    TQuery q(&c);
    q.SetSQL(QStringLiteral("select * from Show"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1) << "the show survived the second run";
}

TEST(DatabaseFile, ToolFailsClearlyAndLeavesNothingBehind) {
    ASSERT_TRUE(QFileInfo::exists(kMkdb)) << kMkdb.toStdString();
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.sql"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The second statement misspells "table", so the first statement has already run when the
        // script fails; a half-built database must not remain.
        f.write("create table A (x integer);\ncreate tabel B (y integer);\n");
    }
    const QString db = dir.filePath(QStringLiteral("DB.sqlite"));
    // Cases: a broken script, a missing script, a target in a folder that does not exist, a run
    // without --if-missing, and no arguments at all.
    const struct {
        QStringList args;
        int minExit;
    } cases[] = {
        {{QStringLiteral("--if-missing"), bad, db}, 1},
        {{QStringLiteral("--if-missing"), dir.filePath(QStringLiteral("none.sql")), db}, 1},
        {{QStringLiteral("--if-missing"), kScript, dir.filePath(QStringLiteral("no/DB.sqlite"))},
         1},
        {{kScript, db}, 1},
        {{}, 1},
    };
    for (const auto& c : cases) {
        const ToolRun r = runMkdb(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // A crash or timeout yields -1 and fails here, so only a deliberate nonzero exit passes.
        EXPECT_GE(r.exitCode, c.minExit);
        EXPECT_FALSE(r.err.trimmed().isEmpty()) << "a failure says why";
        // After each case only the script remains: no database, no partial file, no created
        // subfolder.
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("bad.sql")});
    }
}

TEST(DatabaseFile, CreatingRefusesAnExistingFile) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("DB.sqlite"));
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // Creating must throw for a file that already exists, whatever it holds.
    EXPECT_THROW(CreateDatabaseFromScript(kScript, db), EDatabaseError);
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The existing bytes survive unchanged, and no new file appears beside them.
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("DB.sqlite")});
}

TEST(DatabaseFile, OpeningNeverCreatesAFile) {
    // Passing false gives a program folder without a database file, as the next line asserts.
    TempProgramFolder folder(false);
    MessageRecorder messages;
    ASSERT_FALSE(QFileInfo::exists(folder.dbPath()));

    {
        TDBConnection c;
        // Opening a missing path throws and leaves the connection closed instead of creating an
        // empty database.
        EXPECT_THROW(c.Open(folder.dbPath()), EDatabaseError);
        EXPECT_FALSE(c.Connected());
    }
    // The program-level connect turns that failure into a false return and exactly one error
    // message rather than an exception.
    EXPECT_FALSE(pblConnectDB(folder.dbPath()));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].kind, MsgKind::Error);
    EXPECT_FALSE(messages.messages[0].text.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.dbPath()));
    // Only System.ini is in the Database folder, so the failed attempts created nothing there.
    EXPECT_EQ(folderEntries(folder.file(QStringLiteral("Database"))),
              QStringList{QStringLiteral("System.ini")});

    // The program starts anyway: later statements fail in their routines
    // instead of crashing, and still create nothing.
    ASSERT_NE(DBQuery1, nullptr);
    // Cleared so that only the two calls below are counted.
    messages.clear();
    // Both routines fail without a connection; only pblIsExistData records a message, whose text
    // ends with its name in parentheses, so exactly one message is expected.
    EXPECT_FALSE(pblExecSQL(DBQuery1, QStringLiteral("delete from Show")));
    EXPECT_FALSE(pblIsExistData(DBQuery2, QStringLiteral("select * from Show")));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.endsWith(QStringLiteral("(pblIsExistData)")));
    EXPECT_FALSE(QFileInfo::exists(folder.dbPath()));
    // This test has no fixture, so it disconnects the globals itself.
    pblDisconnectDB();
}

TEST(DatabaseFile, AFileThatIsNoDatabaseIsRefused) {
    TempProgramFolder folder(false);
    MessageRecorder messages;
    // 4096 bytes of 'x' lack the SQLite header, so the file exists but cannot be opened as a
    // database.
    folder.writeFile(QStringLiteral("Database/DB.sqlite"), QByteArray(4096, 'x'));
    EXPECT_FALSE(pblConnectDB(folder.dbPath()));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].kind, MsgKind::Error);
    // The box names the file.
    EXPECT_EQ(messages.messages[0].text,
              "The database " + folder.dbPath() + " cannot be used:\nfile is not a database");
    // The globals are reset even though the connect failed, keeping the next test's state clean.
    pblDisconnectDB();
}

// A single missing column or table makes its select fail; the lowercase table name and uppercase
// column list check that lookups ignore case.
TEST_F(Connected, SchemaHasEveryTableAndColumnAndCompareNamesWithoutCase) {
    const struct {
        const char* table;
        const char* columns;
    } tables[] = {
        {"Show", "ShowID,SequenceNo,ActivedUniversalSwitch,UniversalSwitchID"},
        {"TimePoint", "ShowID,TimePointID,SecondOfTimePoint,Remark"},
        {"CommandsForShow", "ShowID,TimePointID,CommandID,SequenceNo,SubnetID,DeviceID,"
                            "CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS,"
                            "Remark"},
        {"CommandsForPlay", "CommandID,SequenceNo,SubnetID,DeviceID,CommandTypeID,FirstParameter,"
                            "SecondParameter,ThirdParameter,DelayMS,Remark"},
        {"CommandsForPause", "CommandID,SequenceNo,SubNetID,DeviceID,CommandTypeID,FirstParameter,"
                             "SecondParameter,ThirdParameter,DelayMS,Remark"},
        {"commandsforstop", "COMMANDID,SEQUENCENO,SUBNETID,DEVICEID,COMMANDTYPEID,FIRSTPARAMETER,"
                            "SECONDPARAMETER,THIRDPARAMETER,DELAYMS,REMARK"},
        {"Define_Security_Alarm_Type", "ID,Note,Value"},
        {"Define_Security_Mode", "ID,Note"},
        {"Define_Command_Type", "ID"},
        {"Define_Universal_Switch_Status", "ID,Note"},
        {"Define_Curtain_Status", "ID,Note"},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        EXPECT_TRUE(pblExecSQL(DBQuery1, QStringLiteral("select ") + QLatin1String(t.columns) +
                                             QStringLiteral(" from ") + QLatin1String(t.table)));
    }
    // No routine reported anything, so every select ran.
    EXPECT_TRUE(messages.messages.empty());
}

// The steps run in order and each relies on the rows left by earlier ones; ok tells whether the
// key rules must accept or reject the step.
TEST_F(Connected, KeysFollowTheKeyRules) {
    const struct {
        const char* sql;
        bool ok;
    } steps[] = {
        {"insert into Show(ShowID,SequenceNo) values(1,1)", true},
        {"insert into show(ShowID,SequenceNo) values(1,2)", false},
        {"insert into Show(ShowID,SequenceNo) values(2,1)", true}, // SequenceNo is not unique
        {"insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,1,75)", true},
        {"insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,1,80)", false},
        {"insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(2,1,75)", true},
        {"insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo) values(1,1,1,1)",
         true},
        {"insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo) values(1,1,1,2)",
         false},
        // Commands of different time points may share IDs.
        {"insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo) values(2,1,1,1)",
         true},
        {"insert into CommandsForPlay(CommandID,SequenceNo) values(1,1)", true},
        {"insert into CommandsForPlay(CommandID,SequenceNo) values(1,2)", false},
        {"insert into CommandsForPause(CommandID,SequenceNo) values(1,1)", true},
        {"insert into CommandsForStop(CommandID,SequenceNo) values(1,1)", true},
        // Text never lands in an integer column.
        {"insert into CommandsForStop(CommandID,SequenceNo,DelayMS) values(2,1,'soon')", false},
        {"update CommandsForStop set SubNetID=7 where CommandID=1", true},
    };
    // Each step's SQL labels any failure, so the step that broke the rules is named.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.sql);
        EXPECT_EQ(pblExecSQL(DBQuery1, QLatin1String(s.sql)), s.ok);
    }
    // Only CommandID 1 exists in CommandsForStop because the 'soon' insert was rejected; the
    // update set its SubNetID to 7, read back under an all-caps name.
    EXPECT_EQ(GetSearchResultFrmDB(DBQuery1, QStringLiteral("select SubnetID from CommandsForStop"),
                                   QStringLiteral("SUBNETID"), QString()),
              QStringLiteral("7"));
}

// Counts come back as text; min(count(*),1) is 1 for any non-empty table, for example 3 rows give
// 1, without fixing how many rows are shipped.
TEST_F(Connected, LookupTablesComeFilledAndThereAreNoShows) {
    const struct {
        const char* sql;
        const char* expected;
    } checks[] = {
        {"select count(*) as N from Show", "0"},
        {"select count(*) as N from TimePoint", "0"},
        {"select count(*) as N from CommandsForShow", "0"},
        {"select count(*) as N from Define_Command_Type where ID between 0 and 12", "13"},
        {"select count(*) as N from Define_Command_Type", "13"},
        {"select count(*) as N from Define_Universal_Switch_Status where ID in (0,255)", "2"},
        {"select count(*) as N from Define_Curtain_Status where ID=0", "1"},
        {"select min(count(*),1) as N from Define_Security_Mode", "1"},
        {"select count(*) as N from Define_Security_Alarm_Type where Value is null or Note is null",
         "0"},
        {"select min(count(*),1) as N from Define_Security_Alarm_Type", "1"},
    };
    // Equal counts for IDs 0 to 12 and for the whole table mean exactly those 13 IDs exist and
    // none other.
    for (const auto& c : checks) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(GetSearchResultFrmDB(DBQuery1, QLatin1String(c.sql), QStringLiteral("N"), {}),
                  QLatin1String(c.expected));
    }
}

// Each list statement must use an index and must not show TEMP B-TREE, which SQLite prints when it
// sorts or groups the rows itself.
TEST_F(Connected, IndexesServeTheListStatements) {
    const char* statements[] = {
        "select * from Show order by SequenceNo",
        "select * from TimePoint where ShowID=1 order by SecondOfTimePoint",
        "select * from TimePoint where SecondOfTimePoint=75 and ShowID=1",
        "select * from CommandsForShow where ShowID=1 and TimePointID=2 order by SequenceNo",
        "select * from CommandsForPlay order by SequenceNo",
        "select * from CommandsForPause order by SequenceNo",
        "select * from CommandsForStop order by SequenceNo",
    };
    for (const char* s : statements) {
        // Joined into one line so the trace shows the whole plan next to its statement.
        const QString plan = planOf(QLatin1String(s)).join(QStringLiteral(" | "));
        SCOPED_TRACE(std::string(s) + " -> " + plan.toStdString());
        EXPECT_TRUE(plan.contains(QStringLiteral("INDEX")));
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << "sorted without an index";
    }
}

TEST_F(Connected, ConnectionIsDurable) {
    EXPECT_EQ(GetSearchResultFrmDB(DBQuery1, QStringLiteral("pragma synchronous"),
                                   QStringLiteral("synchronous"), {}),
              QStringLiteral("2"))
        << "FULL";
    const QString journal = GetSearchResultFrmDB(DBQuery1, QStringLiteral("pragma journal_mode"),
                                                 QStringLiteral("journal_mode"), {});
    // Either journal mode is accepted; the test only rules out the less durable ones.
    EXPECT_TRUE(journal == QStringLiteral("delete") || journal == QStringLiteral("wal"))
        << journal.toStdString();
}

TEST_F(Connected, QueryReadsFieldsByNameWithoutCaseAndNullAsEmpty) {
    // DelayMS and Remark are left out of the insert, so they stay null for the reads below.
    ASSERT_TRUE(pblExecSQL(DBQuery1, QStringLiteral("insert into CommandsForPlay(CommandID,"
                                                    "SequenceNo,SubnetID,DeviceID,CommandTypeID,"
                                                    "FirstParameter,SecondParameter,ThirdParameter)"
                                                    " values(4,2,1,20,3,0,0,0)")));
    TQuery& q = *DBQuery1;
    // Closed first so the new statement starts from an inactive query whatever pblExecSQL left
    // open.
    q.Close();
    q.SetSQL(QStringLiteral("select * from CommandsForPlay"));
    q.Open();
    ASSERT_TRUE(q.Active());
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_FALSE(q.Eof());
    // Field names are written in different cases from the schema and must still match.
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("commandid")), 4);
    EXPECT_EQ(q.FieldAsString(QStringLiteral("SubNetID")), QStringLiteral("1"));
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("DEVICEID")), 20);
    // A null field reports as null yet reads as 0 through FieldAsInteger and as an empty string
    // through FieldAsString.
    EXPECT_TRUE(q.FieldIsNull(QStringLiteral("DelayMS")));
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("DelayMS")), 0);
    EXPECT_EQ(q.FieldAsString(QStringLiteral("Remark")), QString());
    EXPECT_THROW(q.FieldAsString(QStringLiteral("NoSuchColumn")), EDatabaseError);
    q.Next();
    EXPECT_TRUE(q.Eof());
    // Once Eof is reached, reading any field throws instead of returning stale values.
    EXPECT_THROW(q.FieldAsString(QStringLiteral("CommandID")), EDatabaseError);
    q.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.RecordCount(), 0);

    // A failing Open must throw with the unknown table's name in the message and leave the query
    // inactive.
    q.SetSQL(QStringLiteral("select * from NoSuchTable"));
    try {
        q.Open();
        FAIL() << "a bad statement throws";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("NoSuchTable")))
            << e.what();
    }
    EXPECT_FALSE(q.Active());
}

TEST_F(Connected, OneQueryCanBeWalkedWhileAnotherWrites) {
    // IDs 1, 2, 3 get SequenceNo 3, 2, 1, so ordering by SequenceNo visits them as 3, 2, 1.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(pblExecSQL(DBQuery1, QStringLiteral("insert into Show(ShowID,SequenceNo) "
                                                        "values(%1,%2)")
                                             .arg(i)
                                             .arg(4 - i)));
    TQuery& walk = *DBQuery2;
    walk.Close();
    walk.SetSQL(QStringLiteral("select * from Show order by SequenceNo"));
    walk.Open();
    QStringList order;
    // Each visited row is deleted through DBQuery1 while DBQuery2 still walks the result, and the
    // walk must still see every row in order.
    for (; !walk.Eof(); walk.Next()) {
        const QString id = walk.FieldAsString(QStringLiteral("ShowID"));
        order << id;
        EXPECT_TRUE(pblExecSQL(DBQuery1, QStringLiteral("delete from Show where ShowID=") + id));
    }
    walk.Close();
    EXPECT_EQ(order, (QStringList{"3", "2", "1"}));
    // Every row was deleted during the walk, so Show ends empty.
    EXPECT_FALSE(pblIsExistData(DBQuery1, QStringLiteral("select * from Show")));
}

TEST_F(Connected, TransactionsCommitForGoodAndRollBackCompletely) {
    DBConnection->BeginTrans();
    EXPECT_TRUE(pblExecSQL(DBQuery1, QStringLiteral("insert into CommandsForPlay(CommandID,"
                                                    "SequenceNo) values(1,1)")));
    // This insert repeats CommandID 1 and fails, but the transaction stays open for the rollback.
    EXPECT_FALSE(pblExecSQL(DBQuery1, QStringLiteral("insert into CommandsForPlay(CommandID,"
                                                     "SequenceNo) values(1,2)")));
    DBConnection->RollbackTrans();
    // The rollback removes the successful first insert too, so nothing remains.
    EXPECT_FALSE(pblIsExistData(DBQuery1, QStringLiteral("select * from CommandsForPlay")));

    DBConnection->BeginTrans();
    EXPECT_TRUE(pblExecSQL(DBQuery1, QStringLiteral("insert into CommandsForPlay(CommandID,"
                                                    "SequenceNo) values(1,1)")));
    EXPECT_TRUE(pblExecSQL(DBQuery1, QStringLiteral("insert into CommandsForPlay(CommandID,"
                                                    "SequenceNo) values(2,2)")));
    DBConnection->CommitTrans();
    // Disconnecting and reconnecting makes the count read through a new connection, not one that
    // may still see its own uncommitted work.
    pblDisconnectDB();

    // A fresh connection sees what was committed.
    ASSERT_TRUE(pblConnectDB(folder.dbPath()));
    EXPECT_EQ(GetSearchResultFrmDB(DBQuery1,
                                   QStringLiteral("select count(*) as N from CommandsForPlay"),
                                   QStringLiteral("N"), {}),
              QStringLiteral("2"));
}

TEST_F(Connected, IntegersReadFromLooselyTypedValuesOnlyWhenWhole) {
    // A column with no declared type keeps each value as given: real, text with spaces, empty
    // text, fraction, word, and a huge real.
    ASSERT_TRUE(pblExecSQL(DBQuery1, QStringLiteral("create table Loose(Value)")));
    ASSERT_TRUE(pblExecSQL(DBQuery1, QStringLiteral("insert into Loose values(2.0),(' 17 '),(''),"
                                                    "(2.5),('x'),(1e300)")));
    const struct {
        bool ok;
        qint64 value;
    } rows[] = {{true, 2}, {true, 17}, {true, 0}, {false, 0}, {false, 0}, {false, 0}};
    TQuery& q = *DBQuery1;
    q.Close();
    // Ordering by rowid keeps rows in insert order, matching the rows table entry by entry.
    q.SetSQL(QStringLiteral("select Value from Loose order by rowid"));
    q.Open();
    for (const auto& r : rows) {
        ASSERT_FALSE(q.Eof());
        // Each check is labelled with the value as text, so a failing row names itself.
        SCOPED_TRACE(q.FieldAsString(QStringLiteral("Value")).toStdString());
        if (r.ok)
            EXPECT_EQ(q.FieldAsInteger(QStringLiteral("Value")), r.value);
        else
            EXPECT_THROW(q.FieldAsInteger(QStringLiteral("Value")), EDatabaseError);
        q.Next();
    }
    q.Close();
}
