#include "platform/ServiceNotify.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    if (path.isEmpty() || (path[0] != '/' && path[0] != '@'))
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (addr.sun_path[0] == '@')
        addr.sun_path[0] = '\0'; // an abstract socket
    const socklen_t len =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool sent =
        ::sendto(fd, state.constData(), static_cast<size_t>(state.size()), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&addr), len) == state.size();
    ::close(fd);
    return sent;
}

int WatchdogPingIntervalMs() {
    bool ok = false;
    const qulonglong usec = qgetenv("WATCHDOG_USEC").toULongLong(&ok);
    if (!ok || usec == 0)
        return 0;
    const QByteArray pid = qgetenv("WATCHDOG_PID");
    if (!pid.isEmpty() && pid.toLongLong() != static_cast<qlonglong>(::getpid()))
        return 0;
    return static_cast<int>(qMax<qulonglong>(1, usec / 2000));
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
    static const int interval = WatchdogPingIntervalMs();
    if (interval <= 0)
        return;
    if (Clock::now() - lastPing() >= std::chrono::milliseconds(interval))
        Ping();
}
