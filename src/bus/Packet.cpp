/*
 * Builds and checks the bus packets that travel inside UDP datagrams. FrameDatagram writes the
 * address octets, magic, packet header, payload and CRC into a caller's buffer. pblSendBUF frames
 * into the shared UDPSendBuffer, broadcasts it and records the outcome in the bus traffic. On
 * receipt, ClassifyDatagram applies the acceptance rules, pblAcceptDatagram turns an accepted
 * datagram into a packet body, and DecodePacket splits out its fields for display. pblPackCRC
 * passes its result through the globals PackCRCHigh and PackCRCLow, so a caller must read them
 * straight after the call.
 */
#include "bus/Packet.h"

#include "bus/BusTraffic.h"
#include "platform/Log.h"

#include "bus/BusError.h"
#include "bus/Socket.h"
#include "model/PublicVariable.h"
#include "platform/Log.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Each entry puts byte i in the top eight bits and runs eight shift-and-XOR steps with polynomial
// 0x1021. Entry 1 therefore comes out as 0x1021, which the static_assert below checks.
constexpr std::array<uint16_t, 256> MakeCRC16Table() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
        table[i] = static_cast<uint16_t>(crc & 0xFFFF);
    }
    return table;
}

constexpr std::array<uint8_t, 10> MagicFromGeneration4 = {'Q', 'U', 'A', 'R', 'T',
                                                          'Z', 'L', 'I', 'N', 'K'};
constexpr std::array<uint8_t, 10> MagicBeforeGeneration4 = {'Z', 'E', 'V', 'I', 'Z',
                                                            'A', 'R', 'E', 'R', 'E'};

constexpr uint8_t LeadByte = 0xAA;
constexpr uint8_t AlternativeLeadByte = 0x55;
// Written into bytes 5-6 of every packet this program sends, high byte first.
constexpr uint16_t OwnDeviceType = 0xFFFD;

// Datagram offsets.
constexpr size_t PacketStart = DatagramHeaderSize;   // first lead byte
constexpr size_t BodyStart = DatagramHeaderSize + 2; // length byte
// Datagram offset 25, where a long packet carries the big-endian word L that pblAcceptDatagram
// reads.
constexpr size_t LongLengthStart = BodyStart + 9;    // first two payload positions

void ReportUnknown(const char* routine) {
    ShowBusError(std::string("Unknown error") + routine);
}

} // namespace

const std::array<uint16_t, 256> CRC16Table = MakeCRC16Table();
static_assert(MakeCRC16Table()[1] == 0x1021 && MakeCRC16Table()[255] == 0x1EF0);

std::array<uint8_t, UDPSendBufferSize> UDPSendBuffer{};
uint8_t PackCRCHigh = 0;
uint8_t PackCRCLow = 0;

// The CRC is table-driven: the top byte of the running CRC is XORed with the next input byte to
// pick an entry, and the CRC shifts left by 8. It starts from 0, so an empty input gives 0.
uint16_t CRC16(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ CRC16Table[(crc >> 8) ^ bytes[i]]);
    return crc;
}

// A count of 0 with a null pointer is allowed and gives CRC 0. On a rejected input the error is
// shown rather than thrown, and PackCRCHigh/PackCRCLow keep the previous call's values.
void pblPackCRC(const uint8_t* bytes, int count) {
    try {
        if (count < 0 || (count > 0 && bytes == nullptr))
            throw std::invalid_argument("Invalid CRC input");
        const uint16_t crc = CRC16(bytes, static_cast<size_t>(count));
        PackCRCHigh = static_cast<uint8_t>(crc >> 8);
        PackCRCLow = static_cast<uint8_t>(crc & 0xFF);
    } catch (const std::exception& e) {
        ShowBusError(std::string(e.what()) + "(pblPackCRC)");
    } catch (...) {
        ReportUnknown("(pblPackCRC)");
    }
}

