// What framing and sending one packet costs, next to a bare sendto of the same
// bytes, and how late the blocking pause of a command list puts packets on the
// wire. Everything goes to loopback: local address 127.0.0.1, broadcast
// 127.255.255.255, port 6000.
#include "bus/BusTraffic.h"
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "commands/Dispatch.h"
#include "model/PublicVariable.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono;

const uint8_t WorkedPayload[] = {0x01, 0x05};

// Fixes the identity globals that go into every frame, then opens the program's socket on
// loopback; it reports failure unless the broadcast address derived from the local octets is the
// loopback one, so nothing these benchmarks send leaves the machine.
bool OpenProgramSocket() {
    OwnSubnetID = 1;
    OwnDeviceID = 250;
    BusGeneration = 3;
    return pblInitUDP("127.0.0.1", 0, false) &&
           BroadcastAddressFor(LocalIPOctets) == "127.255.255.255";
}

// A plain broadcasting socket for the bare sendto.
class BareSender {
  public:
    BareSender() {
        // Without SO_BROADCAST the kernel refuses a sendto to a broadcast address, so the bare
        // send would fail at once instead of costing a real send.
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        dest_.sin_family = AF_INET;
        dest_.sin_port = htons(BusDestinationPort);
        inet_pton(AF_INET, "127.255.255.255", &dest_.sin_addr);
    }
    ~BareSender() { close(fd_); }
    void send(const uint8_t* data, size_t len) {
        sendto(fd_, data, len, 0, reinterpret_cast<const sockaddr*>(&dest_), sizeof dest_);
    }

  private:
    int fd_ = -1;
    sockaddr_in dest_{};
};

// Frames once into a buffer of full send size, then shrinks it to the length FrameDatagram
// returned, so the bare sender sends exactly the bytes the framing produces under the current
// globals.
std::vector<uint8_t> WorkedDatagram() {
    std::vector<uint8_t> out(UDPSendBufferSize);
    out.resize(static_cast<size_t>(FrameDatagram(out, WorkedPayload, 2, 0x0002, 1, 20, false)));
    return out;
}

void BM_FramePacket(benchmark::State& state) {
    // Sets the globals the frame depends on without opening any socket, so only the framing is
    // timed.
    OwnSubnetID = 1;
    OwnDeviceID = 250;
    BusGeneration = 3;
    LocalIPOctets = {127, 0, 0, 1};
    std::array<uint8_t, UDPSendBufferSize> out{};
    for (auto _ : state) {
        // DoNotOptimize keeps the returned length and ClobberMemory makes the writes into out
        // count, so the compiler cannot drop the framing as unused.
        benchmark::DoNotOptimize(FrameDatagram(out, WorkedPayload, 2, 0x0002, 1, 20, false));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FramePacket);

void BM_pblSendBUF(benchmark::State& state) {
    if (!OpenProgramSocket()) {
        state.SkipWithError("cannot open the program's socket on loopback");
        return;
    }
    for (auto _ : state)
        pblSendBUF(WorkedPayload, 2, 0x0002, 1, 20, false);
    // Closed after each run so that the next benchmark's OpenProgramSocket starts from no socket.
    pblCloseUDP();
}
BENCHMARK(BM_pblSendBUF);

void BM_BareSendto(benchmark::State& state) {
    const std::vector<uint8_t> datagram = WorkedDatagram();
    BareSender sender;
    for (auto _ : state)
        sender.send(datagram.data(), datagram.size());
}
BENCHMARK(BM_BareSendto);

// Two kinds of work measured in alternating batches of 256, so that their
// ratio is taken under the same load; the mean time of one of each.
template <typename A, typename B>
std::pair<double, double> AlternatingBatches(benchmark::State& state, A first, B second) {
    constexpr int Batch = 256;
    nanoseconds a{0}, b{0};
    int64_t batches = 0;
    // Each iteration runs 512 calls, 256 of each kind; the per-iteration time the framework
    // reports covers both together, and the returned means are the figures that matter.
    for (auto _ : state) {
        auto t0 = steady_clock::now();
        for (int i = 0; i < Batch; ++i)
            first();
        auto t1 = steady_clock::now();
        for (int i = 0; i < Batch; ++i)
            second();
        auto t2 = steady_clock::now();
        a += t1 - t0;
        b += t2 - t1;
        ++batches;
    }
    // The total time of each kind is divided by its call count: 1000 batches give 256,000 calls,
    // so 51.2 ms in total is 200 ns per call.
    const double runs = static_cast<double>(batches) * Batch;
    return {static_cast<double>(a.count()) / runs, static_cast<double>(b.count()) / runs};
}

// pblSendBUF costs / bare sendto costs.
void BM_SendOverhead(benchmark::State& state) {
    if (!OpenProgramSocket()) {
        state.SkipWithError("cannot open the program's socket on loopback");
        return;
    }
    const std::vector<uint8_t> datagram = WorkedDatagram();
    BareSender sender;
    const auto [framedNs, bareNs] = AlternatingBatches(
        state, [] { pblSendBUF(WorkedPayload, 2, 0x0002, 1, 20, false); },
        [&] { sender.send(datagram.data(), datagram.size()); });
    pblCloseUDP();
    state.counters["pblSendBUF_ns"] = framedNs;
    state.counters["sendto_ns"] = bareNs;
    // A bare time of zero would divide by zero; the ratio is then reported as 0.
    state.counters["ratio"] = bareNs > 0 ? framedNs / bareNs : 0;
}
BENCHMARK(BM_SendOverhead);

// What the bus recording adds to a send: pblSendBUF as the program runs it
// (framing, sendto, recording) against the recording of the same datagram
// alone. Without recording a send would cost the difference:
// with_over_without is send / (send - recording).
void BM_RecordingCost(benchmark::State& state) {
    if (!OpenProgramSocket()) {
        state.SkipWithError("cannot open the program's socket on loopback");
        return;
    }
    const std::vector<uint8_t> datagram = WorkedDatagram();
    const auto [sendNs, recordNs] = AlternatingBatches(
        state, [] { pblSendBUF(WorkedPayload, 2, 0x0002, 1, 20, false); },
        [&] {
            BusTraffic().Record(TBusDirection::Sent, datagram, QString(), QStringLiteral("Sent"));
        });
    pblCloseUDP();
    state.counters["send_ns"] = sendNs;
    state.counters["record_ns"] = recordNs;
    // With send 2000 ns and record 500 ns this gives 2000 / 1500, about 1.33; when the recording
    // is not measured cheaper than the whole send, the difference would be zero or negative and 0
    // is reported.
    state.counters["with_over_without"] = sendNs > recordNs ? sendNs / (sendNs - recordNs) : 0;
}
BENCHMARK(BM_RecordingCost);

// Receives the program's packets on port 6000 with the kernel's arrival stamps.
class StampingReceiver {
  public:
    StampingReceiver() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        const int on = 1;
        // SO_TIMESTAMPNS makes the kernel attach each datagram's arrival time in nanoseconds as
        // wall-clock time, which is why the stamps are compared on system_clock.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(BusDestinationPort);
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        // On a failed bind the descriptor is closed and set to -1, so ok() reports false and the
        // destructor skips the close.
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~StampingReceiver() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // Arrival stamp of the next datagram from fromPort, or nothing after timeoutMs.
    std::optional<system_clock::time_point> next(uint16_t fromPort, int timeoutMs) {
        const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
        while (steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            // Each poll waits only the milliseconds left; a timeout or poll error goes back to the
            // deadline check, and with under a millisecond left the wait is truncated to 0 and the
            // loop polls until the deadline passes.
            if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0))) <= 0)
                continue;
            uint8_t buf[2048];
            sockaddr_in from{};
            iovec iov{buf, sizeof buf};
            // Room for exactly one control message carrying a timespec, aligned as the CMSG macros
            // require.
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))] = {};
            msghdr msg{};
            msg.msg_name = &from;
            msg.msg_namelen = sizeof from;
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            // A datagram from any other source port is read and discarded, so only the program's
            // own packets are counted.
            if (recvmsg(fd_, &msg, 0) < 0 || ntohs(from.sin_port) != fromPort)
                continue;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec ts;
                    std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                    return system_clock::time_point(duration_cast<system_clock::duration>(
                        seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
                }
            }
            // If the kernel attached no stamp, the time of reading stands in, which is at or after
            // the real arrival.
            return system_clock::now();
        }
        return std::nullopt;
    }

  private:
    int fd_ = -1;
};

