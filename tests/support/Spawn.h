#pragma once
// Runs another program to its end from a test. Started with posix_spawn
// rather than QProcess: after Qt starts a process, ThreadSanitizer no longer
// sees the starting thread take its locks, and every hand-over under a lock
// reads as a race from then on.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct SpawnResult {
    bool finished = false; // started and ended by itself within the time
    int exitCode = -1;     // when it finished normally
    QByteArray output;     // standard output and error together
    QString error;         // why it did not finish
};

// environment: "NAME=value" entries that replace or add to this process's.
SpawnResult RunToEnd(const QString& program, const QStringList& arguments,
                     const QStringList& environment = {}, int seconds = 60);
