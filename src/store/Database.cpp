/*
 * Wraps Qt's SQLite driver in a connection class and a query class that reads whole results into
 * memory, and provides the global instances used across the program. ConnectDB creates one
 * connection and three queries that share it, then opens the file. Each query's Open runs its SQL
 * through the SQLite C API on the connection's native handle and keeps all rows, so a caller can
 * walk them with Eof, Next and field reads while other statements run. Failures are thrown as
 * EDatabaseError carrying the engine's message. CreateDatabaseFromScript builds a new database
 * from an SQL script in a temporary file and renames it into place without replacing anything.
 */
#include "store/Database.h"

#include "platform/Log.h"
#include "platform/Messages.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

// Created by ConnectDB and deleted by pblDisconnectDB; null before and after.
TDBConnection* DBConnection = nullptr;
TQuery* DBQuery1 = nullptr;
TQuery* DBQuery2 = nullptr;
TQuery* DBQuery3 = nullptr;

namespace {

QString engineMessage(const QSqlError& e) {
    // The database text is the engine's own words ("no such table: X"); the
    // driver text only says which step of the driver failed.
    QString text = e.databaseText().trimmed();
    // Falls back to the driver text and then to a fixed text, so the message is never empty.
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unknown database error");
    return text;
}

[[noreturn]] void throwDbError(const QString& text) {
    throw EDatabaseError(text.toStdString());
}

QString nextConnectionName() {
    // Qt names each connection, and adding one under an existing name replaces it, so every
    // connection gets a fresh number.
    static QAtomicInt counter;
    return QStringLiteral("cuelark-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Settings every connection gets: a committed transaction is on the disk
// before the commit returns, so a crash or power loss never loses it.
void applyDurableSettings(QSqlDatabase& db) {
    static const char* const pragmas[] = {
        "PRAGMA journal_mode=DELETE",
        "PRAGMA synchronous=FULL",
    };
    for (const char* p : pragmas) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(p)))
            throwDbError(engineMessage(q.lastError()));
    }
}

bool fsyncPath(const QString& path, bool directory) {
    const QByteArray native = QFile::encodeName(path);
    // Directories are opened read-only with O_DIRECTORY, files read-write.
    int fd = ::open(native.constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Moves from onto to, failing when to exists, so a database that appeared in
// the meantime is never replaced.
bool renameNoReplace(const QString& from, const QString& to, QString* why) {
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the flag is unsupported. Any other error, such as EEXIST for a name
    // already taken, is final.
    if (errno != EINVAL && errno != ENOSYS) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return true;
    }
    *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Splits a script into statements at semicolons outside quotes and comments.
QStringList splitStatements(const QString& script) {
    QStringList out;
    QString current;
    // Scanner states: inside a quoted string, a double-quoted or bracketed name, or a comment.
    // Only in Normal does a semicolon end a statement.
    enum { Normal, Single, Double, Bracket, LineComment, BlockComment } state = Normal;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        const QChar n = i + 1 < script.size() ? script[i + 1] : QChar();
        switch (state) {
        case Normal:
            // ++i skips the comment's second character; comment text never reaches the statement.
            if (c == '-' && n == '-') {
                state = LineComment;
                ++i;
                continue;
            }
            if (c == '/' && n == '*') {
                state = BlockComment;
                ++i;
                continue;
            }
            // Empty statements, such as those between ';;', are dropped. "create table t(x);
            // insert into t values('a;b');" yields two statements, with the quoted semicolon kept.
            if (c == ';') {
                if (!current.trimmed().isEmpty())
                    out << current.trimmed();
                current.clear();
                continue;
            }
            if (c == '\'')
                state = Single;
            else if (c == '"')
                state = Double;
            else if (c == '[')
                state = Bracket;
            current += c;
            break;
        case Single:
            current += c;
            if (c == '\'')
                state = Normal; // a doubled quote re-enters at once
            break;
        case Double:
            current += c;
            if (c == '"')
                state = Normal;
            break;
        case Bracket:
            current += c;
            if (c == ']')
                state = Normal;
            break;
        case LineComment:
            if (c == '\n') {
                state = Normal;
                // The newline is kept so the lines before and after the comment stay apart.
                current += c;
            }
            break;
        case BlockComment:
            if (c == '*' && n == '/') {
                state = Normal;
                ++i;
                current += ' ';
            }
            break;
        }
    }
    // A last statement without a closing semicolon is kept too.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

} // namespace

// ---------------------------------------------------------------- connection

TDBConnection::TDBConnection() : connectionName_(nextConnectionName()) {
    // Without a SQLite driver db_ is invalid; Open then throws, not this constructor.
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
}

TDBConnection::~TDBConnection() {
    Close();
    // The handle is released before removeDatabase, which expects no QSqlDatabase object to still
    // use the connection.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

void TDBConnection::Open(const QString& path) {
    if (!db_.isValid())
        throwDbError(QStringLiteral("The SQLite driver is not available"));
    // Reopening closes any file opened before.
    Close();
    const QFileInfo info(path);
    if (!info.exists())
        throwDbError(QStringLiteral("Database file not found: %1").arg(path));
    if (!info.isFile())
        throwDbError(QStringLiteral("Not a database file: %1").arg(path));
    // mode=rw makes SQLite itself refuse to create the file, even when it
    // vanishes between the check above and the open.
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    url.setQuery(QStringLiteral("mode=rw"));
    // A locked file is waited on for up to 5000 ms before a statement fails as busy.
    db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    db_.setDatabaseName(QString::fromUtf8(url.toEncoded()));
    if (!db_.open()) {
        const QString text = engineMessage(db_.lastError());
        db_.close();
        throwDbError(text);
    }
    try {
        applyDurableSettings(db_);
        // Opening is lazy in SQLite: read the schema now so that a file that
        // is not a database fails here rather than at the first statement.
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("select count(*) from sqlite_master")))
            throwDbError(engineMessage(q.lastError()));
    } catch (...) {
        // A connection that fails the settings or the schema read is closed, so Connected() stays
        // false.
        db_.close();
        throw;
    }
}

