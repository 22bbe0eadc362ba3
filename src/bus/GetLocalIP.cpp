/*
 * Lists the computer's IPv4 addresses from the interfaces that are up, non-loopback first, falling
 * back to resolving the host name when the interfaces give none. StoreLocalIPList copies them into
 * the five-slot LocalIPList. SelectLocalAddress refreshes that list, keeps the configured address
 * when the machine has it and otherwise takes the first. It writes the choice to System.ini only
 * when no address was configured, and sets LocalIPString and LocalIPOctets.
 */
#include "bus/GetLocalIP.h"

#include "bus/Socket.h"
#include "model/PublicVariable.h"
#include "store/IniFile.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::array<QString, LocalIPListSize> LocalIPList;

namespace {
QString DottedText(const in_addr& a) {
    char text[INET_ADDRSTRLEN] = {};
    // A conversion failure gives "", which every caller skips.
    if (!inet_ntop(AF_INET, &a, text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

// Blanks and control characters around an address, as a hand-edited list may hold.
QString TrimAddress(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

QStringList ResolveHostName(const QString& hostName) {
    QStringList out;
    if (hostName.isEmpty())
        return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    // On any resolver error the list is empty and nothing was allocated, so there is nothing to
    // free.
    if (getaddrinfo(hostName.toLocal8Bit().constData(), nullptr, &hints, &result) != 0)
        return out;
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr)
            continue;
        const QString text = DottedText(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr);
        // An address given more than once is kept once.
        if (!text.isEmpty() && !out.contains(text))
            out << text;
    }
    freeaddrinfo(result);
    return out;
}
} // namespace

QString GetLocalComputerName() {
    char name[256] = {};
    // One byte is held back so the name stays zero-terminated even when gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QStringList OrderLocalAddresses(const QStringList& nonLoopback, const QStringList& loopback) {
    const qsizetype reserved = loopback.isEmpty() ? 0 : 1;
    QStringList out = nonLoopback.mid(0, LocalIPListSize - reserved);
    for (const QString& a : loopback) {
        if (out.size() >= LocalIPListSize)
            break;
        out << a;
    }
    return out;
}

QStringList ComputerIPv4Addresses() {
    QStringList nonLoopback, loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // Interfaces that are down, have no address or are not IPv4 are skipped.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        const QString text = DottedText(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr);
        // An address on two interfaces is counted once.
        if (text.isEmpty() || nonLoopback.contains(text) || loopback.contains(text))
            continue;
        ((i->ifa_flags & IFF_LOOPBACK) ? loopback : nonLoopback) << text;
    }
    freeifaddrs(list);
    return OrderLocalAddresses(nonLoopback, loopback);
}

void StoreLocalIPList(const QStringList& addresses) {
    for (int i = 0; i < LocalIPListSize; ++i)
        LocalIPList[i] = i < addresses.size() ? addresses[i] : QString();
}

QString GetLocalIP(const QString& hostName) {
    QStringList addresses = ComputerIPv4Addresses();
    // The host name is resolved only when the interfaces give no address.
    if (addresses.isEmpty())
        addresses = ResolveHostName(hostName);
    if (addresses.isEmpty())
        return {};
    StoreLocalIPList(addresses);
    return LocalIPList[0];
}

QString SelectLocalAddressFrom(const QStringList& computerAddresses, const QString& configured,
                               bool* replaced) {
    const QString wanted = TrimAddress(configured);
    // A configured address that appears only after the fifth entry counts as absent.
    for (int i = 0; i < LocalIPListSize && i < computerAddresses.size(); ++i) {
        const QString candidate = TrimAddress(computerAddresses[i]);
        if (!candidate.isEmpty() && candidate == wanted) {
            if (replaced)
                *replaced = false;
            return candidate;
        }
    }
    if (replaced)
        *replaced = true;
    // No match, or a blank configured address, yields the first entry, which is "" when the list
    // is empty or its first slot is.
    return computerAddresses.isEmpty() ? QString() : TrimAddress(computerAddresses[0]);
}

QString SelectLocalAddress(const QString& configured) {
    // When no address is found, LocalIPList keeps what it held before.
    GetLocalIP(GetLocalComputerName());
    // Always five entries, the unused ones "", so the choice reads the whole array.
    const QStringList known(LocalIPList.begin(), LocalIPList.end());
    bool replaced = false;
    const QString chosen = SelectLocalAddressFrom(known, configured, &replaced);
    // An address the installer set stays in the file even while the
    // machine does not have it (at boot, before the network is up): writing
    // the fallback there would keep the program on it for good. Only an
    // empty setting is filled in.
    if (replaced && SystemIniFile && TrimAddress(configured).isEmpty())
        SystemIniFile->WriteString(QStringLiteral("ip"), QStringLiteral("ip"), chosen);
    LocalIPString = chosen;
    LocalIPOctets = IPOctetsFromString(chosen);
    return chosen;
}
