#pragma once
// The only way stored commands reach the bus: SendCommand picks the sender for
// a command kind, and RunCommandList sends a whole list with the pause rule.
#include "model/PublicVariable.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// Pause after a command whose DelayMS is 0 or less.
constexpr int MinCommandPauseMS = 50;

// Sends one command through the sender of its kind (CommandTypeID), as the
// kind's entry in commands/CommandKinds.h says. Byte positions take the low
// 8 bits. Kind 3 (a new, unedited command) and unknown kinds send nothing.
// Errors are swallowed.
void SendCommand(uint8_t subnet, uint8_t device, uint8_t commandTypeID, uint16_t first,
                 uint16_t second, uint16_t third);

// The pause that follows a command.
int CommandPauseMS(int32_t delayMS);

// Sends the commands in the given order (callers pass them in SequenceNo
// order), each followed by its pause, blocking the calling thread throughout.
// A kind that sends nothing still takes its pause. With stopWhenAppClosing the
// rest of the list is skipped once AppClosing is set after a pause. An error
// ends the run quietly; what was sent stays sent.
//
// While it runs, the GUI thread's other work is held (platform/Pause.h), and
// the progress hook hears of each command sent: the list's name ("Stop
// list", "time point 0:0:15"), how many are sent and how many there are;
// once more with sent == total at the end.
void RunCommandList(const std::vector<TControlObject>& commands, bool stopWhenAppClosing,
                    const QString& name = QString());

using TListProgressHook = std::function<void(const QString& name, int sent, int total)>;
// An empty hook hears nothing.
void SetListProgressHook(TListProgressHook hook);
