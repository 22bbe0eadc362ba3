// Packet framing, CRC and the acceptance of received datagrams. Framed packets
// are broadcast on loopback and captured by a BusPeer on port 6000.
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "model/PublicVariable.h"
#include "support/BusPeer.h"
#include "support/LoopbackBus.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the parts in the order given, so Concat({a, b}) yields a's bytes followed by b's.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies the characters without the terminating NUL, so Ascii("123456789") is nine bytes.
Bytes Ascii(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// The first four bytes of every datagram sent on loopback: the local address octets that precede
// the magic.
const Bytes LoopbackOctets = {0x7F, 0x00, 0x00, 0x01};
// The worked example: own 1/250, opcode 0x0002 to 1/20, payload 01 05.
const Bytes WorkedPacket = {0xAA, 0xAA, 0x0D, 0x01, 0xFA, 0xFF, 0xFD, 0x00,
                            0x02, 0x01, 0x14, 0x01, 0x05, 0x20, 0xE9};

// CRC-16/XMODEM computed bit by bit, independent of the table.
uint16_t BitwiseCRC(const Bytes& data) {
    // MSB-first CRC with polynomial 0x1021, start value 0 and no final XOR. Each byte is XORed
    // into the high byte, then eight shifts follow, each XORing in the polynomial when the top bit
    // falls out.
    uint16_t crc = 0;
    for (uint8_t b : data) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

class BusFixture : public LoopbackBusTest {
  protected:
    // Restores LocalIPOctets after the base teardown, because HeaderCarriesTheChosenLocalAddress
    // changes that global for later tests.
    void TearDown() override {
        LoopbackBusTest::TearDown();
        LocalIPOctets = {127, 0, 0, 1};
    }

    // Passes the bus socket's bound port to the peer and waits at most timeoutMs; the tests assert
    // that a datagram came back.
    std::optional<ReceivedDatagram> Capture(int timeoutMs = 2000) {
        return peer.receiveFrom(pblBoundPort(), timeoutMs);
    }

    // Collects the messages the program raises; most tests expect it to stay empty.
    MessageRecorder messages;
};

// ---- CRC ------------------------------------------------------------------

TEST(PacketCrc, CheckValueTableAndBitwiseAgreement) {
    const Bytes digits = Ascii("123456789");
    EXPECT_EQ(CRC16(digits.data(), digits.size()), 0x31C3);
    // A table entry holds the CRC of that single byte from a zero start, so entry 1 is the
    // polynomial itself.
    EXPECT_EQ(CRC16Table[0], 0x0000);
    EXPECT_EQ(CRC16Table[1], 0x1021);
    EXPECT_EQ(CRC16Table[255], 0x1EF0);

    // A fixed seed makes any failure reproducible. Lengths run from 0 to 299, so the empty input
    // is also covered.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        Bytes data(rng() % 300);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
        ASSERT_EQ(CRC16(data.data(), data.size()), BitwiseCRC(data)) << "length " << data.size();
    }
}

TEST(PacketCrc, PackAndCheckTheWorkedExample) {
    MessageRecorder messages;
    // Offsets 2 to size-2 give the length byte through the last payload byte: 11 bytes here, the
    // span the CRC covers.
    Bytes body(WorkedPacket.begin() + 2, WorkedPacket.end() - 2);
    const Bytes before = body;
    // The result comes back through the globals PackCRCHigh and PackCRCLow, not through the
    // buffer.
    pblPackCRC(body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(PackCRCHigh, 0x20);
    EXPECT_EQ(PackCRCLow, 0xE9);
    EXPECT_EQ(body, before) << "the caller's bytes must not change";

    Bytes withCrc(WorkedPacket.begin() + 2, WorkedPacket.end());
    // The length passed excludes the two CRC bytes, which the routine reads right after the given
    // span.
    EXPECT_TRUE(pblCheckCRC(withCrc.data(), static_cast<int>(withCrc.size()) - 2));
    for (size_t i = 0; i < withCrc.size(); ++i) {
        Bytes flipped = withCrc;
        // Flipping one bit in any byte, the CRC bytes included, must make the check fail.
        flipped[i] ^= 0x10;
        EXPECT_FALSE(pblCheckCRC(flipped.data(), static_cast<int>(flipped.size()) - 2))
            << "bit flipped in byte " << i;
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST(PacketCrc, BadArgumentsShowTheRoutineName) {
    MessageRecorder messages;
    const uint8_t byte = 0;
    // A negative length and a null buffer must each raise exactly one Error message.
    pblPackCRC(&byte, -1);
    EXPECT_FALSE(pblCheckCRC(nullptr, 3));
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].kind, MsgKind::Error);
    EXPECT_TRUE(messages.messages[0].text.endsWith("(pblPackCRC)"))
        << messages.messages[0].text.toStdString();
    EXPECT_FALSE(messages.messages[0].text.startsWith("(")) << "the error's message comes first";
    EXPECT_EQ(messages.messages[1].kind, MsgKind::Error);
    EXPECT_TRUE(messages.messages[1].text.endsWith("(pblCheckCRC)"));
}

// ---- Framing and sending ----------------------------------------------------

using PacketFraming = BusFixture;

TEST_F(PacketFraming, WorkedExampleOnTheWire) {
    const uint8_t payload[] = {0x01, 0x05};
    // Payload 01 05 with opcode 2 to 1/20 must reproduce the worked example byte for byte,
    // including its CRC 20 E9.
    pblSendBUF(payload, 2, 0x0002, 1, 20, false);
    const auto d = Capture();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, Concat({LoopbackOctets, Ascii("ZEVIZARERE"), WorkedPacket}));
    // 4 address octets + 10 magic bytes + 15 packet bytes = 29.
    EXPECT_EQ(d->bytes.size(), 29u);
    EXPECT_EQ(d->fromAddress, "127.0.0.1");
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PacketFraming, HeaderCarriesTheChosenLocalAddress) {
    // Framed only: a datagram with this header must never be sent from a test.
    LocalIPOctets = {192, 168, 1, 10};
    // FrameDatagram only fills the array and returns its length, so nothing with the foreign
    // address reaches the wire.
    std::array<uint8_t, UDPSendBufferSize> out{};
    const uint8_t payload[] = {0x01, 0x05};
    const int len = FrameDatagram(out, payload, 2, 0x0002, 1, 20, false);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + len),
              Concat({{0xC0, 0xA8, 0x01, 0x0A}, Ascii("ZEVIZARERE"), WorkedPacket}));
}

