#pragma once
// The hourglass while the GUI thread is busy. Always restored, also when the
// work throws, so a failed step never leaves the program looking hung.
class QWidget;

class TBusyCursor {
  public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The hourglass and a list that takes no input while a selection in it is
// being acted on. Disabling a widget hands its keyboard focus to the next
// one; the list gets it back afterwards, so a keyboard user stays in the list.
class TBusyList {
  public:
    explicit TBusyList(QWidget* list);
    ~TBusyList();
    TBusyList(const TBusyList&) = delete;
    TBusyList& operator=(const TBusyList&) = delete;

  private:
    TBusyCursor cursor_;
    QWidget* list_;
    bool hadFocus_;
};
