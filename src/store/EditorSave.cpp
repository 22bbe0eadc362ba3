/*
 * Runs an editor's save as one transaction and turns any failure into a logged error box that
 * names the database file. SaveInTransaction begins the transaction, calls the save callback, and
 * commits. When a std::runtime_error is thrown, it rolls back through RollbackAfterFailure and
 * reports through ShowSaveFailure, which takes its wording from SaveFailureText.
 */
#include "store/EditorSave.h"

#include "platform/Log.h"
#include "platform/Messages.h"
#include "store/Database.h"

#include <QUrl>

namespace {
// The file behind the connection, as the user knows it.
QString DatabaseFile() {
    if (!DBConnection)
        return QStringLiteral("the database");
    // The driver's database name may be a file URL; a local one is shown as its plain path,
    // anything else as given.
    const QUrl url(DBConnection->Database().databaseName());
    return url.isLocalFile() ? url.toLocalFile() : DBConnection->Database().databaseName();
}
} // namespace

void ExecSave(TQuery* query, const QString& sql) {
    if (!query)
        throw EDatabaseError("Query object does not exist");
    query->Close();
    query->SetSQL(sql);
    query->ExecSQL();
    query->Close();
}

bool SaveInTransaction(QWidget* owner, const std::function<void()>& save) {
    // Set only after BeginTrans succeeds, so a missing connection or a failed begin is reported
    // without rolling back a transaction that never started.
    bool began = false;
    try {
        if (!DBConnection)
            throw EDatabaseError("Database is not open");
        DBConnection->BeginTrans();
        began = true;
        save();
        DBConnection->CommitTrans();
        return true;
    } catch (const std::runtime_error& e) {
        // The database's EDatabaseError, or a save that cannot go on (a
        // list whose next CommandID would not fit).
        if (began)
            RollbackAfterFailure();
        ShowSaveFailure(owner, QString::fromUtf8(e.what()));
        return false;
    }
}

void RollbackAfterFailure() {
    try {
        if (DBConnection)
            DBConnection->RollbackTrans();
    } catch (const EDatabaseError& e) {
        qCWarning(lcStore, "Rollback after a failed save: %s", e.what());
    }
}

QString SaveFailureText(const QString& error) {
    // SQLITE_FULL ("database or disk is full"), or the system's ENOSPC.
    const bool full = error.contains(QLatin1String("disk is full"), Qt::CaseInsensitive) ||
                      error.contains(QLatin1String("No space left"), Qt::CaseInsensitive);
    if (full)
        return QStringLiteral("The disk is full: nothing was saved to %1.\n%2")
            .arg(DatabaseFile(), error);
    return QStringLiteral("Nothing was saved to %1:\n%2").arg(DatabaseFile(), error);
}

void ShowSaveFailure(QWidget* owner, const QString& error) {
    const QString text = SaveFailureText(error);
    qCWarning(lcStore, "%s", qPrintable(text));
    ShowMessageBox(MsgKind::Error, owner, QString(), text);
}
