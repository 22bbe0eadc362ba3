#include "platform/Pause.h"

#include "platform/ServiceNotify.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
std::function<void(int)>& handler() {
    static std::function<void(int)> h;
    return h;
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
    // A long pause is slept in slices, keeping a service watchdog fed: the
    // GUI thread is busy sending, not hung.
    constexpr int Slice = 250;
    for (int left = milliseconds; left > 0; left -= Slice) {
        KeepWatchdogAlive();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, Slice)));
    }
    KeepWatchdogAlive();
}