bool pblCheckCRC(const uint8_t* bytes, int count) {
    try {
        if (count < 0 || bytes == nullptr)
            throw std::invalid_argument("Invalid CRC input");
        const uint16_t crc = CRC16(bytes, static_cast<size_t>(count));
        return bytes[count] == static_cast<uint8_t>(crc >> 8) &&
               bytes[count + 1] == static_cast<uint8_t>(crc & 0xFF);
    } catch (const std::exception& e) {
        ShowBusError(std::string(e.what()) + "(pblCheckCRC)");
    } catch (...) {
        ReportUnknown("(pblCheckCRC)");
    }
    return false;
}

// Generation 4 and later use one magic; earlier generations use the other.
std::span<const uint8_t, 10> BusMagicFor(uint8_t generation) {
    return generation >= 4 ? std::span<const uint8_t, 10>(MagicFromGeneration4)
                           : std::span<const uint8_t, 10>(MagicBeforeGeneration4);
}

int FrameDatagram(std::span<uint8_t> out, const uint8_t* payload, int n, uint16_t opcode,
                  uint8_t targetSubnet, uint8_t targetDevice, bool longForm) {
    if (n < 0)
        throw std::invalid_argument("Negative payload length " + std::to_string(n));
    if (n > 0 && payload == nullptr)
        throw std::invalid_argument("Missing payload of " + std::to_string(n) + " bytes");
    // The total is n + 27; for example, a 2-byte payload gives a 29-byte datagram. The size check
    // comes before any write, so out is left unchanged when it throws.
    const size_t total = static_cast<size_t>(n) + MinDatagramSize;
    if (total > out.size())
        throw std::length_error("Payload of " + std::to_string(n) + " bytes does not fit the " +
                                std::to_string(out.size()) + "-byte send buffer");

    uint8_t* d = out.data();
    std::copy(LocalIPOctets.begin(), LocalIPOctets.end(), d);
    const auto magic = BusMagicFor(BusGeneration);
    std::copy(magic.begin(), magic.end(), d + 4);

    uint8_t* p = d + PacketStart;
    // The length counts from the length byte through the low CRC byte, which is n + 11 bytes; n =
    // 2 gives 13.
    const int length = n + 11;
    p[0] = LeadByte;
    p[1] = LeadByte;
    // With n = 70 the length would be 81, past MaxSentLengthByte (80), so 0xFF is written even
    // without longForm.
    p[2] = (!longForm && length <= MaxSentLengthByte) ? static_cast<uint8_t>(length)
                                                      : LongPacketLength;
    p[3] = OwnSubnetID;
    p[4] = OwnDeviceID;
    p[5] = static_cast<uint8_t>(OwnDeviceType >> 8);
    p[6] = static_cast<uint8_t>(OwnDeviceType & 0xFF);
    p[7] = static_cast<uint8_t>(opcode >> 8);
    p[8] = static_cast<uint8_t>(opcode & 0xFF);
    p[9] = targetSubnet;
    p[10] = targetDevice;
    if (n > 0)
        std::memcpy(p + 11, payload, static_cast<size_t>(n));

    // The CRC runs from the length byte through the last payload byte.
    pblPackCRC(p + 2, n + 9);
    // pblPackCRC cannot reject its arguments here, because n + 9 is positive and p points into
    // out, so the globals hold this packet's CRC.
    p[11 + n] = PackCRCHigh;
    p[12 + n] = PackCRCLow;
    return static_cast<int>(total);
}

void pblSendBUF(const uint8_t* payload, int n, uint16_t opcode, uint8_t targetSubnet,
                uint8_t targetDevice, bool longForm) {
    try {
        const int len =
            FrameDatagram(UDPSendBuffer, payload, n, opcode, targetSubnet, targetDevice, longForm);
        // An empty failure string means the broadcast went out. The datagram is recorded either
        // way, labelled "Sent" or with the reason it failed.
        const QString failure = pblBroadcastSend(UDPSendBuffer.data(), len);
        const std::span<const uint8_t> sent(UDPSendBuffer.data(), static_cast<size_t>(len));
        BusTraffic().Record(TBusDirection::Sent, sent, QString(),
                            failure.isEmpty() ? QStringLiteral("Sent") : failure);
        NoteSendResult(failure);
        qCDebug(lcBus, "Sent %s", qPrintable(HexBytes(sent)));
    } catch (const std::exception& e) {
        ShowBusError(std::string(e.what()) + "(pblSendBUF)");
    } catch (...) {
        ReportUnknown("(pblSendBUF)");
    }
}

