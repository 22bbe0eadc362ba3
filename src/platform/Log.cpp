/*
 * Sends every Qt message to standard error and to a log file in a chosen folder, rotating the file
 * by size. StartLog sets the folder and limits and installs Handler; each message is formatted by
 * FormatLogLine, written to standard error and then appended under the lock by WriteToFile, which
 * opens the file when needed and rotates it before a line would pass maxBytes. StopLog closes the
 * file and clears the folder, so later messages still reach standard error but no file.
 */
#include "platform/Log.h"

#include "platform/ProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <mutex>

// QtInfoMsg as the default level leaves debug messages of these categories off unless enabled.
Q_LOGGING_CATEGORY(lcShow, "cuelark.show", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBus, "cuelark.bus", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlayer, "cuelark.player", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "cuelark.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "cuelark.settings", QtInfoMsg)

namespace {
// Lines come from every thread (the player's worker, the receive loop), so
// the file and its rotation are behind one lock.
struct LogFile {
    std::mutex lock;
    QString folder;
    TLogFileLimits limits;
    QFile file;
    bool failed = false; // said once on standard error, then quiet
};

LogFile& logFile() {
    static LogFile* f = new LogFile; // lives past static destruction: late lines still log
    return *f;
}

QString FileName(const QString& folder, int index) {
    const QString base = folder + QStringLiteral("/cuelark.log");
    return index == 0 ? base : base + QLatin1Char('.') + QString::number(index);
}

// cuelark.log.(n-2) -> .(n-1), ..., cuelark.log -> .1; the oldest goes.
void Rotate(LogFile& f) {
    f.file.close();
    QFile::remove(FileName(f.folder, f.limits.keptFiles - 1));
    for (int i = f.limits.keptFiles - 2; i >= 0; --i)
        QFile::rename(FileName(f.folder, i), FileName(f.folder, i + 1));
}

bool OpenFile(LogFile& f) {
    if (f.file.isOpen())
        return true;
    // Once an open has failed, no further attempt is made until StartLog resets the flag.
    if (f.failed)
        return false;
    QDir().mkpath(f.folder);
    f.file.setFileName(FileName(f.folder, 0));
    if (!f.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        f.failed = true;
        std::fprintf(stderr, "Cannot write the log file %s: %s\n",
                     qPrintable(f.file.fileName()), qPrintable(f.file.errorString()));
        return false;
    }
    return true;
}

void WriteToFile(const QByteArray& line) {
    LogFile& f = logFile();
    std::lock_guard<std::mutex> hold(f.lock);
    if (f.folder.isEmpty() || !OpenFile(f))
        return;
    // Rotates only a non-empty file, so a single line larger than maxBytes is still written into a
    // fresh file.
    if (f.file.size() > 0 && f.file.size() + line.size() > f.limits.maxBytes) {
        Rotate(f);
        if (!OpenFile(f))
            return;
    }
    f.file.write(line);
    // Each line reaches the file at once: a crash must not take the last
    // lines with it, and they are few (none a datagram unless asked for).
    f.file.flush();
}

const char* LevelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray line =
        (FormatLogLine(type, context.category, message) + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    WriteToFile(line);
    // A fatal message ends the program, after its line is on standard error and in the file.
    if (type == QtFatalMsg)
        std::abort();
}
} // namespace

QString FormatLogLine(QtMsgType type, const char* category, const QString& message) {
    return QStringLiteral("%1 %2 %3: %4")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
             QString::fromLatin1(category && *category ? category : "default"),
             QString::fromLatin1(LevelName(type)), message);
}

QString DefaultLogFolder() {
    return ProgramFolder() + QStringLiteral("Log");
}

void StartLog(const QString& folder, const TLogFileLimits& limits) {
    {
        LogFile& f = logFile();
        std::lock_guard<std::mutex> hold(f.lock);
        f.file.close();
        f.folder = folder;
        f.limits = limits;
        // At least the current file is kept, so Rotate never works with fewer than one file.
        if (f.limits.keptFiles < 1)
            f.limits.keptFiles = 1;
        // Lets a new folder be tried even if the last one could not be written.
        f.failed = false;
    }
    qInstallMessageHandler(Handler);
}

void StopLog() {
    LogFile& f = logFile();
    std::lock_guard<std::mutex> hold(f.lock);
    f.file.close();
    f.folder.clear();
}
