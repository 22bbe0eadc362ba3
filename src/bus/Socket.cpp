#include "bus/Socket.h"

#include "platform/Log.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

bool SocketOpened = false;
QString LocalIPString;
std::array<uint8_t, 4> LocalIPOctets{};

namespace {
// The receive thread reads the descriptor to wait on it while the GUI thread
// may close and reopen the socket (a port change).
std::atomic<int> SocketFD{-1};

std::mutex WatchersMutex;
std::vector<int> Watchers;

void NotifyWatchers() {
    const std::lock_guard lock(WatchersMutex);
    for (const int fd : Watchers) {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
    }
}

// The receive step takes one datagram at a time, and none while a time
// point's list is being sent: the datagrams of a busy bus wait in the
// socket meanwhile. The system's default buffer holds well under a second of
// them, and a switch that arrives after it is full is lost.
constexpr int WantedReceiveBuffer = 4 * 1024 * 1024;

void EnlargeReceiveBuffer(int fd) {
    const int wanted = WantedReceiveBuffer;
    // The system caps SO_RCVBUF at net.core.rmem_max; a program allowed to
    // administer the network (root, or a service given CAP_NET_ADMIN) may
    // go past it.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0 &&
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted) != 0)
        qCWarning(lcBus, "Cannot enlarge the socket's receive buffer: %s", std::strerror(errno));
    int granted = 0;
    socklen_t length = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    // The system reports twice what it counts for datagrams (the rest is its
    // bookkeeping).
    if (granted / 2 < wanted)
        qCWarning(lcBus,
                  "The socket's receive buffer is %d bytes, less than the %d asked for: "
                  "raise net.core.rmem_max to keep switches from being lost on a busy bus",
                  granted / 2, wanted);
    else
        qCInfo(lcBus, "The socket's receive buffer is %d bytes", granted / 2);
}

bool ParseIPv4(const QString& text, in_addr* out) {
    const QByteArray ascii = text.trimmed().toLatin1();
    return inet_pton(AF_INET, ascii.constData(), out) == 1;
}
} // namespace

QString BroadcastAddressFor(const std::array<uint8_t, 4>& o) {
    const auto n = [](uint8_t v) { return QString::number(v); };
    if (o[0] < 128)
        return n(o[0]) + ".255.255.255";
    if (o[0] < 192)
        return n(o[0]) + "." + n(o[1]) + ".255.255";
    return n(o[0]) + "." + n(o[1]) + "." + n(o[2]) + ".255";
}

std::array<uint8_t, 4> IPOctetsFromString(const QString& address) {
    std::array<uint8_t, 4> octets{};
    const QStringList parts = address.split('.');
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok);
        octets[i] = ok ? static_cast<uint8_t>(v & 0xFF) : 0;
    }
    return octets;
}

bool pblInitUDP(const QString& localAddress, uint16_t port, bool showError) {
    pblCloseUDP();
    LocalIPString = localAddress;

    in_addr local{};
    bool bound = false;
    if (ParseIPv4(localAddress, &local)) {
        LocalIPOctets = IPOctetsFromString(localAddress);
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd >= 0) {
            // Bound to any address: a socket bound to a unicast address gets no
            // broadcasts here. No SO_REUSEADDR, so a port held elsewhere fails.
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(port);
            addr.sin_addr.s_addr = htonl(INADDR_ANY);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
                const int on = 1;
                setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
                EnlargeReceiveBuffer(fd);
                SocketFD = fd;
                SocketOpened = true;
                bound = true;
                NotifyWatchers();
            } else {
                qCWarning(lcBus, "Cannot bind the socket to port %u: %s", unsigned(port),
                          std::strerror(errno));
                close(fd);
            }
        }
    }
    if (!bound && showError)
        ShowMessageBox(MsgKind::Application, nullptr, QCoreApplication::applicationName(),
                       QStringLiteral("Fail to initialize UDP socket!"));
    return bound;
}

void pblCloseUDP() {
    if (SocketFD >= 0) {
        close(SocketFD);
        SocketFD = -1;
        NotifyWatchers();
    }
}

void pblWatchSocketChanges(int eventFd) {
    const std::lock_guard lock(WatchersMutex);
    Watchers.push_back(eventFd);
}

void pblUnwatchSocketChanges(int eventFd) {
    const std::lock_guard lock(WatchersMutex);
    Watchers.erase(std::remove(Watchers.begin(), Watchers.end(), eventFd), Watchers.end());
}

QString pblBroadcastSend(const uint8_t* data, int len) {
    if (SocketFD < 0)
        return QStringLiteral("Not sent: no socket");
    if (data == nullptr || len <= 0)
        return QStringLiteral("Not sent: empty");
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(BusDestinationPort);
    if (!ParseIPv4(BroadcastAddressFor(LocalIPOctets), &dest.sin_addr))
        return QStringLiteral("Not sent: no broadcast address for %1").arg(LocalIPString);
    if (sendto(SocketFD, data, static_cast<size_t>(len), 0,
               reinterpret_cast<const sockaddr*>(&dest), sizeof dest) < 0)
        return QStringLiteral("Send failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

int pblRecvFrom(uint8_t* buf, int cap, QString* fromAddress) {
    if (SocketFD < 0 || buf == nullptr || cap <= 0)
        return -1;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // MSG_TRUNC reports the datagram's real length, so one longer than the
    // buffer is recognised and dropped instead of being handed on cut short.
    const ssize_t got = recvfrom(SocketFD, buf, static_cast<size_t>(cap), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (got <= 0)
        return got == 0 ? 0 : -1;
    if (got > cap)
        return -1;
    if (fromAddress) {
        char text[INET_ADDRSTRLEN] = {};
        if (from.sin_family == AF_INET && inet_ntop(AF_INET, &from.sin_addr, text, sizeof text))
            *fromAddress = QString::fromLatin1(text);
        else
            fromAddress->clear();
    }
    return static_cast<int>(got);
}

int pblSocketDescriptor() {
    return SocketFD;
}

uint16_t pblBoundPort() {
    if (SocketFD < 0)
        return 0;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(SocketFD, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}
