#include "platform/Pause.h"

#include "platform/ServiceNotify.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>
#include <vector>

namespace {
std::function<void(int)>& handler() {
    static std::function<void(int)> h;
    return h;
}

struct THeldWork {
    QPointer<QObject> context;
    std::function<void()> work;
    const void* key = nullptr;
};

int sendingDepth = 0;
std::vector<THeldWork>& held() {
    static std::vector<THeldWork> h;
    return h;
}

// Runs what was held when the list ended, in order. What a list started by
// one of them holds in turn waits for the next round, after the event loop
// has had its turn: a tick that keeps finding a time point to send can
// never keep the loop from the user's input.
void RunHeld() {
    std::vector<THeldWork> round;
    round.swap(held());
    for (THeldWork& next : round)
        if (next.context)
            next.work();
}

bool OnGuiThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Sleeps, keeping a service watchdog fed: the thread is busy, not hung.
void Sleep(int milliseconds) {
    constexpr int Slice = 250;
    for (int left = milliseconds; left > 0; left -= Slice) {
        KeepWatchdogAlive();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, Slice)));
    }
    KeepWatchdogAlive();
}
} // namespace

void SetPauseHandler(std::function<void(int)> h) {
    handler() = std::move(h);
}

void PauseMS(int milliseconds) {
    if (handler()) {
        handler()(milliseconds);
        return;
    }
    if (milliseconds <= 0)
        return;
    if (!OnGuiThread() || sendingDepth == 0) {
        Sleep(milliseconds);
        return;
    }
    // The window repaints meanwhile; input waits, and the work that must
    // wait for the list is held by RunAfterList.
    KeepWatchdogAlive();
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(milliseconds);
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    KeepWatchdogAlive();
}

TSendingList::TSendingList() {
    ++sendingDepth;
}

TSendingList::~TSendingList() {
    if (--sendingDepth == 0 && !held().empty() && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), RunHeld, Qt::QueuedConnection);
}

bool SendingList() {
    return sendingDepth > 0;
}

void RunAfterList(QObject* context, std::function<void()> work, const void* key) {
    if (sendingDepth == 0 && held().empty()) {
        work();
        return;
    }
    if (key)
        for (const THeldWork& w : held())
            if (w.key == key)
                return;
    held().push_back({context, std::move(work), key});
}
