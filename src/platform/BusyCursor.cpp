/*
 * Shows the wait cursor for the life of a TBusyCursor, and TBusyList adds disabling a widget and
 * giving its focus back afterwards.
 */
#include "platform/BusyCursor.h"

#include <QApplication>
#include <QWidget>

TBusyCursor::TBusyCursor() {
    // Qt stacks override cursors, so nested objects each push one and pop it in their destructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() {
    QApplication::restoreOverrideCursor();
}

// Focus is read before the list is disabled, because disabling moves the focus away; cursor_ is
// declared first, so the hourglass is up before this and goes after the destructor.
TBusyList::TBusyList(QWidget* list) : list_(list), hadFocus_(list && list->hasFocus()) {
    if (list_)
        list_->setEnabled(false);
}

TBusyList::~TBusyList() {
    if (!list_)
        return;
    list_->setEnabled(true);
    if (hadFocus_)
        list_->setFocus(Qt::OtherFocusReason);
}