// A list with DelayMS 1000, 0, 500 and -10 sent with the real pause: each
// packet is due at 0, 1000, 1050 and 1550 ms after the list starts.
void BM_ListPauseLateness(benchmark::State& state) {
    StampingReceiver receiver;
    if (!receiver.ok() || !OpenProgramSocket()) {
        state.SkipWithError("cannot bind port 6000 or open the program's socket on loopback");
        return;
    }
    std::vector<TControlObject> list;
    const int32_t delays[] = {1000, 0, 500, -10};
    for (int i = 0; i < 4; ++i) {
        TControlObject c;
        c.SequenceNo = i + 1;
        c.SubnetID = 1;
        c.DeviceID = 20;
        c.FirstParameter = static_cast<uint16_t>(i + 1);
        c.DelayMS = delays[i];
        list.push_back(c);
    }
    const milliseconds due[] = {milliseconds(0), milliseconds(1000), milliseconds(1050),
                                milliseconds(1550)};
    double maxLatenessMs = 0;
    for (auto _ : state) {
        // Wall-clock start, to compare with the kernel's wall-clock arrival stamps; a steady_clock
        // point would not share their epoch.
        const auto start = system_clock::now();
        RunCommandList(list, false);
        for (int i = 0; i < 4; ++i) {
            // Packets are matched to due times by arrival order; since the kernel stamped them on
            // arrival, reading them only after the list has returned still measures when each one
            // came.
            const auto arrived = receiver.next(pblBoundPort(), 2000);
            if (!arrived) {
                // The program's socket is closed before leaving, as on the normal path.
                state.SkipWithError("a packet of the list did not arrive");
                pblCloseUDP();
                return;
            }
            // Lateness in milliseconds at microsecond resolution: a packet due at 1000 ms that
            // arrives 1003.4 ms after start is 3.4 ms late; early packets give negative values,
            // and since the maximum starts at 0 they never raise it.
            const double late =
                duration_cast<microseconds>(*arrived - (start + due[i])).count() / 1000.0;
            maxLatenessMs = std::max(maxLatenessMs, late);
        }
    }
    pblCloseUDP();
    state.counters["max_lateness_ms"] = maxLatenessMs;
}
// Real time is measured because the list spends most of its run paused, which CPU time would not
// show.
BENCHMARK(BM_ListPauseLateness)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
