#pragma once
// Copies of the database and its settings files, taken at each start once the
// database has opened and checked sound, and the way back to one of them.
//
// A copy is a folder Backup/<yyyy-MM-dd_HH-mm-ss>/ beside the database, with
// DB.sqlite, Show.ini and System.ini in it. A copy identical to the newest
// one is not kept again, so a program that restarts over and over never
// pushes the older good copies out.
#include <QDateTime>
#include <QString>
#include <QStringList>

class TDBConnection;

constexpr int KeptBackups = 7;

// The first problem PRAGMA quick_check finds in the open database; empty when
// it finds none. Throws EDatabaseError when the check cannot run.
QString DatabaseProblem(TDBConnection& connection);

// The same for a database file, opened read-only on a connection of its own;
// a file that cannot be opened reports why.
QString DatabaseFileProblem(const QString& path);

// Copies the open database (SQLite's online backup, so a copy taken while
// another connection writes is consistent) and the INI files named in
// iniFiles into a new copy taken at `taken`, then removes all but the newest
// `keep` copies. Returns the copy's folder, or the newest copy's when nothing
// changed since. Throws EDatabaseError.
QString BackUpDatabase(TDBConnection& connection, const QString& dbPath,
                       const QStringList& iniFiles, const QDateTime& taken, int keep = KeptBackups);

// The copies of the database at dbPath, newest first (their folders).
QStringList DatabaseBackups(const QString& dbPath);
// The database file of the newest copy that passes the check; empty if none.
QString NewestGoodBackup(const QString& dbPath);
// When the copy that holds backupFile was taken (from its folder's name).
QDateTime BackupTakenAt(const QString& backupFile);

// Puts the database file backupFile (or a copy's folder) in place of dbPath.
// A file at dbPath, and its journal, are kept beside it as
// <name>.damaged-<yyyy-MM-dd_HH-mm-ss>[-journal]. Returns the kept file's
// path (empty when there was none). Throws EDatabaseError; the database is
// then left as it was.
QString RestoreDatabase(const QString& backupFile, const QString& dbPath, const QDateTime& now);
