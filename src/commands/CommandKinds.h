#pragma once
// Every kind of stored command (its CommandTypeID) in one table: what it
// sends, which editors the command grid shows for it, the caption keys of
// its parameters' labels, their ranges and defaults, and how the grid's
// texts are stored. The sender, the command lists and the grid all read
// this table; a kind is added or changed here and nowhere else.
//
// Kind 3 marks a command that has not been edited yet and sends nothing;
// a kind the table does not know sends nothing either and is edited as
// two plain bytes.
#include <cstdint>

// What a kind's second parameter is chosen from, when it is not a number.
enum class TParamPicker {
    None,          // typed
    SwitchStatus,  // universal switch status (off, on)
    CurtainStatus, // curtain status
    SecurityMode,  // security mode
    AlarmType,     // alarm type (looked up by value)
};

// How the three stored parameters become the payload.
enum class TPayload {
    None,             // nothing is sent
    FirstSecond,      // first, second
    AllSecond,        // 255, second (the first is not stored)
    FirstSecondTime,  // first, second, running time (high, low)
    AllSecondTime,    // 255, second, running time
    FirstWordZeroLow, // first, second as a word, 0, the third's low byte
};

// The sender of a two-byte payload (commands/RWFun.h).
using TTwoByteSender = void (*)(uint8_t subnet, uint8_t device, uint8_t p1, uint8_t p2);

struct TCommandKind {
    int id = -1;
    uint16_t opcode = 0; // 0: sends nothing
    TPayload payload = TPayload::None;
    // For the two-byte payloads (FirstSecond, AllSecond): the opcode's sender.
    TTwoByteSender sendTwoBytes = nullptr;

    // The grid's editors for the kind.
    bool firstEditor = true;
    bool secondEditor = true; // a typed second parameter (else the picker, if any)
    bool runTime = false;     // minutes and seconds
    TParamPicker picker = TParamPicker::None;
    // When the stored text is none of the picker's, the picker opens on its
    // first entry (else on none).
    bool pickFirstWhenNoMatch = true;
    // A new, unedited command (kind 3) opens with no editor at all, though a
    // change to the kind shows the plain editors.
    bool noEditorsWhenOpened = false;
    // The plain kinds' editors open with the stored texts checked: a first
    // parameter out of its range shows its default, a second one out of 0
    // to 255 shows 0.
    bool checkedWhenOpened = false;

    // The first parameter: its range and the text that replaces what is
    // out of range; or, when fixedFirstKey is set, a fixed text from the
    // language file instead (the payload then sends 255).
    int firstLowest = 0;
    int firstHighest = 255;
    const char* firstDefault = "1";
    const char* fixedFirstKey = nullptr;
    // Caption keys of the labels after the parameters ("": none).
    const char* firstLabel = "";
    const char* secondLabel = "";
    // A typed second parameter: any whole number (else "0"), or 0 to 255.
    bool secondAnyInteger = false;
};

// The kind's entry; for a kind not in the table, one that sends nothing.
const TCommandKind& CommandKind(int id);

// The first kind in the table that sends opcode; -1 when none does.
int CommandKindOfOpcode(uint16_t opcode);

// The caption key of the running time's label.
inline constexpr const char* RunTimeLabel = "00008";
// The first parameter of the kinds that address every channel.
inline constexpr uint8_t AllChannels = 255;