void TDBConnection::Close() {
    if (db_.isOpen())
        db_.close();
}

bool TDBConnection::Connected() const {
    return db_.isOpen();
}

// The three transaction calls throw on a closed connection and on any engine refusal.
void TDBConnection::BeginTrans() {
    if (!db_.isOpen())
        throwDbError(QStringLiteral("Database is not open"));
    if (!db_.transaction())
        throwDbError(engineMessage(db_.lastError()));
}

void TDBConnection::CommitTrans() {
    if (!db_.isOpen())
        throwDbError(QStringLiteral("Database is not open"));
    if (!db_.commit())
        throwDbError(engineMessage(db_.lastError()));
}

void TDBConnection::RollbackTrans() {
    if (!db_.isOpen())
        throwDbError(QStringLiteral("Database is not open"));
    if (!db_.rollback())
        throwDbError(engineMessage(db_.lastError()));
}

// ---------------------------------------------------------------- query

TQuery::TQuery(TDBConnection* connection) : connection_(connection) {}

// Discards the rows: Eof is true and field reads throw until the next Open.
void TQuery::Close() {
    active_ = false;
    columns_.clear();
    values_.clear();
    rows_ = 0;
    pos_ = 0;
}

void TQuery::SetSQL(const QString& sql) {
    sql_.clear();
    sql_ = sql;
}

void TQuery::Open() {
    Close();
    if (!connection_ || !connection_->Connected())
        throwDbError(QStringLiteral("Database is not open"));
    sqlite3* db = nullptr;
    const QVariant handle = connection_->Database().driver()->handle();
    // Only a handle of type sqlite3* is used; anything else leaves db null, and Open fails.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        throwDbError(QStringLiteral("Database is not open"));

    // The rows are read straight from the engine, all at once, so that no
    // statement stays open on the file while the caller walks them and runs
    // other statements. Column names are taken once; the rows keep only their
    // values.
    const QByteArray text = sql_.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Given the byte length, SQLite compiles only the first statement of the text; anything after
    // it is not run.
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        throwDbError(why);
    }
    // A text holding only whitespace or comments prepares to a null statement: no columns, no
    // rows, and the query opens empty.
    const int n = stmt ? sqlite3_column_count(stmt) : 0;
    for (int i = 0; i < n; ++i)
        columns_ << QString::fromUtf8(sqlite3_column_name(stmt, i));
    int rc = SQLITE_DONE;
    while (stmt && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            // Cells are stored row after row: with 3 columns, row 2 column 1 is at 2*3+1 = 7.
            TCell& cell = values_.emplace_back();
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                cell.kind = TCell::Integer;
                cell.integer = sqlite3_column_int64(stmt, i);
                break;
            case SQLITE_FLOAT:
                cell.kind = TCell::Real;
                cell.real = sqlite3_column_double(stmt, i);
                break;
            case SQLITE_NULL:
                break;
            default: // text, and blobs read as UTF-8 text
                cell.kind = TCell::Text;
                cell.text =
                    QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                      sqlite3_column_bytes(stmt, i));
                break;
            }
        }
        ++rows_;
    }
    // A step error discards the rows already read, so a failed Open leaves the query closed.
    if (rc != SQLITE_DONE) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        Close();
        throwDbError(why);
    }
    sqlite3_finalize(stmt);
    pos_ = 0;
    active_ = true;
}

