/*
 * Takes, lists, checks and restores copies of a SQLite database and its settings files, using the
 * SQLite C API on the handle behind the open connection. BackUpDatabase builds each copy in a
 * .partial folder, flushes it, and renames it to a time-stamped folder only when it is complete.
 * DatabaseBackups lists those folders newest first by name, and NewestGoodBackup and the pruning
 * rely on that order. RestoreDatabase copies a checked file in under a temporary name, moves the
 * current file and its journal aside, then renames the copy into place; failures throw
 * EDatabaseError.
 */
#include "store/Backup.h"

#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {
// Folder stamp: the lexical order of these names is their time order, which DatabaseBackups relies
// on.
const QString StampFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
const QString BackupDbName = QStringLiteral("DB.sqlite");

[[noreturn]] void fail(const QString& text) {
    throw EDatabaseError(text.toStdString());
}

// Reaches the native sqlite3 handle of the connection; the type-name check guards the cast out of
// the driver's QVariant.
sqlite3* handleOf(TDBConnection& connection) {
    const QVariant handle = connection.Database().driver()->handle();
    if (!connection.Connected() || !handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        fail(QStringLiteral("Database is not open"));
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString errorOf(sqlite3* db) {
    // A null handle gets a fixed text instead of a call into SQLite.
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

// Returns the first row of the check, which reads 'ok' when nothing is wrong, or the engine's
// message when the check cannot be prepared or stepped; an empty result means the database is
// sound.
QString quickCheck(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return errorOf(db);
    }
    QString problem;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const QString first =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        if (first != QLatin1String("ok"))
            problem = first;
    } else {
        problem = errorOf(db);
    }
    sqlite3_finalize(stmt);
    return problem;
}

QString backupRoot(const QString& dbPath) {
    return QFileInfo(dbPath).absolutePath() + QStringLiteral("/Backup");
}

bool fsyncPath(const QString& path, bool directory) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    // An unreadable file reads as empty, so two unreadable files compare equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether two copies hold the same files with the same bytes.
bool sameCopy(const QString& a, const QString& b) {
    // Both name lists are sorted, so they compare equal only when the same file names are present
    // in both; each pair of files is then read whole and compared byte for byte.
    const QStringList names = QDir(a).entryList(QDir::Files, QDir::Name);
    if (names != QDir(b).entryList(QDir::Files, QDir::Name))
        return false;
    return std::all_of(names.begin(), names.end(), [&](const QString& n) {
        return contentOf(a + '/' + n) == contentOf(b + '/' + n);
    });
}

// Copies a file to a new name and flushes it, so a copy that claims to be
// complete is on the disk.
void copyFlushed(const QString& from, const QString& to) {
    // QFile::copy does not overwrite, so an earlier file under the target name is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        fail(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
    if (!fsyncPath(to, false))
        fail(QStringLiteral("Cannot flush %1 to disk").arg(to));
}

void moveAside(const QString& from, const QString& to) {
    // rename replaces an existing target and works only within one file system.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("Cannot move %1 to %2: %3")
                 .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
}
} // namespace

QString DatabaseProblem(TDBConnection& connection) {
    sqlite3* db = handleOf(connection);
    return quickCheck(db);
}

QString DatabaseFileProblem(const QString& path) {
    if (!QFileInfo(path).isFile())
        return QStringLiteral("Database file not found: %1").arg(path);
    sqlite3* db = nullptr;
    QString problem;
    // Opened read-only, so a check never creates or changes the file.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        problem = errorOf(db);
    else
        problem = quickCheck(db);
    // Closed whatever happened, including a failed open.
    sqlite3_close(db);
    return problem;
}

