#pragma once
// Section [Unattended] of System.ini: what the program plays by itself.
//   StartShowID  the show started once the program has started (0: none)
//   AtEnd        what follows the end of a show's media: "stop" (nothing
//                more), "repeat" (the same show again from 0, after its
//                Stop list), "next" (the next show in SequenceNo order,
//                the first after the last)
#include <QString>
#include <cstdint>

enum class TAtEnd { Stop, Repeat, Next };

struct TUnattendedSettings {
    int64_t StartShowID = 0;
    TAtEnd AtEnd = TAtEnd::Stop;
    bool operator==(const TUnattendedSettings&) const = default;
};

// "stop", "repeat", "next".
QString AtEndKey(TAtEnd atEnd);
// Without regard to case or blanks; anything else reads as Stop.
TAtEnd AtEndFromKey(const QString& key);

// Read from SystemIniFile (the defaults without one). A StartShowID that is
// not a number reads as 0.
TUnattendedSettings ReadUnattendedSettings();
// Writes both keys to SystemIniFile; false when it cannot.
bool WriteUnattendedSettings(const TUnattendedSettings& settings);
