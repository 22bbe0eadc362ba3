/*
 * Holds a port by binding a plain socket to it. It tells whether a port is taken by reading the
 * kernel's IPv4 UDP table.
 */
#include "support/Ports.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

PortHolder::PortHolder(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t len = sizeof a;
    // The port is read back from the socket, which gives the system's choice for port 0. If
    // binding fails, port() stays 0.
    if (bound_ && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
}

PortHolder::~PortHolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

uint16_t FreeUdpPort() {
    const PortHolder holder(0);
    return holder.port();
}

bool UdpPortBound(uint16_t port) {
    QFile f("/proc/net/udp");
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The table gives each local address as hex "IP:PORT" with four upper-case digits. For
    // example, port 6000 needs field 1 to end in ":1770", and port 255 in ":00FF".
    const QByteArray needle =
        ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + " ";
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && (fields[1] + " ").endsWith(needle))
            return true;
    }
    return false;
}
