// The log: lines of time, category, level and message in Log/cuelark.log,
// files kept under their size with the oldest dropped, and debug lines off
// until the logging rules turn them on.
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// TearDown stops the log and clears the filter rules, so a debug rule turned on in one test is
// gone before the next.
class Log : public ::testing::Test {
  protected:
    void TearDown() override {
        StopLog();
        QLoggingCategory::setFilterRules(QString());
    }
    // An absent file reads as "<missing>", which no expectation matches, so it fails visibly
    // instead of looking like an empty log.
    QByteArray read(const QString& name = QStringLiteral("cuelark.log")) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
};

// Each line starts with a date and a time to the millisecond, followed by the category, the level
// and the formatted message.
TEST_F(Log, LinesCarryTimeCategoryLevelAndMessage) {
    StartLog(dir.path());
    qCInfo(lcShow, "Started show %d (%s) by a click", 3, "Lobby");
    qCWarning(lcStore, "Cannot read the time points: %s", "database is locked");
    const QStringList lines = QString::fromUtf8(read()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << read().constData();
    const QRegularExpression time(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
    EXPECT_TRUE(time.match(lines[0]).hasMatch()) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].endsWith("cuelark.show info: Started show 3 (Lobby) by a click"));
    EXPECT_TRUE(lines[1].endsWith(
        "cuelark.store warning: Cannot read the time points: database is locked"));
}

// The Log folder does not exist yet. The second StartLog on the same folder appends rather than
// truncating.
TEST_F(Log, MakesItsFolderAndAppendsToAnEarlierRun) {
    const QString folder = dir.filePath("Log");
    StartLog(folder);
    qCInfo(lcShow, "first run");
    StartLog(folder);
    qCInfo(lcShow, "second run");
    const QByteArray text = read("Log/cuelark.log");
    EXPECT_TRUE(text.contains("first run") && text.contains("second run")) << text.constData();
}

// The limits are 400 bytes and 3 files. Forty lines of well over 50 bytes cannot fit, so rotation
// must have dropped the oldest files, leaving only cuelark.log, .1 and .2.
TEST_F(Log, KeepsFilesUnderTheirSizeAndDropsTheOldest) {
    StartLog(dir.path(), TLogFileLimits{400, 3});
    for (int i = 0; i < 40; ++i)
        qCInfo(lcBus, "line %03d of the run, long enough to fill a file soon", i);
    QStringList names = QDir(dir.path()).entryList({"cuelark.log*"}, QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{"cuelark.log", "cuelark.log.1", "cuelark.log.2"}));
    for (const QString& name : names)
        EXPECT_LE(QFile(dir.filePath(name)).size(), 400) << qPrintable(name);
    // The newest line is in cuelark.log, the one before it in .1 or there;
    // nothing is out of order across the kept files.
    EXPECT_TRUE(read().contains("line 039"));
    // Joined oldest file first, so the line numbers must climb by one throughout.
    const QByteArray all = read("cuelark.log.2") + read("cuelark.log.1") + read();
    int last = -1;
    for (const QByteArray& line : all.split('\n')) {
        const int at = line.indexOf("line ");
        if (at < 0)
            continue;
        const int n = line.mid(at + 5, 3).toInt();
        EXPECT_EQ(n, last + 1 > 0 ? last + 1 : n);
        last = n;
    }
    EXPECT_EQ(last, 39);
}

// Debug lines are off by default, and the rule turns on only the bus category's debug lines.
TEST_F(Log, DebugLinesOnlyWhenTheRulesAskForThem) {
    StartLog(dir.path());
    qCDebug(lcBus, "datagram 1");
    QLoggingCategory::setFilterRules(QStringLiteral("cuelark.bus.debug=true"));
    qCDebug(lcBus, "datagram 2");
    qCDebug(lcShow, "not a bus line");
    const QByteArray text = read();
    EXPECT_FALSE(text.contains("datagram 1"));
    EXPECT_TRUE(text.contains("cuelark.bus debug: datagram 2")) << text.constData();
    EXPECT_FALSE(text.contains("not a bus line"));
}

TEST_F(Log, AFolderThatCannotBeWrittenStillLogsToStandardError) {
    QFile blocker(dir.filePath("Log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    StartLog(dir.filePath("Log"));
    // Capture starts after StartLog returns, so the complaint about the file is written when the
    // line is logged, and the line itself still reaches standard error.
    testing::internal::CaptureStderr();
    qCWarning(lcStore, "still said");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Cannot write the log file"), std::string::npos) << err;
    EXPECT_NE(err.find("cuelark.store warning: still said"), std::string::npos) << err;
}

} // namespace