QString BackUpDatabase(TDBConnection& connection, const QString& dbPath,
                       const QStringList& iniFiles, const QDateTime& taken, int keep) {
    sqlite3* source = handleOf(connection);
    const QString root = backupRoot(dbPath);
    if (!QDir().mkpath(root))
        fail(QStringLiteral("Cannot make the folder %1").arg(root));
    const QString stamp = taken.toString(StampFormat);
    // Made under a name no listing takes for a copy, and named for its time
    // only once complete: a copy cut short by a crash is never restored.
    const QString partial = root + '/' + stamp + QStringLiteral(".partial");
    // A .partial folder left for the same second by a run that was cut short is cleared before
    // use.
    QDir(partial).removeRecursively();
    if (!QDir().mkpath(partial))
        fail(QStringLiteral("Cannot make the folder %1").arg(partial));
    // Removes the partial folder on every exit, a throw included, until the rename below marks it
    // kept.
    struct RemoveUnlessKept {
        QString path;
        bool keep = false;
        ~RemoveUnlessKept() {
            if (!keep)
                QDir(path).removeRecursively();
        }
    } cleanup{partial};

    const QString copyDb = partial + '/' + BackupDbName;
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(copyDb).constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        if (backup) {
            // All pages in one step: the source stays read-locked for the
            // whole copy, so a writer elsewhere waits (or we do) rather than
            // changing pages half-way.
            rc = sqlite3_backup_step(backup, -1);
            // A writer elsewhere holds the file for a moment: the step is
            // tried again (no busy handler covers the source), for up to 5 s.
            for (int waited = 0;
                 (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < 5000; waited += 20) {
                // With 20 ms per wait, at most 250 retries.
                sqlite3_sleep(20);
                rc = sqlite3_backup_step(backup, -1);
            }
            // finish runs whenever init succeeded. Its result is not used; rc from the last step
            // decides.
            sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        } else {
            rc = sqlite3_errcode(target);
        }
    }
    // The message is read before the handle is closed.
    const QString why = rc == SQLITE_OK ? QString() : errorOf(target);
    sqlite3_close(target);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("Cannot back up %1: %2").arg(dbPath, why));
    if (!fsyncPath(copyDb, false))
        fail(QStringLiteral("Cannot flush %1 to disk").arg(copyDb));
    // Settings files that do not exist are skipped rather than failing the copy.
    for (const QString& ini : iniFiles)
        if (QFileInfo(ini).isFile())
            copyFlushed(ini, partial + '/' + QFileInfo(ini).fileName());

    const QStringList copies = DatabaseBackups(dbPath);
    // An unchanged copy is not kept: the newest existing folder is returned, and the guard deletes
    // the new one.
    if (!copies.isEmpty() && sameCopy(copies.first(), partial))
        return copies.first();
    QString name = root + '/' + stamp;
    // A second copy within the same second becomes stamp-2, then stamp-3 and so on.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = root + '/' + stamp + '-' + QString::number(n);
    moveAside(partial, name);
    cleanup.keep = true;
    fsyncPath(root, true);
    const QStringList all = DatabaseBackups(dbPath);
    // At least one copy is always kept. With keep 7 and 9 copies, indexes 7 and 8, the two oldest,
    // are removed.
    for (qsizetype i = std::max(keep, 1); i < all.size(); ++i)
        QDir(all[i]).removeRecursively();
    return name;
}

QStringList DatabaseBackups(const QString& dbPath) {
    const QString root = backupRoot(dbPath);
    // The .partial test is needed because such a folder also begins with a valid stamp. Names come
    // in ascending order and are prepended, so the result runs newest first; stamp-2 sorts after
    // stamp and therefore comes before it.
    QStringList out;
    // The stamp sorts by time; a copy of the same second gets "-2" after it.
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (!name.endsWith(QLatin1String(".partial")) &&
            QDateTime::fromString(name.left(StampFormat.size()), StampFormat).isValid())
            out.prepend(root + '/' + name);
    return out;
}

QString NewestGoodBackup(const QString& dbPath) {
    // Walks the copies newest first, checking each copy's database file read-only.
    for (const QString& copy : DatabaseBackups(dbPath)) {
        const QString file = copy + '/' + BackupDbName;
        if (DatabaseFileProblem(file).isEmpty())
            return file;
    }
    return {};
}

QDateTime BackupTakenAt(const QString& backupFile) {
    const QFileInfo info(backupFile);
    // Accepts either a copy's folder or a file inside one.
    const QString folder = info.isDir() ? info.fileName() : info.dir().dirName();
    return QDateTime::fromString(folder.left(StampFormat.size()), StampFormat);
}

QString RestoreDatabase(const QString& backupFile, const QString& dbPath, const QDateTime& now) {
    const QString source =
        QFileInfo(backupFile).isDir() ? backupFile + '/' + BackupDbName : backupFile;
    const QString problem = DatabaseFileProblem(source);
    if (!problem.isEmpty())
        fail(QStringLiteral("%1 cannot be restored: %2").arg(source, problem));
    // The copy goes in under another name first, complete and on the disk,
    // so that a failure never leaves the database half-written.
    const QString incoming = dbPath + QStringLiteral(".restoring");
    copyFlushed(source, incoming);
    struct RemoveUnlessMoved {
        QString path;
        // After a successful move nothing is left under the incoming name, so the removal only
        // clears a copy that was not moved.
        ~RemoveUnlessMoved() { QFile::remove(path); }
    } cleanup{incoming};

    QString kept;
    // The current file keeps its name, with .damaged- and the restore time appended.
    const QString aside = dbPath + QStringLiteral(".damaged-") + now.toString(StampFormat);
    if (QFileInfo::exists(dbPath)) {
        moveAside(dbPath, aside);
        kept = aside;
    }
    // A journal left beside the damaged file would be played back into the
    // restored one.
    const QString journal = dbPath + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        moveAside(journal, aside + QStringLiteral("-journal"));
    try {
        moveAside(incoming, dbPath);
    } catch (const EDatabaseError&) {
        // The set-aside file is renamed back, so the database is where it was before the call.
        if (!kept.isEmpty())
            ::rename(QFile::encodeName(kept).constData(), QFile::encodeName(dbPath).constData());
        throw;
    }
    // Flushes the folder so that the renames themselves reach the disk.
    fsyncPath(QFileInfo(dbPath).absolutePath(), true);
    return kept;
}
