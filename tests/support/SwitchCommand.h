#pragma once
// A universal-switch command (opcode 0xE01C) framed as a device on the bus
// sends it, with a CRC computed here, bit by bit, not by the program's table.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SwitchCommand {
    uint8_t number = 3;
    uint8_t status = 255;
    uint8_t sourceSubnet = 2;
    uint8_t sourceDevice = 9;
    uint8_t targetSubnet = 1;
    uint8_t targetDevice = 250;
    uint16_t opcode = 0xE01C;
    const char* magic = "ZEVIZARERE";
    uint8_t secondLead = 0xAA;
    bool longPacket = false;
    bool badCRC = false;
    size_t padTo = 0; // zero bytes after the CRC up to this datagram length
};

// The datagram: sender address 127.0.0.1, magic, lead bytes, body, CRC.
std::vector<uint8_t> Frame(const SwitchCommand& c);

// CRC-16/XMODEM, bit by bit.
uint16_t BitwiseCrc16(const uint8_t* data, size_t size);
