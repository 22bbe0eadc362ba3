#pragma once
// The database at start-up: opened, checked, copied to the backups; when it
// is missing or damaged, the newest good backup is offered in its place.
#include <QString>
#include <QStringList>

// Nobody may be there to answer the restore question (an unattended site):
// after this long the box takes its default, Yes, by itself; well inside the
// 60 s a service manager gives the program to start (cuelark.service).
constexpr int RestoreQuestionTimeoutMs = 30 * 1000;

// Opens the database at dbPath for the program. Returns an empty text when it
// is open and sound, else why it cannot be used (a box naming the file has
// said so).
QString OpenDatabaseAtStartUp(const QString& dbPath);

// The settings files copied with each backup.
QStringList BackedUpIniFiles(const QString& dbPath);

// `cuelark --restore FILE`: puts the backup FILE (a copy's folder or its
// DB.sqlite) in place of the database at dbPath, unless the program runs.
// Prints what it did; returns the exit code.
int RestoreFromShell(const QString& file, const QString& dbPath);