// The checks run in a fixed order: length, lead bytes, the long-packet shortcut, the normal-size
// cap, then the CRC. The first check that fails decides the verdict.
TDatagramVerdict ClassifyDatagram(std::span<const uint8_t> datagram) {
    const size_t len = datagram.size();
    // The receiver never holds more than its buffer; anything longer was cut.
    if (len < static_cast<size_t>(MinDatagramSize) ||
        len > static_cast<size_t>(UDPReceiveBufferSize))
        return TDatagramVerdict::BadLength;
    if (datagram[PacketStart] != LeadByte)
        return TDatagramVerdict::UnknownHeader;
    if (datagram[PacketStart + 1] != LeadByte && datagram[PacketStart + 1] != AlternativeLeadByte)
        return TDatagramVerdict::UnknownHeader;
    // A long packet carries its own length and no CRC that is checked.
    if (datagram[BodyStart] == LongPacketLength)
        return TDatagramVerdict::Accepted;
    // A length byte other than 0xFF describes at most 254 body bytes; a longer
    // datagram cannot be a well-formed normal packet.
    if (len > static_cast<size_t>(MaxNormalDatagramSize))
        return TDatagramVerdict::BadLength;
    const uint8_t* body = datagram.data() + BodyStart;
    // The count leaves out the 16 bytes before the length byte and the two trailing CRC bytes. A
    // 29-byte datagram gives count 11, with the CRC at datagram bytes 27-28. The 27-byte minimum
    // keeps count at 9 or more.
    const size_t count = len - BodyStart - 2;
    const uint16_t crc = CRC16(body, count);
    if (body[count] != (crc >> 8) || body[count + 1] != (crc & 0xFF))
        return TDatagramVerdict::BadCRC;
    return TDatagramVerdict::Accepted;
}

std::optional<std::vector<uint8_t>> pblAcceptDatagram(std::span<const uint8_t> datagram) {
    if (ClassifyDatagram(datagram) != TDatagramVerdict::Accepted)
        return std::nullopt;
    if (datagram[BodyStart] == LongPacketLength) {
        // Whatever of a long packet lies past the datagram reads as zero
        // rather than as stale buffer contents.
        const size_t declared =
            (static_cast<size_t>(datagram[LongLengthStart]) << 8 | datagram[LongLengthStart + 1]) +
            11;
        std::vector<uint8_t> body(declared, 0);
        const size_t available = std::min(declared, datagram.size() - BodyStart);
        std::copy_n(datagram.begin() + BodyStart, available, body.begin());
        return body;
    }
    // A normal body runs from the length byte to the end of the datagram, CRC included.
    return std::vector<uint8_t>(datagram.begin() + BodyStart, datagram.end());
}

// No acceptance check is applied: any datagram of 27 bytes or more is decoded. view must point to
// a TPacketView.
bool DecodePacket(std::span<const uint8_t> datagram, TPacketView* view) {
    if (datagram.size() < static_cast<size_t>(MinDatagramSize))
        return false;
    const uint8_t* p = datagram.data() + PacketStart;
    view->sourceSubnet = p[3];
    view->sourceDevice = p[4];
    view->opcode = static_cast<uint16_t>(p[7] << 8 | p[8]);
    view->targetSubnet = p[9];
    view->targetDevice = p[10];
    // The payload starts at datagram offset 25 (14 header bytes plus 11 packet bytes) and stops
    // before the last two bytes. A 27-byte datagram therefore has an empty payload.
    view->payload = datagram.subspan(static_cast<size_t>(MinDatagramSize) - 2,
                                     datagram.size() - static_cast<size_t>(MinDatagramSize));
    return true;
}
