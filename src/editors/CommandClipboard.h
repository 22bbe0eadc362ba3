#pragma once
// Copying checked commands from one stored list and pasting them into
// another: CommandClipboard holds the copies for the whole run, shared by the
// Show Settings and the Play/Pause/Stop windows (it is not the desktop's
// clipboard).
#include "editors/EditTarget.h"

#include <QString>

class QWidget;

class QTreeWidget;

// Replaces the clipboard with the checked rows of lsv, in the order the
// statement returns them (by SequenceNo), whatever order they were checked
// in. False, with the clipboard untouched, when nothing is checked or
// nothing could be read.
bool CopyCheckedCommands(QTreeWidget* lsv, const QString& sql);

// Inserts the clipboard into target's list in one transaction, numbered from
// the list's next free CommandID. With append the copies also take those
// numbers as sequence numbers (so they follow what the list holds);
// otherwise they keep their own. True when every copy went in; otherwise
// nothing did, and a box owned by owner has said why.
bool PasteCommands(const TEditTarget& target, bool append, QWidget* owner = nullptr);
