/*
 * Builds the private network on a thread of its own. The thread leaves the process's network
 * namespace, brings up loopback and, when asked, creates a TUN interface, gives it the address and
 * brings it up. It then runs fn there and closes its descriptors. Each failing step records its
 * call and errno as the reason and keeps fn from running.
 */
#include "support/PrivateNetwork.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
// Reads errno, so it must be called right after the call that failed.
QString Failed(const char* what) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool SetUp(int ctl, const char* name, QString* why) {
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    if (::ioctl(ctl, SIOCGIFFLAGS, &ifr) != 0) {
        *why = Failed("SIOCGIFFLAGS");
        return false;
    }
    // The current flags are read first, so that setting IFF_UP keeps the others.
    ifr.ifr_flags |= IFF_UP;
    if (::ioctl(ctl, SIOCSIFFLAGS, &ifr) != 0) {
        *why = Failed("SIOCSIFFLAGS");
        return false;
    }
    return true;
}
} // namespace

bool RunInPrivateNetwork(const QString& address, const std::function<void()>& fn, QString* why) {
    bool ran = false;
    QString reason;
    // The namespace belongs to this thread only, and ends with it.
    std::thread t([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            reason = Failed("unshare(CLONE_NEWNET)");
            return;
        }
        const int ctl = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (ctl < 0) {
            reason = Failed("socket");
            return;
        }
        int tun = -1;
        bool ok = SetUp(ctl, "lo", &reason);
        if (ok && !address.isEmpty()) {
            tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
            ifreq ifr{};
            std::strncpy(ifr.ifr_name, "cuelarktest0", IFNAMSIZ - 1);
            ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
            if (tun < 0 || ::ioctl(tun, TUNSETIFF, &ifr) != 0) {
                reason = Failed("/dev/net/tun");
                ok = false;
            } else {
                auto* in = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
                in->sin_family = AF_INET;
                ok = ::inet_pton(AF_INET, address.toLatin1().constData(), &in->sin_addr) == 1 &&
                     ::ioctl(ctl, SIOCSIFADDR, &ifr) == 0;
                if (!ok)
                    reason = Failed("SIOCSIFADDR");
                ok = ok && SetUp(ctl, ifr.ifr_name, &reason);
            }
        }
        if (ok) {
            fn();
            ran = true;
        }
        // The TUN descriptor stays open until fn has returned, because a non-persistent TUN
        // interface lasts only while its descriptor is open.
        if (tun >= 0)
            ::close(tun);
        ::close(ctl);
    });
    // The thread captures the locals by reference, so it is joined before they go out of scope.
    // *why is empty when fn ran.
    t.join();
    if (why)
        *why = reason;
    return ran;
}
