/*
 * Shared helpers for running SQL through TQuery objects, building SQL text, splitting "part-part"
 * strings, matching combo entries, checking typed numbers and showing message boxes. Each query
 * helper closes the query, replaces its text, runs it and closes it again. On failure it closes
 * the query, then either logs (pblExecSQL) or shows an error box tagged with the helper's name,
 * and returns an empty or false result instead of throwing.
 */
#include "store/Helpers.h"

#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/ProgramFolder.h"
#include "store/Database.h"

#include <QComboBox>
#include <exception>
#include <limits>
#include <stdexcept>

namespace {

const QString kErrorTitle = QStringLiteral("Error");

void showError(const QString& text) {
    ShowMessageBox(MsgKind::Error, nullptr, kErrorTitle, text);
}

QString messageOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Turns a null query into an EDatabaseError, so the callers' catch blocks handle it like an engine
// failure.
TQuery& require(TQuery* query) {
    if (!query)
        throw EDatabaseError("Query object does not exist");
    return *query;
}

// Every statement goes the same way: close, replace the text, run.
void prepare(TQuery& q, const QString& sql) {
    q.Close();
    q.SetSQL(QString());
    q.SetSQL(sql);
}

void closeQuietly(TQuery* query) {
    if (query)
        query->Close();
}

} // namespace

// Backslashes become slashes before the text is appended to ProgramFolder(): "data\x.db" gives
// ProgramFolder() + "data/x.db".
QString pblAppPath(const QString& relative) {
    QString r = relative;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return ProgramFolder() + r;
}

bool pblExecSQL(TQuery* query, const QString& sql) {
    try {
        TQuery& q = require(query);
        prepare(q, sql);
        q.ExecSQL();
        q.Close();
        return true;
    } catch (const EDatabaseError& e) {
        qCWarning(lcStore, "Running \"%s\": %s", qPrintable(sql), e.what());
        closeQuietly(query);
        return false;
    }
}

bool pblIsExistData(TQuery* query, const QString& sql) {
    try {
        TQuery& q = require(query);
        prepare(q, sql);
        q.Open();
        const bool found = !q.Eof();
        q.Close();
        return found;
    } catch (const std::exception& e) {
        closeQuietly(query);
        showError(messageOf(e) + QStringLiteral("(pblIsExistData)"));
        return false;
    }
}

QString GetSearchResultFrmDB(TQuery* query, const QString& sql, const QString& field1,
                             const QString& field2) {
    try {
        TQuery& q = require(query);
        prepare(q, sql);
        q.Open();
        QString value;
        // Empty field names choose what is read: two names give "a-b" from the two trimmed values,
        // one name gives its value alone, none gives "". A query with no row also gives "".
        if (!q.Eof()) {
            const bool has1 = !field1.isEmpty();
            const bool has2 = !field2.isEmpty();
            if (has1 && has2)
                value = q.FieldAsString(field1).trimmed() + QLatin1Char('-') +
                        q.FieldAsString(field2).trimmed();
            else if (has1)
                value = q.FieldAsString(field1).trimmed();
            else if (has2)
                value = q.FieldAsString(field2).trimmed();
        }
        q.Close();
        return value;
    } catch (const std::exception& e) {
        closeQuietly(query);
        showError(messageOf(e) + QStringLiteral("(GetSearchResultFrmDB)"));
        return QString();
    }
}

QString pblGetMaxIndex(TQuery* query, const QString& table, const QString& column,
                       const QString& condition) {
    QString sql = QStringLiteral("select Max(") + column + QStringLiteral(") as MaxIndex ") +
                  QStringLiteral(" from ") + table;
    if (!condition.isEmpty())
        sql += QLatin1Char(' ') + condition;
    // An empty table yields NULL, which FieldAsString reads as "", so the first index is "1". An
    // error that GetSearchResultFrmDB has already shown also comes back as "", and so as "1".
    const QString highest = GetSearchResultFrmDB(query, sql, QStringLiteral("MaxIndex"), QString());
    if (highest.isEmpty())
        return QStringLiteral("1");
    bool ok = false;
    const int value = highest.toInt(&ok);
    // A maximum of "41" gives "42". Text that is not an int, or int's largest value (whose
    // successor would overflow), gives "".
    if (!ok || value == std::numeric_limits<int>::max())
        return QString();
    return QString::number(value + 1);
}

