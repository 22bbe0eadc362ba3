#include "commands/CommandKinds.h"

#include "commands/RWFun.h"

#include <array>

namespace {

using P = TParamPicker;
using Pay = TPayload;

// What an entry leaves out is as TCommandKind's defaults say: both
// parameters typed, the first 0 to 255 (else "1"), the second 0 to 255
// (else "0"), no labels, no running time.
const std::array<TCommandKind, 13> Kinds{{
    {.id = 0, // scene: area, scene
     .opcode = 0x0002,
     .payload = Pay::FirstSecond,
     .sendTwoBytes = SendCmd0002,
     .firstLowest = 1,
     .firstLabel = "00001",
     .secondLabel = "00002",
     .secondAnyInteger = true},
    {.id = 1, // sequence: area, sequence
     .opcode = 0x001A,
     .payload = Pay::FirstSecond,
     .sendTwoBytes = SendCmd001A,
     .firstLowest = 1,
     .firstLabel = "00001",
     .secondLabel = "00003",
     .secondAnyInteger = true},
    {.id = 2, // universal switch: number, status
     .opcode = 0xE01C,
     .payload = Pay::FirstSecond,
     .sendTwoBytes = SendCmdE01C,
     .secondEditor = false,
     .picker = P::SwitchStatus,
     .pickFirstWhenNoMatch = false,
     .firstDefault = "0",
     .firstLabel = "00004",
     .secondLabel = "00005"},
    {.id = 3, // not edited yet: sends nothing, kept within a byte
     .noEditorsWhenOpened = true,
     .firstDefault = "0"},
    {.id = 4, // single channel: channel, level, running time
     .opcode = 0x0031,
     .payload = Pay::FirstSecondTime,
     .runTime = true,
     .firstLowest = 1,
     .firstLabel = "00006",
     .secondLabel = "00007",
     .secondAnyInteger = true},
    {.id = 5, // scene of every area: 255, scene
     .opcode = 0x0002,
     .payload = Pay::AllSecond,
     .sendTwoBytes = SendCmd0002,
     .firstEditor = false,
     .fixedFirstKey = "00009",
     .secondLabel = "00002",
     .secondAnyInteger = true},
    {.id = 6, // every channel: 255, level, running time
     .opcode = 0x0031,
     .payload = Pay::AllSecondTime,
     .firstEditor = false,
     .runTime = true,
     .fixedFirstKey = "00010",
     .secondLabel = "00007",
     .secondAnyInteger = true},
    {.id = 7, // curtain: number, status
     .opcode = 0xE3E0,
     .payload = Pay::FirstSecond,
     .sendTwoBytes = SendCmdE3E0,
     .secondEditor = false,
     .picker = P::CurtainStatus,
     .firstDefault = "0",
     .firstLabel = "00004",
     .secondLabel = "00005"},
    {.id = 8, // two plain bytes
     .opcode = 0xF116,
     .payload = Pay::FirstSecond,
     .sendTwoBytes = SendCmdF116,
     .checkedWhenOpened = true},
    {.id = 9, // two plain bytes
     .opcode = 0xE3D4,
     .payload = Pay::FirstSecond,
     .sendTwoBytes = SendCmdE3D4,
     .checkedWhenOpened = true},
    {.id = 10, // two plain bytes
     .opcode = 0xE3D8,
     .payload = Pay::FirstSecond,
     .sendTwoBytes = SendCmdE3D8,
     .checkedWhenOpened = true},
    {.id = 11, // security mode: area, mode
     .opcode = 0x0104,
     .payload = Pay::FirstSecond,
     .sendTwoBytes = SendCmd0104,
     .secondEditor = false,
     .picker = P::SecurityMode,
     .firstLabel = "00001",
     .secondLabel = "00012"},
    {.id = 12, // security alarm: area, alarm type (by value)
     .opcode = 0x010C,
     .payload = Pay::FirstWordZeroLow,
     .secondEditor = false,
     .picker = P::AlarmType,
     .firstLabel = "00001",
     .secondLabel = "00011"},
}};

// A kind this table does not know: nothing is sent; edited as two plain bytes.
const TCommandKind Unknown{.checkedWhenOpened = true};

} // namespace

const TCommandKind& CommandKind(int id) {
    for (const TCommandKind& kind : Kinds)
        if (kind.id == id)
            return kind;
    return Unknown;
}

int CommandKindOfOpcode(uint16_t opcode) {
    for (const TCommandKind& kind : Kinds)
        if (kind.opcode == opcode && opcode != 0)
            return kind.id;
    return -1;
}
