// The UDP endpoint, the broadcast destination and the choice of the local
// address. Everything sent goes to loopback and is captured by a BusPeer.
#include "bus/GetLocalIP.h"
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "model/PublicVariable.h"
#include "store/IniFile.h"
#include "support/BusPeer.h"
#include "support/LoopbackBus.h"
#include "support/MessageRecorder.h"
#include "support/PrivateNetwork.h"
#include "support/UdpSocket.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Holds a port the way another program would: bound to any address, with or
// without SO_REUSEADDR. Port 0 picks a free one.
class PortHolder {
  public:
    // Binds through BindUdpSocket, with SO_REUSEADDR only when asked, then reads the kernel-chosen
    // port back with getsockname; that is how port 0 turns into a real number. If the bind fails,
    // fd_ stays negative and port_ stays 0, which ok() reports.
    PortHolder(uint16_t port, bool reuseAddress) {
        std::vector<SocketOption> options;
        if (reuseAddress)
            options.push_back({SO_REUSEADDR, 1});
        fd_ = BindUdpSocket(port, false, options);
        if (fd_ < 0)
            return;
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    // Closing the descriptor releases the port; the tests rely on this to show that a port is free
    // again.
    ~PortHolder() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port that is free right now.
uint16_t FreePort() {
    // h closes its socket on return, so the caller gets the number of a port that nothing in this
    // process holds.
    PortHolder h(0, false);
    return h.port();
}

class UdpFixture : public ::testing::Test {
  protected:
    // Each test starts with no open socket and loopback as the local address. The application is
    // renamed Cuelark because the error-message checks expect that title, and the old name is kept
    // so TearDown can put it back.
    void SetUp() override {
        ResetBusState();
        pblCloseUDP();
        LocalIPOctets = {127, 0, 0, 1};
        savedTitle = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName("Cuelark");
    }
    void TearDown() override {
        pblCloseUDP();
        LocalIPString.clear();
        LocalIPOctets = {127, 0, 0, 1};
        // Cleared here, before a derived fixture's ini member is destroyed, so the global never
        // points at a freed TIniFile.
        SystemIniFile = nullptr;
        QCoreApplication::setApplicationName(savedTitle);
    }
    void SendWorkedExample() {
        const uint8_t payload[] = {0x01, 0x05};
        // Sends the two payload bytes 0x01 0x05, with 0x0002, 1 and 20 as the other arguments. The
        // receiving tests check only the length, the source and the first four bytes of what
        // arrives.
        pblSendBUF(payload, 2, 0x0002, 1, 20, false);
    }

    MessageRecorder messages;
    QString savedTitle;
};

// ---- Opening and closing ----------------------------------------------------

using UdpEndpoint = UdpFixture;

TEST_F(UdpEndpoint, BindRefusedWhilePortIsHeld) {
    struct Case {
        const char* name;
        bool holderReusesAddress;
        bool showError;
    };
    // Each holder kind is tried with the message on and off. With it on, exactly one application
    // message titled Cuelark is expected, and with it off none; in every case the descriptor stays
    // -1.
    const Case cases[] = {{"plain holder, with message", false, true},
                          {"plain holder, quiet", false, false},
                          // The program's socket never shares its port, even
                          // with a holder that would allow sharing.
                          {"sharing holder, with message", true, true},
                          {"sharing holder, quiet", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A fresh holder per case, closed at the end of the iteration, so one case's port never
        // affects the next.
        PortHolder holder(0, c.holderReusesAddress);
        ASSERT_TRUE(holder.ok());
        EXPECT_FALSE(pblInitUDP("127.0.0.1", holder.port(), c.showError));
        EXPECT_EQ(pblSocketDescriptor(), -1);
        if (c.showError) {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].kind, MsgKind::Application);
            EXPECT_EQ(messages.messages[0].title, "Cuelark");
            EXPECT_EQ(messages.messages[0].text, "Fail to initialize UDP socket!");
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

TEST_F(UdpEndpoint, LocalAddressThatIsNotAnAddressFailsTheBind) {
    for (const char* address : {"", "not an address", "192.168.1", "300.1.2.3"}) {
        SCOPED_TRACE(address);
        messages.clear();
        EXPECT_FALSE(pblInitUDP(address, FreePort(), true));
        EXPECT_EQ(pblSocketDescriptor(), -1);
        EXPECT_EQ(messages.texts(), QStringList{"Fail to initialize UDP socket!"});
    }
}

TEST_F(UdpEndpoint, CloseWithoutOpenSocketDoesNothingAndCloseFreesThePort) {
    // Closing twice with nothing open must leave the state at descriptor -1 and bound port 0.
    pblCloseUDP();
    pblCloseUDP();
    EXPECT_EQ(pblSocketDescriptor(), -1);
    EXPECT_EQ(pblBoundPort(), 0);

    const uint16_t port = FreePort();
    ASSERT_TRUE(pblInitUDP("127.0.0.1", port, false));
    EXPECT_TRUE(SocketOpened);
    EXPECT_EQ(pblBoundPort(), port);
    // A plain bind on the same port fails while the endpoint is open, which shows that the
    // endpoint really holds it.
    EXPECT_FALSE(PortHolder(port, false).ok()) << "the open socket holds its port";
    pblCloseUDP();
    EXPECT_EQ(pblSocketDescriptor(), -1);
    EXPECT_TRUE(PortHolder(port, false).ok()) << "closing gives the port back";
    EXPECT_TRUE(messages.messages.empty());
}

// A second open without a close must let go of the first port, so a plain holder can bind it
// afterwards.
TEST_F(UdpEndpoint, ReopeningOnAnotherPortReleasesTheFirst) {
    const uint16_t first = FreePort();
    ASSERT_TRUE(pblInitUDP("127.0.0.1", first, false));
    const uint16_t second = FreePort();
    ASSERT_TRUE(pblInitUDP("127.0.0.1", second, false));
    EXPECT_EQ(pblBoundPort(), second);
    EXPECT_TRUE(PortHolder(first, false).ok());
}

TEST_F(UdpEndpoint, PacketsGoToPort6000WhileBoundTo15000) {
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    // Unlike the other tests, this one uses a fixed port, so the assertion message names the
    // likely reason it could fail.
    ASSERT_TRUE(pblInitUDP("127.0.0.1", 15000, true)) << "port 15000 is taken on this machine";
    EXPECT_EQ(LocalIPString, "127.0.0.1");
    peer.drain();
    SendWorkedExample();
    const auto d = peer.receiveFrom(15000, 2000);
    ASSERT_TRUE(d) << "nothing arrived on port 6000";
    EXPECT_EQ(d->fromAddress, "127.0.0.1");
    // The worked example arrives as 29 bytes, and its first four are the local address octets 127
    // 0 0 1 set in SetUp.
    EXPECT_EQ(d->bytes.size(), 29u);
    EXPECT_EQ(Bytes(d->bytes.begin(), d->bytes.begin() + 4), (Bytes{127, 0, 0, 1}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(UdpEndpoint, NothingIsSentWithoutAnOpenSocket) {
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    const uint16_t port = FreePort();
    ASSERT_TRUE(pblInitUDP("127.0.0.1", port, false));
    pblCloseUDP();
    peer.drain();
    // The socket was opened and then closed, so this send must produce nothing; 300 ms of silence
    // is taken as nothing sent.
    SendWorkedExample();
    EXPECT_FALSE(peer.receiveFrom(port, 300));
    EXPECT_TRUE(messages.messages.empty());
}

// ---- Receiving ----------------------------------------------------------------

TEST_F(UdpEndpoint, ReceiveTakesOneDatagramWithoutBlocking) {
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(pblInitUDP("127.0.0.1", FreePort(), false));
    std::vector<uint8_t> buf(UDPReceiveBufferSize, 0);
    QString from = "unchanged";
    // With nothing queued, the call must return zero or less at once; a blocking socket would hang
    // the test here.
    EXPECT_LE(pblRecvFrom(buf.data(), static_cast<int>(buf.size()), &from), 0)
        << "nothing is waiting, the call must return at once";

    // Waits up to 2 s until a datagram is readable, so each receive below finds its datagram
    // already queued.
    auto waitReadable = [] {
        pollfd p{pblSocketDescriptor(), POLLIN, 0};
        return poll(&p, 1, 2000) == 1;
    };

    // One longer than the receive buffer is dropped whole; the next one is intact.
    const Bytes tooLong(UDPReceiveBufferSize + 1, 0xAA);
    Bytes good(29);
    for (size_t i = 0; i < good.size(); ++i)
        good[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(peer.send(tooLong, pblBoundPort()));
    ASSERT_TRUE(peer.send(good, pblBoundPort()));

    ASSERT_TRUE(waitReadable());
    // The oversized datagram, UDPReceiveBufferSize + 1 bytes, comes back as a negative result
    // rather than a truncated read. It is used up by that call, so the next call gets the 29-byte
    // one.
    EXPECT_LT(pblRecvFrom(buf.data(), static_cast<int>(buf.size()), &from), 0);
    ASSERT_TRUE(waitReadable());
    const int got = pblRecvFrom(buf.data(), static_cast<int>(buf.size()), &from);
    ASSERT_EQ(got, 29);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + got), good);
    // The sender's address is written into from as dotted text.
    EXPECT_EQ(from, "127.0.0.1");
    // After the two datagrams the queue is empty again.
    EXPECT_LE(pblRecvFrom(buf.data(), static_cast<int>(buf.size()), &from), 0);
}

// While a time point's list is sent nothing is taken from the socket: a busy
// bus's datagrams wait there. Three seconds at 200 a second, and then the
// switch that matters, must all still be there when the receive step comes
// back, in the order they came. (The socket asks for 4 MB: granted up to
// net.core.rmem_max, or whole to root, as the tests run.)
TEST_F(UdpEndpoint, ABacklogOfABusyBusIsKeptWhole) {
    BusPeer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(pblInitUDP("127.0.0.1", FreePort(), false));
    // 600 datagrams stand for three seconds at 200 a second, and the distinct last one stands for
    // the switch that must not be lost.
    constexpr int Traffic = 600;
    Bytes datagram(29, 0x11);
    for (int i = 0; i < Traffic; ++i)
        ASSERT_TRUE(peer.send(datagram, pblBoundPort())) << i;
    const Bytes last(29, 0x5A);
    ASSERT_TRUE(peer.send(last, pblBoundPort()));

    std::vector<uint8_t> buf(UDPReceiveBufferSize, 0);
    int taken = 0;
    Bytes lastTaken;
    // Reads until half a second passes with nothing readable, and every read must succeed. Passing
    // nullptr shows that the sender address is optional.
    for (;;) {
        pollfd p{pblSocketDescriptor(), POLLIN, 0};
        if (poll(&p, 1, 500) != 1)
            break;
        const int got = pblRecvFrom(buf.data(), static_cast<int>(buf.size()), nullptr);
        ASSERT_GT(got, 0);
        lastTaken.assign(buf.begin(), buf.begin() + got);
        ++taken;
    }
    // All 601 arrive and the marker comes last, so none were dropped and the order held.
    EXPECT_EQ(taken, Traffic + 1);
    EXPECT_EQ(lastTaken, last);
}

TEST_F(UdpEndpoint, ReceiveWithoutSocketFails) {
    std::vector<uint8_t> buf(UDPReceiveBufferSize);
    // Without an open socket the call returns a negative value.
    EXPECT_LT(pblRecvFrom(buf.data(), static_cast<int>(buf.size()), nullptr), 0);
}

// ---- Destination rule -----------------------------------------------------------

TEST(UdpDestination, BroadcastAddressFollowsTheFirstOctet) {
    struct Case {
        std::array<uint8_t, 4> local;
        const char* broadcast;
    };
    const Case cases[] = {
        {{10, 1, 2, 3}, "10.255.255.255"},    {{172, 16, 5, 9}, "172.16.255.255"},
        {{192, 168, 1, 10}, "192.168.1.255"}, {{230, 1, 2, 3}, "230.1.2.255"},
        {{127, 0, 0, 1}, "127.255.255.255"},  {{0, 9, 9, 9}, "0.255.255.255"},
        {{128, 7, 8, 9}, "128.7.255.255"},    {{191, 7, 8, 9}, "191.7.255.255"},
        {{255, 7, 8, 9}, "255.7.8.255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BroadcastAddressFor(c.local), c.broadcast) << c.broadcast;
}

TEST(UdpDestination, OctetsKeepTheLowEightBitsOfEachPart) {
    struct Case {
        const char* text;
        std::array<uint8_t, 4> octets;
    };
    // Each dotted part keeps its low eight bits, so 300 (256 + 44) becomes 44. A part that is not
    // a number, or is missing, reads as 0, and surrounding blanks are ignored.
    const Case cases[] = {
        {"192.168.1.10", {192, 168, 1, 10}}, {"127.0.0.1", {127, 0, 0, 1}},
        {"300.1.2.3", {44, 1, 2, 3}},        {"", {0, 0, 0, 0}},
        {"10.x.2", {10, 0, 2, 0}},           {" 10.1.2.3 ", {10, 1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IPOctetsFromString(c.text), c.octets) << c.text;
}

// ---- Local addresses ---------------------------------------------------------------

TEST(UdpLocalAddress, SelectionTable) {
    // Seven addresses, more than the five that are compared, so the sixth can be shown to go
    // unseen.
    const QStringList seven = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4",
                               "10.0.0.5", "10.0.0.6", "10.0.0.7"};
    struct Case {
        const char* name;
        QStringList addresses;
        QString configured;
        QString chosen;
        bool replaced;
    };
    // Only the first five entries are compared with the configured address, after trimming blanks
    // and control characters. When none matches, the first entry is chosen even if it is empty,
    // and replaced is set. With no entries at all, the result is empty.
    const Case cases[] = {
        {"configured first", {"192.168.1.10", "127.0.0.1"}, "192.168.1.10", "192.168.1.10", false},
        {"configured last of five", seven, "10.0.0.5", "10.0.0.5", false},
        {"configured sixth is not seen", seven, "10.0.0.6", "10.0.0.1", true},
        {"configured not found", {"192.168.1.10", "127.0.0.1"}, "10.9.9.9", "192.168.1.10", true},
        {"configured empty", {"192.168.1.10"}, "", "192.168.1.10", true},
        {"blanks and control characters around an entry",
         {" 192.168.1.10\t", "\r127.0.0.1\n"},
         "127.0.0.1",
         "127.0.0.1",
         false},
        {"empty entries never match", {"", "127.0.0.1"}, "", "", true},
        {"no addresses at all", {}, "127.0.0.1", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // replaced starts at the opposite of the expected value, so the check proves that the
        // function wrote it.
        bool replaced = !c.replaced;
        EXPECT_EQ(SelectLocalAddressFrom(c.addresses, c.configured, &replaced), c.chosen);
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(UdpLocalAddress, ListHoldsAtMostFiveAndClearsTheRest) {
    // Of seven addresses only the first five are kept. A shorter list then blanks the slots it
    // does not fill instead of leaving the old entries there.
    StoreLocalIPList(
        {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7"});
    EXPECT_EQ(LocalIPList,
              (std::array<QString, 5>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}));
    StoreLocalIPList({"10.0.0.9", "127.0.0.1"});
    EXPECT_EQ(LocalIPList, (std::array<QString, 5>{"10.0.0.9", "127.0.0.1", "", "", ""}));
}

TEST(UdpLocalAddress, LoopbackComesLastAndAlwaysKeepsASlot) {
    struct Case {
        const char* name;
        QStringList nonLoopback;
        QStringList loopback;
        QStringList ordered;
    };
    // Other addresses come first. When loopback exists they fill at most four slots, leaving the
    // fifth for the first loopback address. Loopback takes more slots when there is room, and
    // without loopback all five slots go to other addresses.
    const Case cases[] = {
        {"few",
         {"10.0.0.1", "192.168.1.10"},
         {"127.0.0.1"},
         {"10.0.0.1", "192.168.1.10", "127.0.0.1"}},
        {"many",
         {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"},
         {"127.0.0.1", "127.0.1.1"},
         {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "127.0.0.1"}},
        {"only loopback", {}, {"127.0.0.1", "127.0.1.1"}, {"127.0.0.1", "127.0.1.1"}},
        {"no loopback",
         {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"},
         {},
         {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}},
        {"room for two loopback",
         {"10.0.0.1"},
         {"127.0.0.1", "127.0.1.1"},
         {"10.0.0.1", "127.0.0.1", "127.0.1.1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrderLocalAddresses(c.nonLoopback, c.loopback), c.ordered) << c.name;
}

TEST(UdpLocalAddress, ThisComputerListsLoopbackLast) {
    const QStringList addresses = ComputerIPv4Addresses();
    ASSERT_LE(addresses.size(), 5);
    ASSERT_TRUE(addresses.contains("127.0.0.1")) << addresses.join(", ").toStdString();
    bool inLoopback = false;
    for (const QString& a : addresses) {
        if (a.startsWith("127."))
            inLoopback = true;
        else
            EXPECT_FALSE(inLoopback) << "non-loopback " << a.toStdString() << " after loopback";
    }
}

class UdpSelectLocalAddress : public UdpFixture {
  protected:
    // Writes a System.ini that holds only a SubnetID, so no ip key exists yet. The global
    // SystemIniFile is then pointed at it for SelectLocalAddress to read and write.
    void SetUp() override {
        UdpFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[SubnetID]\r\nSubnetID=1\r\n");
        f.close();
        ini = std::make_unique<TIniFile>(iniPath());
        SystemIniFile = ini.get();
    }
    QString iniPath() const { return dir.path() + "/System.ini"; }

    QTemporaryDir dir;
    std::unique_ptr<TIniFile> ini;
};

TEST_F(UdpSelectLocalAddress, ConfiguredLoopbackIsKeptAndNotWritten) {
    EXPECT_EQ(SelectLocalAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(LocalIPString, "127.0.0.1");
    EXPECT_EQ(LocalIPOctets, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    // A configured address that is found is not written back, so the ip key is still missing.
    EXPECT_EQ(ini->ReadString("ip", "ip", "<missing>"), "<missing>");
}

// On a machine whose only interfaces are one at 198.51.100.7 and loopback,
// an address it does not have gives way to 198.51.100.7. The file keeps a
// configured address (the machine may get it later: at boot the network
// comes up after the program); an empty setting is filled in.
TEST_F(UdpSelectLocalAddress, UnknownAddressGivesWayButAConfiguredOneStaysFiled) {
    struct Case {
        const char* configured;
        const char* filed;
    };
    for (const Case& c : {Case{"203.0.113.77", "203.0.113.77"}, Case{"", "198.51.100.7"}}) {
        SCOPED_TRACE(c.configured);
        ini->WriteString("ip", "ip", c.configured);
        QString chosen, why;
        if (!RunInPrivateNetwork(
                "198.51.100.7", [&] { chosen = SelectLocalAddress(c.configured); }, &why))
            GTEST_SKIP() << "no private network here: " << why.toStdString();
        EXPECT_EQ(chosen, "198.51.100.7");
        // The stored list follows the ordering rule: the other address first, then loopback, then
        // blanks.
        EXPECT_EQ(LocalIPList, (std::array<QString, 5>{"198.51.100.7", "127.0.0.1", "", "", ""}));
        EXPECT_EQ(LocalIPString, "198.51.100.7");
        EXPECT_EQ(LocalIPOctets, (std::array<uint8_t, 4>{198, 51, 100, 7}));
        EXPECT_EQ(ini->ReadString("IP", "IP", "<missing>"), c.filed);
        // Choosing an address sets the globals and the file but leaves the socket closed.
        EXPECT_EQ(pblSocketDescriptor(), -1) << "choosing an address opens nothing";
    }
}

} // namespace
