#pragma once
// Marks the shows whose media file is missing or unreadable in a show list:
// a warning icon, a tooltip with the full path, and the same words for a
// screen reader. The files are looked at on a thread of their own, so that
// a network share that does not answer never holds the window; the marks
// follow when the answers come.
#include <QString>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// The file a show's media text names, with its full path; empty for an
// address ("http://...") that is not a file.
QString MediaFilePath(const QString& url);

// Why the media cannot be played from its file ("" when it can, or when it
// is an address): "Media file not found: <path>", "Media file not readable:
// <path>", "No media file". Looks at the file system: not on the GUI thread.
QString MediaFileProblem(const QString& url);

// Checks the media of every item of list (urlOf gives an item's media text)
// and marks or unmarks each item in column, once the answers are in.
// marked, when given, hears of each item whose mark changed (after it did).
void CheckShowMedia(QTreeWidget* list, int column,
                    const std::function<QString(QTreeWidgetItem*)>& urlOf,
                    std::function<void(QTreeWidgetItem*)> marked = {});

// The mark itself; an empty problem takes it away. Other marks of the item
// (a playing show's) are the caller's: this one sets the icon only when
// there is a problem and clears only its own.
void MarkMediaProblem(QTreeWidgetItem* item, int column, const QString& problem);
// Shows the item's mark as it stands (after another mark took the icon).
void ShowMediaMark(QTreeWidgetItem* item, int column);
// The problem an item is marked with, or "".
QString MediaProblemOf(const QTreeWidgetItem* item);
