#pragma once
// The pause after each sent command, and the rule that holds the GUI
// thread's other work while a command list is being sent.
//
// A list goes out in one piece: while it is sent (a TSendingList lives), no
// user input is taken, no datagram is received and no run-show tick runs.
// The window still repaints during the pauses: the real pause runs the event
// loop without user input and socket notifiers, and the work that must wait
// (a receive step, a tick, a player report) goes through RunAfterList, which
// holds it until the outermost list is done and then runs it in order.
//
// Tests install a recorder that keeps the requested milliseconds instead of
// pausing.
#include <functional>

class QObject;

void PauseMS(int milliseconds);

// An empty handler restores the real pause.
void SetPauseHandler(std::function<void(int)> handler);

// Marks a command list being sent, from its first command to its last pause.
class TSendingList {
  public:
    TSendingList();
    ~TSendingList();
    TSendingList(const TSendingList&) = delete;
    TSendingList& operator=(const TSendingList&) = delete;
};

// True while a command list is being sent.
bool SendingList();

// Runs work now; while a list is being sent, once the list is done instead
// (from the event loop, in the order held). Work whose context is gone by
// then is dropped. Work given a key is held once: a second one with the
// same key while the first waits is dropped (a timer's ticks).
void RunAfterList(QObject* context, std::function<void()> work, const void* key = nullptr);
