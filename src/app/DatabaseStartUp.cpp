/*
 * Opens the database at start-up through TryOpen, which turns a failed check or an EDatabaseError
 * into text and closes the connection when the file cannot be used. On success a backup is taken
 * together with the two settings files beside the database, and a failed backup is only logged. On
 * failure the newest good backup is offered in a timed yes/no box; after a restore the file is
 * opened and checked again, and if the database still cannot be used an error box names it and the
 * same text is returned. RestoreFromShell restores from the command line, refusing while another
 * instance runs, and turns the outcome into exit code 0 or 1.
 */
#include "app/DatabaseStartUp.h"

#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/SingleInstance.h"
#include "store/Backup.h"
#include "store/Database.h"

#include <QDateTime>
#include <QFileInfo>
#include <cstdio>

namespace {
// Opens and checks the database; empty when it can be used, else why not.
QString TryOpen(const QString& dbPath) {
    try {
        ConnectDB(dbPath);
        const QString problem = DatabaseProblem(*DBConnection);
        if (problem.isEmpty())
            return {};
        // A failed check leaves no open connection, so a restore can replace the file.
        DBConnection->Close();
        return problem;
    } catch (const EDatabaseError& e) {
        // The connection is closed only when one exists.
        if (DBConnection)
            DBConnection->Close();
        return QString::fromUtf8(e.what());
    }
}

QString Stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Offers the newest good backup; true when it is in place and opens.
bool OfferRestore(const QString& dbPath, const QString& problem) {
    const QString backup = NewestGoodBackup(dbPath);
    if (backup.isEmpty()) {
        qCWarning(lcStore, "No good backup of %s to restore", qPrintable(dbPath));
        return false;
    }
    const QString question = DatabaseFailureText(dbPath, problem) +
                             QStringLiteral("\n\nRestore the newest backup, taken %1?\n"
                                            "The damaged file is kept beside it.")
                                 .arg(Stamp(BackupTakenAt(backup)));
    // Any answer other than Yes keeps the damaged database and skips the restore.
    if (ShowTimedMessageBox(MsgKind::YesNo, nullptr, QStringLiteral("Cuelark"), question,
                            RestoreQuestionTimeoutMs) != QMessageBox::Yes) {
        qCWarning(lcStore, "The backup %s was not restored: the answer was No", qPrintable(backup));
        return false;
    }
    try {
        // The returned name is where the damaged file was kept; empty is logged as "(none)".
        const QString kept = RestoreDatabase(backup, dbPath, QDateTime::currentDateTime());
        qCWarning(lcStore, "Restored %s from %s; the damaged file is kept as %s",
                  qPrintable(dbPath), qPrintable(backup),
                  qPrintable(kept.isEmpty() ? QStringLiteral("(none)") : kept));
    } catch (const EDatabaseError& e) {
        qCWarning(lcStore, "Restoring %s from %s failed: %s", qPrintable(dbPath),
                  qPrintable(backup), e.what());
        return false;
    }
    // The restored copy passes the same open and check as a normal start-up before it counts as
    // success.
    const QString still = TryOpen(dbPath);
    if (!still.isEmpty())
        qCWarning(lcStore, "The restored database %s cannot be used: %s", qPrintable(dbPath),
                  qPrintable(still));
    return still.isEmpty();
}
} // namespace

QStringList BackedUpIniFiles(const QString& dbPath) {
    const QString folder = QFileInfo(dbPath).absolutePath();
    // For example, a dbPath of /srv/cue/DB.sqlite gives /srv/cue/Show.ini and /srv/cue/System.ini.
    return {folder + QStringLiteral("/Show.ini"), folder + QStringLiteral("/System.ini")};
}

QString OpenDatabaseAtStartUp(const QString& dbPath) {
    const QString problem = TryOpen(dbPath);
    if (problem.isEmpty()) {
        try {
            // The backup reads through the connection TryOpen left open, so it is taken only after
            // a clean open.
            const QString copy = BackUpDatabase(*DBConnection, dbPath, BackedUpIniFiles(dbPath),
                                                QDateTime::currentDateTime());
            qCInfo(lcStore, "Backup of the database: %s", qPrintable(copy));
        } catch (const EDatabaseError& e) {
            // The program runs on; the older copies are still there.
            qCWarning(lcStore, "Backing up %s failed: %s", qPrintable(dbPath), e.what());
        }
        return {};
    }
    qCWarning(lcStore, "%s", qPrintable(DatabaseFailureText(dbPath, problem)));
    // After a successful restore the database is open and sound, so the result is the same empty
    // text as a normal start.
    if (OfferRestore(dbPath, problem))
        return {};
    ShowMessageBox(MsgKind::Error, nullptr, QStringLiteral("Error"),
                   DatabaseFailureText(dbPath, problem));
    return DatabaseFailureText(dbPath, problem);
}

int RestoreFromShell(const QString& file, const QString& dbPath) {
    TSingleInstance instance(TSingleInstance::DefaultName());
    // Restoring while the program runs is refused: a message on stderr and exit code 1.
    if (instance.OtherRunning()) {
        std::fprintf(stderr, "cuelark: the program is running; end it before restoring %s\n",
                     qPrintable(dbPath));
        return 1;
    }
    try {
        const QString kept = RestoreDatabase(file, dbPath, QDateTime::currentDateTime());
        qCWarning(lcStore, "Restored %s from %s", qPrintable(dbPath), qPrintable(file));
        std::printf("Restored %s from %s\n", qPrintable(dbPath), qPrintable(file));
        if (!kept.isEmpty())
            std::printf("The previous database is kept as %s\n", qPrintable(kept));
        // Success goes to stdout with code 0; a failed restore is logged, printed to stderr and
        // gives code 1.
        return 0;
    } catch (const EDatabaseError& e) {
        qCWarning(lcStore, "Restoring %s from %s failed: %s", qPrintable(dbPath), qPrintable(file),
                  e.what());
        std::fprintf(stderr, "cuelark: %s\n", e.what());
        return 1;
    }
}