TEST_F(PacketFraming, LengthRuleAndCrcSpan) {
    struct Case {
        int n;
        bool longForm;
        uint8_t lengthByte;
    };
    // The length byte is n + 11 up to n = 69 (0x50). From 70 on, in long form, and at
    // MaxPayloadSize it is 0xFF.
    const Case cases[] = {
        {0, false, 0x0B},
        {2, false, 0x0D},
        {69, false, 0x50},
        {70, false, 0xFF},
        {2, true, 0xFF},
        {0, true, 0xFF},
        {MaxPayloadSize, false, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("payload " + std::to_string(c.n) + (c.longForm ? " long form" : ""));
        Bytes payload(static_cast<size_t>(c.n));
        for (int i = 0; i < c.n; ++i)
            payload[i] = static_cast<uint8_t>(i * 7 + 3);
        pblSendBUF(payload.data(), c.n, 0xE3E0, 7, 9, c.longForm);
        const auto d = Capture();
        ASSERT_TRUE(d);
        const Bytes& g = d->bytes;
        // 27 framing bytes around the payload: 14 before the lead bytes, 11 of header from the
        // lead bytes on, and 2 of CRC.
        ASSERT_EQ(g.size(), static_cast<size_t>(c.n) + 27);
        const Bytes header = {0xAA, 0xAA, c.lengthByte, 1, 250, 0xFF, 0xFD, 0xE3, 0xE0, 7, 9};
        // Bytes 14 to 24 hold the lead bytes, length, own 1/250, FF FD, opcode and target.
        EXPECT_EQ(Bytes(g.begin() + 14, g.begin() + 25), header);
        EXPECT_EQ(Bytes(g.begin() + 25, g.end() - 2), payload);
        // The CRC covers the length byte through the last payload byte: n + 9 bytes.
        const uint16_t crc = BitwiseCRC(Bytes(g.begin() + 16, g.end() - 2));
        EXPECT_EQ(g[g.size() - 2], crc >> 8);
        EXPECT_EQ(g[g.size() - 1], crc & 0xFF);
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PacketFraming, MagicAndOwnIdsAreReadAtEachSend) {
    struct Case {
        uint8_t generation;
        uint8_t ownSubnet;
        const char* magic;
    };
    // In these cases generation 3 gives one magic, while 4 and 255 give the other. Each send must
    // pick up the current BusGeneration and OwnSubnetID.
    const Case cases[] = {
        {3, 1, "ZEVIZARERE"}, {4, 2, "QUARTZLINK"}, {3, 3, "ZEVIZARERE"}, {255, 4, "QUARTZLINK"}};
    const uint8_t payload[] = {0x01, 0x05};
    for (const Case& c : cases) {
        SCOPED_TRACE("generation " + std::to_string(c.generation));
        BusGeneration = c.generation;
        OwnSubnetID = c.ownSubnet;
        pblSendBUF(payload, 2, 0x0002, 1, 20, false);
        const auto d = Capture();
        ASSERT_TRUE(d);
        EXPECT_EQ(Bytes(d->bytes.begin() + 4, d->bytes.begin() + 14), Ascii(c.magic));
        // Byte 17 is the sender's subnet: address 4 + magic 10 + lead 2 + length 1.
        EXPECT_EQ(d->bytes[17], c.ownSubnet);
        // Datagrams with either magic must still be accepted.
        EXPECT_TRUE(pblAcceptDatagram(d->bytes).has_value());
    }
}

TEST_F(PacketFraming, PayloadThatDoesNotFitIsReportedAndNotSent) {
    struct Case {
        int n;
        bool nullPayload;
    };
    // One case each for too long, far too long, negative and null payload. Each must produce
    // exactly one error and no send.
    const Case cases[] = {{MaxPayloadSize + 1, false}, {5000, false}, {-1, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("payload " + std::to_string(c.n));
        messages.clear();
        // A negative size gives an empty vector. The null case still builds a payload, but passes
        // nullptr instead.
        const Bytes payload(c.n > 0 ? static_cast<size_t>(c.n) : 0u, 0x42);
        // A sentinel: if any byte of the send buffer changed, a rejected call would have started
        // framing.
        UDPSendBuffer.fill(0x5A);
        pblSendBUF(c.nullPayload ? nullptr : payload.data(), c.n, 0x0002, 1, 20, false);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].kind, MsgKind::Error);
        const QString text = messages.messages[0].text;
        EXPECT_TRUE(text.endsWith("(pblSendBUF)")) << text.toStdString();
        EXPECT_GT(text.size(), QString("(pblSendBUF)").size()) << "the error's message comes first";
        EXPECT_EQ(UDPSendBuffer[0], 0x5A) << "the send buffer must stay untouched";
    }
    // A good packet afterwards is the first thing on the wire.
    const uint8_t payload[] = {0x01, 0x05};
    // Capture returns the first datagram to arrive, so matching the worked packet proves that none
    // of the rejected calls sent anything.
    pblSendBUF(payload, 2, 0x0002, 1, 20, false);
    const auto d = Capture();
    ASSERT_TRUE(d);
    EXPECT_EQ(Bytes(d->bytes.begin() + 14, d->bytes.end()), WorkedPacket);
}

// ---- Acceptance -------------------------------------------------------------

Bytes Datagram(const Bytes& payload, bool longForm = false, uint16_t opcode = 0xE01C) {
    std::array<uint8_t, 2000> out{};
    const int len = FrameDatagram(out, payload.data(), static_cast<int>(payload.size()), opcode, 1,
                                  250, longForm);
    return Bytes(out.begin(), out.begin() + len);
}

// A datagram of any size with a length byte other than 0xFF and a right CRC,
// as a device might send one longer than its length byte can describe.
Bytes NormalDatagram(size_t payloadSize, uint8_t lengthByte) {
    // The payload is framed normally; the length byte is then overwritten and the CRC recomputed,
    // so only the length byte disagrees with the datagram size.
    Bytes d = Datagram(Bytes(payloadSize, 0x33));
    d[16] = lengthByte;
    const uint16_t crc = BitwiseCRC(Bytes(d.begin() + 16, d.end() - 2));
    d[d.size() - 2] = crc >> 8;
    d[d.size() - 1] = crc & 0xFF;
    return d;
}

Bytes BodyOf(const Bytes& datagram) {
    // From the length byte through the CRC: the 11 header-and-CRC bytes plus the payload.
    return Bytes(datagram.begin() + 16, datagram.end());
}

class PacketAccept : public ::testing::Test {
  protected:
    void SetUp() override {
        // Resets the globals so that each case starts from the same identity, generation and local
        // address.
        ResetPublicVariables();
        OwnSubnetID = 2;
        OwnDeviceID = 9;
        BusGeneration = 3;
        LocalIPOctets = {127, 0, 0, 1};
    }
    MessageRecorder messages;
};

TEST_F(PacketAccept, RulesTable) {
    const Bytes valid = Datagram({0x03, 0xFF});
    // Both helpers take the datagram by value and return a modified copy, so valid itself stays
    // unchanged.
    auto with = [](Bytes d, size_t at, uint8_t value) {
        d[at] = value;
        return d;
    };
    auto flipped = [](Bytes d, size_t at, uint8_t mask) {
        d[at] ^= mask;
        return d;
    };

    // A long packet: L (bytes 25-26) = 2, body 13 bytes, CRC bytes garbage.
    Bytes longWrongCrc = Datagram({0x00, 0x02}, true);
    // Only the final CRC byte is corrupted, yet the rules table still expects the long packet to
    // be accepted.
    longWrongCrc[longWrongCrc.size() - 1] ^= 0xFF;
    // L = 0xFFFF: the body reaches far past the datagram and the receive buffer.
    const Bytes longFar = Datagram({0xFF, 0xFF, 0x11}, true);
    // Expected body: L + 11 = 65546 bytes, with the datagram's own body bytes first and zeros for
    // everything past its end.
    Bytes longFarBody(0xFFFF + 11, 0);
    std::copy(longFar.begin() + 16, longFar.end(), longFarBody.begin());
    // L = 0: the body is shorter than the datagram.
    const Bytes longShort = Datagram({0x00, 0x00, 0x44, 0x55}, true);

    // The length byte is not compared with the datagram's length.
    const Bytes lengthByteWrong = NormalDatagram(2, 0x20);

    // A long packet whose L is its payload length and which fills the receive buffer.
    Bytes bigPayload(UDPReceiveBufferSize - 27, 0x00);
    // L is written into the first two payload bytes, big-endian, and equals the payload size, so
    // the body ends exactly at the datagram's end.
    bigPayload[0] = static_cast<uint8_t>(bigPayload.size() >> 8);
    bigPayload[1] = static_cast<uint8_t>(bigPayload.size() & 0xFF);
    const Bytes bigLong = Datagram(bigPayload, true);
    // A payload of MaxNormalDatagramSize - 27 makes the datagram exactly MaxNormalDatagramSize
    // bytes; the next case is one byte longer.
    const Bytes normalAtLimit = NormalDatagram(MaxNormalDatagramSize - 27, 0xFE);
    const Bytes normalOverLimit = NormalDatagram(MaxNormalDatagramSize - 26, 0xFE);

    struct Case {
        const char* name;
        Bytes datagram;
        std::optional<Bytes> body;
    };
    const Case cases[] = {
        {"valid", valid, BodyOf(valid)},
        {"second lead byte 0x55", with(valid, 15, 0x55), BodyOf(with(valid, 15, 0x55))},
        {"first lead byte 0x55", with(valid, 14, 0x55), std::nullopt},
        {"second lead byte 0x00", with(valid, 15, 0x00), std::nullopt},
        {"first lead byte 0xAB", with(valid, 14, 0xAB), std::nullopt},
        {"unknown magic", with(valid, 7, 'X'), BodyOf(valid)},
        {"other address octets", with(valid, 0, 10), BodyOf(valid)},
        {"payload bit flipped", flipped(valid, 25, 0x01), std::nullopt},
        {"CRC bit flipped", flipped(valid, 28, 0x80), std::nullopt},
        {"opcode bit flipped", flipped(valid, 21, 0x04), std::nullopt},
        {"length byte not the datagram's length", lengthByteWrong, BodyOf(lengthByteWrong)},
        {"26 bytes", Bytes(valid.begin(), valid.begin() + 26), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
        {"long packet, wrong CRC", longWrongCrc, BodyOf(longWrongCrc)},
        {"long packet, L far beyond the buffer", longFar, longFarBody},
        {"long packet, L = 0", longShort, Bytes(longShort.begin() + 16, longShort.begin() + 27)},
        {"long packet filling the receive buffer", bigLong, BodyOf(bigLong)},
        {"longer than the receive buffer", Concat({bigLong, {0x00}}), std::nullopt},
        {"normal packet of 270 bytes", normalAtLimit, BodyOf(normalAtLimit)},
        {"normal packet longer than a length byte can say", normalOverLimit, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto body = pblAcceptDatagram(c.datagram);
        // Presence is compared first, so a wrongly accepted or wrongly rejected datagram fails
        // before any body comparison.
        ASSERT_EQ(body.has_value(), c.body.has_value());
        if (body) {
            EXPECT_EQ(*body, *c.body);
            // Every accepted body holds at least the 11 bytes from the length byte through the
            // CRC, even when L = 0.
            EXPECT_GE(body->size(), 11u);
        }
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PacketAccept, EveryTruncationOfANormalPacketIsDropped) {
    const Bytes full = Datagram({0x04, 0x01});
    ASSERT_TRUE(pblAcceptDatagram(full));
    // Every prefix, 27 and 28 bytes included, must be rejected. Those two fail because the CRC no
    // longer matches.
    for (size_t len = 0; len < full.size(); ++len) {
        // An exactly sized copy, so a read past the end shows under the sanitizers.
        const Bytes cut(full.begin(), full.begin() + len);
        EXPECT_FALSE(pblAcceptDatagram(cut)) << "length " << len;
    }
}

TEST_F(PacketAccept, EveryTruncationOfALongPacketReadsZerosPastTheDatagram) {
    const Bytes full = Datagram({0x00, 0x05, 0x10, 0x20, 0x30}, true);
    const size_t bodySize = 5 + 11;
    for (size_t len = 0; len <= full.size(); ++len) {
        const Bytes cut(full.begin(), full.begin() + len);
        const auto body = pblAcceptDatagram(cut);
        // Below MinDatagramSize the datagram is rejected even though it is a long packet.
        if (len < static_cast<size_t>(MinDatagramSize)) {
            EXPECT_FALSE(body) << "length " << len;
            continue;
        }
        ASSERT_TRUE(body) << "length " << len;
        ASSERT_EQ(body->size(), bodySize);
        for (size_t i = 0; i < bodySize; ++i)
            EXPECT_EQ((*body)[i], 16 + i < len ? full[16 + i] : 0)
                << "length " << len << " at " << i;
    }
}

} // namespace
