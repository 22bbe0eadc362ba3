#pragma once
// An editor's save: its statements in one transaction, so that a save either
// is whole or leaves nothing; and when it fails, a box that says so with the
// first error's own words and the database file.
#include <QString>
#include <functional>

class QWidget;
class TQuery;

// Runs one statement of a save. Throws EDatabaseError with the engine's words.
void ExecSave(TQuery* query, const QString& sql);

// Runs save's statements in one transaction. When any of them (or the
// commit) fails, or save throws a std::runtime_error of its own, rolls back,
// logs and shows the failure, owned by owner, and returns false: nothing was
// saved.
bool SaveInTransaction(QWidget* owner, const std::function<void()>& save);

// Rolls back the open transaction after a failure. After some errors (a full
// disk) the engine has already ended it, and the rollback's own error ("no
// transaction is active") would hide the one that matters: it is logged,
// never thrown.
void RollbackAfterFailure();

// What a failed save says: that nothing was saved, to which file, and why;
// a full disk is named as such.
QString SaveFailureText(const QString& error);
// Logs the failure and shows SaveFailureText in an error box.
void ShowSaveFailure(QWidget* owner, const QString& error);
