/*
 * Builds test datagrams byte by byte and checks them with a plain CRC-16 (polynomial 0x1021,
 * starting at 0) that does not use the program's table.
 */
#include "support/SwitchCommand.h"

uint16_t BitwiseCrc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::vector<uint8_t> Frame(const SwitchCommand& c) {
    std::vector<uint8_t> d = {127, 0, 0, 1};
    for (int i = 0; i < 10; ++i)
        d.push_back(static_cast<uint8_t>(c.magic[i]));
    d.push_back(0xAA);
    d.push_back(c.secondLead);
    // The body starts at index 16, after 4 address bytes, 10 magic bytes and 2 lead bytes. magic
    // must have at least 10 characters.
    const size_t body = d.size();
    // A panel's own device type (0x012C); the program does not look at it.
    d.insert(d.end(), {static_cast<uint8_t>(c.longPacket ? 0xFF : 2 + 11), c.sourceSubnet,
                       c.sourceDevice, 0x01, 0x2C, static_cast<uint8_t>(c.opcode >> 8),
                       static_cast<uint8_t>(c.opcode & 0xFF), c.targetSubnet, c.targetDevice,
                       c.number, c.status});
    // The CRC covers the 11 body bytes from the length byte through status. The length 13 counts
    // those 11 bytes plus the 2 CRC bytes, so a plain datagram is 29 bytes long.
    uint16_t crc = BitwiseCrc16(d.data() + body, d.size() - body);
    if (c.badCRC || c.longPacket)
        crc ^= 0x0100; // a long packet's CRC is not checked: make it wrong
    d.push_back(static_cast<uint8_t>(crc >> 8));
    d.push_back(static_cast<uint8_t>(crc & 0xFF));
    // padTo only lengthens the datagram: 40 adds 11 zero bytes, and 20 changes nothing.
    if (d.size() < c.padTo)
        d.resize(c.padTo, 0);
    return d;
}
