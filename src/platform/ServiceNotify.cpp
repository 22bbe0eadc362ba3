/*
 * Wraps libsystemd's notify calls: readiness is sent once, and watchdog pings come either from a
 * repeating timer or on demand from long waits. Both paths go through Ping, which records the time
 * of the last successful ping that KeepWatchdogAlive compares against.
 */
#include "platform/ServiceNotify.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <systemd/sd-daemon.h>

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point& lastPing() {
    static Clock::time_point t;
    return t;
}

void Ping() {
    if (ServiceNotify("WATCHDOG=1"))
        lastPing() = Clock::now();
}
} // namespace

bool ServiceNotify(const QByteArray& state) {
    // Positive when sent, 0 outside a service manager, negative on an error.
    return sd_notify(0, state.constData()) > 0;
}

int WatchdogPingIntervalMs() {
    uint64_t usec = 0;
    // Also checks that the watchdog is meant for this process (WATCHDOG_PID).
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return 0;
    // Halves the interval while turning microseconds into milliseconds, so 30000000 gives 15000.
    // The result is at least 1, so a tiny interval never starts a zero timer.
    return static_cast<int>(qMax<uint64_t>(1, usec / 2000));
}

void StartServiceNotifications(QObject* owner) {
    ServiceNotify("READY=1");
    const int interval = WatchdogPingIntervalMs();
    if (interval <= 0)
        return;
    Ping();
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, &Ping);
    timer->start(interval);
}

void KeepWatchdogAlive() {
    // The interval is computed on the first call only and reused after that.
    static const int interval = WatchdogPingIntervalMs();
    if (interval <= 0)
        return;
    if (Clock::now() - lastPing() >= std::chrono::milliseconds(interval))
        Ping();
}