// Statements that return no rows go through Qt's driver. The query stays closed afterwards, so Eof
// is true.
void TQuery::ExecSQL() {
    Close();
    if (!connection_ || !connection_->Connected())
        throwDbError(QStringLiteral("Database is not open"));
    QSqlQuery q(connection_->Database());
    if (!q.exec(sql_))
        throwDbError(engineMessage(q.lastError()));
    q.finish();
}

bool TQuery::Eof() const {
    // A closed query reads as being at its end, so loops over it do not run.
    return !active_ || pos_ >= rows_;
}

void TQuery::Next() {
    // Next past the last row does nothing.
    if (active_ && pos_ < rows_)
        ++pos_;
}

int TQuery::RecordCount() const {
    return active_ ? static_cast<int>(rows_) : 0;
}

// Names match ignoring case; the first column with that name wins.
int TQuery::FieldIndex(const QString& name) const {
    if (!active_)
        throwDbError(QStringLiteral("Query is not open"));
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    throwDbError(QStringLiteral("Field '%1' not found").arg(name));
}

// Every field read passes through here, so a closed query, a position past the end or a bad index
// throws instead of reading outside the cells.
const TQuery::TCell& TQuery::value(int index) const {
    if (!active_)
        throwDbError(QStringLiteral("Query is not open"));
    if (pos_ >= rows_)
        throwDbError(QStringLiteral("No current record"));
    if (index < 0 || index >= columns_.size())
        throwDbError(QStringLiteral("No field at position %1").arg(index));
    return values_[pos_ * static_cast<size_t>(columns_.size()) + static_cast<size_t>(index)];
}

QString TQuery::FieldAsString(int index) const {
    const TCell& v = value(index);
    switch (v.kind) {
    case TCell::Integer:
        return QString::number(v.integer);
    case TCell::Real:
        // The shortest text that reads back as the same double, so 0.1 shows as 0.1.
        return QString::number(v.real, 'g', QLocale::FloatingPointShortest);
    case TCell::Text:
        return v.text;
    default:
        return QString();
    }
}

qint64 TQuery::FieldAsInteger(int index) const {
    const TCell& v = value(index);
    switch (v.kind) {
    case TCell::Integer:
        return v.integer;
    case TCell::Real: {
        // Whole numbers only, and only those a 64-bit integer can hold.
        const double d = v.real;
        // Only whole, finite values within about ±9.2e18 convert: 3.0 gives 3, while 3.5 or 1e19
        // throw below.
        if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18 && d == std::trunc(d))
            return static_cast<qint64>(d);
        break;
    }
    case TCell::Text: {
        const QString text = v.text.trimmed();
        // An empty or blank text reads as 0; ' 42 ' gives 42, and '4x' throws.
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const qint64 result = text.toLongLong(&ok);
        if (ok)
            return result;
        break;
    }
    default:
        // NULL reads as 0.
        return 0;
    }
    // The message shows the value as text, such as '3.5'.
    throwDbError(QStringLiteral("'%1' is not a valid integer value").arg(FieldAsString(index)));
}

QString TQuery::FieldAsString(const QString& name) const {
    return FieldAsString(FieldIndex(name));
}

qint64 TQuery::FieldAsInteger(const QString& name) const {
    return FieldAsInteger(FieldIndex(name));
}

// Decided by the stored kind, so an empty text is not NULL.
bool TQuery::FieldIsNull(const QString& name) const {
    return value(FieldIndex(name)).kind == TCell::Null;
}

// ---------------------------------------------------------------- globals

void ConnectDB(const QString& path) {
    // A second call reuses the objects and opens only when not connected; a path other than the
    // open file's is then ignored.
    if (!DBConnection)
        DBConnection = new TDBConnection();
    // The query objects exist even when the file cannot be opened, so
    // every later statement fails in its routine instead of crashing.
    if (!DBQuery1)
        DBQuery1 = new TQuery(DBConnection);
    if (!DBQuery2)
        DBQuery2 = new TQuery(DBConnection);
    if (!DBQuery3)
        DBQuery3 = new TQuery(DBConnection);
    if (!DBConnection->Connected())
        DBConnection->Open(path);
}

QString DatabaseFailureText(const QString& path, const QString& error) {
    return QStringLiteral("The database %1 cannot be used:\n%2").arg(path, error);
}

