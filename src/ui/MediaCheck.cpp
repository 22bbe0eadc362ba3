/*
 * Decides for each item of a show list whether its media text names a file that can be played, and
 * keeps the answer on the item. CheckShowMedia stores each item's media text under UrlRole on the
 * GUI thread. It then runs MediaFileProblem for every text on a detached thread and posts the
 * answers back to the application object's thread. There, items are matched by their stored text,
 * MarkMediaProblem stores the problem under ProblemRole, and ShowMediaMark draws the icon, tooltip
 * and accessible text from it. MediaProblemOf reads the problem back from whichever column holds
 * it.
 */
#include "ui/MediaCheck.h"

#include "platform/Log.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <thread>
#include <vector>

namespace {
// Where an item keeps its problem, apart from the tooltip shown.
constexpr int ProblemRole = Qt::UserRole + 41;
// The media text the answer for an item was asked for.
constexpr int UrlRole = Qt::UserRole + 42;
} // namespace

// Text containing "://" is parsed as an address: a file URL gives its local path, and any other
// scheme gives empty, which callers treat as nothing to check. Plain text is taken as a path and
// made absolute, so "media/a.webm" becomes "<working directory>/media/a.webm".
QString MediaFilePath(const QString& url) {
    if (url.contains(QLatin1String("://"))) {
        const QUrl address(url);
        return address.isLocalFile() ? address.toLocalFile() : QString();
    }
    if (url.isEmpty())
        return QString();
    return QFileInfo(url).absoluteFilePath();
}

QString MediaFileProblem(const QString& url) {
    // Blank or whitespace-only text is a problem. An address, by contrast, has an empty path and
    // so counts as playable.
    if (url.trimmed().isEmpty())
        return QStringLiteral("No media file");
    const QString path = MediaFilePath(url);
    if (path.isEmpty())
        return QString();
    const QFileInfo file(path);
    // A directory at the path is reported as not found rather than unreadable.
    if (!file.exists() || file.isDir())
        return QStringLiteral("Media file not found: %1").arg(path);
    if (!file.isReadable())
        return QStringLiteral("Media file not readable: %1").arg(path);
    return QString();
}

void MarkMediaProblem(QTreeWidgetItem* item, int column, const QString& problem) {
    // Nothing changes when the item already holds this problem in any column, so the icon and
    // tooltip are not redrawn needlessly.
    if (MediaProblemOf(item) == problem)
        return;
    // An empty problem removes the value (an invalid QVariant) instead of storing an empty string,
    // so MediaProblemOf finds no mark.
    item->setData(column, ProblemRole, problem.isEmpty() ? QVariant() : QVariant(problem));
    ShowMediaMark(item, column);
}

void ShowMediaMark(QTreeWidgetItem* item, int column) {
    const QString problem = MediaProblemOf(item);
    item->setToolTip(column, problem);
    if (problem.isEmpty()) {
        item->setIcon(column, QIcon());
        item->setData(column, Qt::AccessibleTextRole, QVariant());
    } else {
        item->setIcon(column, QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
        item->setData(column, Qt::AccessibleTextRole, item->text(column) + ", " + problem);
    }
}

QString MediaProblemOf(const QTreeWidgetItem* item) {
    // The first column holding a valid ProblemRole value decides; a cleared column is skipped.
    for (int c = 0; c < item->columnCount(); ++c) {
        const QVariant v = item->data(c, ProblemRole);
        if (v.isValid())
            return v.toString();
    }
    return QString();
}

void CheckShowMedia(QTreeWidget* list, int column,
                    const std::function<QString(QTreeWidgetItem*)>& urlOf,
                    std::function<void(QTreeWidgetItem*)> marked) {
    struct Entry {
        QString url;
        QString problem;
    };
    std::vector<Entry> entries;
    // Only copies of the texts go to the thread, never item pointers; the stored UrlRole is what
    // lets answers find their items later.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const QString url = urlOf(item);
        item->setData(column, UrlRole, url);
        entries.push_back({url, QString()});
    }
    // With no items, no thread is started.
    if (entries.empty())
        return;
    // The QPointer turns null when the list is destroyed, and the posted lambda checks it before
    // touching anything.
    QPointer<QTreeWidget> target(list);
    // The thread ends by itself; when the list is gone by then, its answers
    // are dropped.
    std::thread([target, column, marked = std::move(marked),
                 entries = std::move(entries)]() mutable {
        for (Entry& e : entries)
            e.problem = MediaFileProblem(e.url);
        if (!QCoreApplication::instance())
            return;
        // Posting to the application object with Qt::QueuedConnection runs the lambda on that
        // object's thread, where the items may be changed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, column, marked = std::move(marked), entries = std::move(entries)] {
                if (!target)
                    return;
                // The list may have been reloaded meanwhile: an item is
                // matched by its media, not by its place.
                for (int i = 0; i < target->topLevelItemCount(); ++i) {
                    QTreeWidgetItem* item = target->topLevelItem(i);
                    for (const Entry& e : entries) {
                        // An item whose stored text matches no entry keeps its mark. When several
                        // entries match, the first one decides.
                        if (item->data(column, UrlRole).toString() != e.url)
                            continue;
                        // Only a changed answer is logged, stored and reported to marked, so
                        // unchanged items never reach the callback.
                        if (MediaProblemOf(item) != e.problem) {
                            if (!e.problem.isEmpty())
                                qCWarning(lcShow, "Show \"%s\": %s",
                                          qPrintable(item->text(column)), qPrintable(e.problem));
                            MarkMediaProblem(item, column, e.problem);
                            if (marked)
                                marked(item);
                        }
                        break;
                    }
                }
            },
            Qt::QueuedConnection);
    }).detach();
}