QString pblQuotedStr(const QString& text) {
    QString inner = text;
    // Each quote is doubled, so O'Neil becomes 'O''Neil'.
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// Returns the trimmed partNo-th piece, counting from 1. Tracing "a-b-c-d" with '-': part 2 is "b";
// part 3 is "c-d" with keepRest and "c" without; part 5 runs out of separators and gives "".
QString pblGetSubStr(const QString& text, int partNo, QChar separator, bool keepRest) {
    QString rest = text;
    QString result;
    for (int i = 1; i <= partNo; ++i) {
        const qsizetype pos = rest.indexOf(separator);
        if (pos >= 0) {
            if (keepRest && i == 3) {
                result = rest.trimmed();
            } else {
                result = rest.left(pos).trimmed();
                rest = rest.mid(pos + 1).trimmed();
            }
        } else if (i == partNo) {
            result = rest.trimmed();
        } else {
            result.clear();
            break;
        }
    }
    return result;
}

int GetItemIndexIncboCtrl(QComboBox* combo, const QString& text, bool exact, int partMode) {
    try {
        if (!combo)
            throw std::runtime_error("Combo box does not exist");
        const QChar dash = QLatin1Char('-');
        // partMode 1 matches entries on the first part only and partMode 2 on the first two. For
        // example, the text "12-Lobby" matches the entry "12 - Lobby Screen" in mode 1 but not in
        // mode 2.
        const QString given1 = pblGetSubStr(text, 1, dash, true);
        const QString given2 = pblGetSubStr(text, 2, dash, true);
        for (int i = 0; i < combo->count(); ++i) {
            const QString entry = combo->itemText(i).trimmed();
            bool match = false;
            if (exact)
                match = entry == text;
            else if (partMode == 1)
                match = pblGetSubStr(entry, 1, dash, true) == given1;
            else if (partMode == 2)
                match = pblGetSubStr(entry, 1, dash, true) == given1 &&
                        pblGetSubStr(entry, 2, dash, true) == given2;
            // The first matching entry wins. No match, or outside exact mode a partMode other than
            // 1 or 2, gives -1.
            if (match)
                return i;
        }
        return -1;
    } catch (const std::exception& e) {
        showError(messageOf(e) + QStringLiteral("(GetItemIndexIncboCtrl)"));
        return -1;
    }
}

bool pblCheckNumber(const QString& text, bool checkRange, int lowest, int highest,
                    bool showMessages, int* value) {
    try {
        // Plain decimal only: the text is later spliced into SQL as typed.
        bool ok = !text.isEmpty();
        // A leading + or - counts only when something follows it, so "+" alone fails, as does
        // "1-2"; an empty text fails before the loop.
        for (qsizetype i = 0; ok && i < text.size(); ++i) {
            const QChar c = text[i];
            const bool sign = i == 0 && (c == '+' || c == '-') && text.size() > 1;
            ok = sign || (c >= '0' && c <= '9');
        }
        // toInt also fails on values outside int's range, and -1 is refused like non-numeric text.
        int number = ok ? text.toInt(&ok, 10) : 0;
        if (!ok || number == -1) {
            if (showMessages)
                ShowMessageBox(MsgKind::Plain, nullptr, QString(),
                               QStringLiteral("Date type is incorrect, only numbers!"));
            return false;
        }
        // Both bounds are inclusive: with lowest 1 and highest 12, "12" passes and "13" fails.
        // *value is written only on success.
        if (checkRange && (number > highest || number < lowest)) {
            if (showMessages)
                ShowMessageBox(MsgKind::Plain, nullptr, QString(),
                               QStringLiteral("Invalid number, scope is within ") +
                                   QString::number(lowest) + QLatin1Char('-') +
                                   QString::number(highest));
            return false;
        }
        if (value)
            *value = number;
        return true;
    } catch (const std::exception& e) {
        showError(messageOf(e));
        return false;
    }
}

QMessageBox::StandardButton pblInquire(QWidget* owner, const QString& question,
                                       const QString& title) {
    const QString t = title.isEmpty() ? QStringLiteral("Inquire") : title;
    return ShowMessageBox(MsgKind::Question, owner, t, question);
}

void pblShowMsg(QWidget* owner, const QString& text, const QString& title) {
    ShowMessageBox(MsgKind::Plain, owner, title, text);
}