// Catches only EDatabaseError, which it logs and shows in an error box before returning false.
bool pblConnectDB(const QString& path) {
    try {
        ConnectDB(path);
        return true;
    } catch (const EDatabaseError& e) {
        const QString text = DatabaseFailureText(path, QString::fromUtf8(e.what()));
        qCWarning(lcStore, "%s", qPrintable(text));
        ShowMessageBox(MsgKind::Error, nullptr, QStringLiteral("Error"), text);
        return false;
    }
}

void pblDisconnectDB() {
    // The queries are deleted before the connection they point to.
    delete DBQuery1;
    delete DBQuery2;
    delete DBQuery3;
    DBQuery1 = DBQuery2 = DBQuery3 = nullptr;
    delete DBConnection;
    DBConnection = nullptr;
}

void CreateDatabaseFromScript(const QString& scriptPath, const QString& dbPath) {
    const QFileInfo target(dbPath);
    // isSymLink catches a link to a missing file, which exists() reports as absent.
    if (target.exists() || target.isSymLink())
        throwDbError(QStringLiteral("%1 already exists; it is never overwritten").arg(dbPath));
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        throwDbError(QStringLiteral("Folder %1 does not exist").arg(folder.path()));

    QFile scriptFile(scriptPath);
    if (!scriptFile.open(QIODevice::ReadOnly))
        throwDbError(
            QStringLiteral("Cannot read %1: %2").arg(scriptPath, scriptFile.errorString()));
    const QStringList statements = splitStatements(QString::fromUtf8(scriptFile.readAll()));
    // A script holding only comments or semicolons is refused.
    if (statements.isEmpty())
        throwDbError(QStringLiteral("%1 holds no statements").arg(scriptPath));

    // Build beside the target and move it into place only when complete, so
    // that a failure never leaves a half-made database under the real name.
    // The file is made with the usual permissions (umask applies), unlike a
    // temporary file.
    QString tempPath;
    // Random base-36 suffix. O_EXCL makes the create fail when the name is taken, and only that
    // case (EEXIST) tries another name, up to 100 times; 0666 leaves the final permissions to the
    // umask.
    for (int attempt = 0; attempt < 100 && tempPath.isEmpty(); ++attempt) {
        const QString candidate =
            folder.absoluteFilePath(target.fileName() + QStringLiteral(".building-") +
                                    QString::number(QRandomGenerator::global()->generate64(), 36));
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            tempPath = candidate;
        } else if (errno != EEXIST) {
            throwDbError(QStringLiteral("Cannot create a file in %1: %2")
                             .arg(folder.path(), QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    if (tempPath.isEmpty())
        throwDbError(QStringLiteral("Cannot create a file in %1").arg(folder.path()));
    struct RemoveUnlessKept {
        QString path;
        bool keep = false;
        ~RemoveUnlessKept() {
            if (!keep)
                QFile::remove(path);
        }
    } temp{tempPath};

    const QString name = nextConnectionName();
    QString failure;
    {
        // Scoped so that this QSqlDatabase object is gone before removeDatabase below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(tempPath);
        if (!db.open()) {
            failure = engineMessage(db.lastError());
        } else {
            try {
                applyDurableSettings(db);
                // All statements run in one transaction; on any failure it is rolled back, and the
                // guard later removes the file.
                if (!db.transaction())
                    throwDbError(engineMessage(db.lastError()));
                for (const QString& s : statements) {
                    QSqlQuery q(db);
                    if (!q.exec(s))
                        throwDbError(
                            QStringLiteral("%1\n in: %2").arg(engineMessage(q.lastError()), s));
                }
                if (!db.commit())
                    throwDbError(engineMessage(db.lastError()));
            } catch (const EDatabaseError& e) {
                db.rollback();
                failure = QString::fromUtf8(e.what());
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Removes any journal left beside the temporary file.
    QFile::remove(tempPath + QStringLiteral("-journal"));
    // Thrown only after the connection is removed and the journal cleared, so the guard then
    // deletes the temporary file.
    if (!failure.isEmpty())
        throwDbError(QStringLiteral("Cannot create %1: %2").arg(dbPath, failure));

    if (!fsyncPath(tempPath, false))
        throwDbError(QStringLiteral("Cannot flush %1 to disk").arg(tempPath));
    QString why;
    // Fails if a database has appeared at the target in the meantime; the guard then removes the
    // temporary file.
    if (!renameNoReplace(tempPath, target.absoluteFilePath(), &why))
        throwDbError(QStringLiteral("Cannot move the new database to %1: %2").arg(dbPath, why));
    temp.keep = true;
    // Flushes the folder so that the new name reaches the disk.
    fsyncPath(folder.absolutePath(), true);
}
