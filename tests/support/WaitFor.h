#pragma once
// Waits, without an event loop, until pred holds or limit has passed (for
// tests that watch another process); true when it held.
#include <QThread>
#include <chrono>

template <typename Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (pred())
            return true;
        QThread::msleep(20);
    }
    return pred();
}
