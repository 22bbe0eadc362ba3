#pragma once
// What every fuzz target checks the same way: a failed expectation and an
// error box both end the run with a crash the fuzzer keeps.
#include "platform/Messages.h"

inline void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Replaces the program's message boxes: any box shown while fuzzing is a
// fault, never a dialog that waits. Call from LLVMFuzzerInitialize.
inline void TrapOnMessageBoxes() {
    SetMessageHandler([](MsgKind, const QString&, const QString&) -> QMessageBox::StandardButton {
        __builtin_trap();
    });
}
