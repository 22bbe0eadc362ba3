/*
 * Sends stored commands on the bus according to the kind table, one at a time or as a whole list.
 * SendCommand looks up the kind's payload layout and calls either the kind's two-byte sender or
 * SendCmd0031 or SendCmd010C. RunCommandList calls SendCommand for each command in turn, then
 * pauses for the time CommandPauseMS gives. It reports progress through a single hook that
 * SetListProgressHook replaces.
 */
#include "commands/Dispatch.h"

#include "commands/CommandKinds.h"
#include "commands/RWFun.h"
#include "platform/Log.h"
#include "platform/Pause.h"

namespace {
// Keeps the low byte, so 306 (0x0132) becomes 50 (0x32).
uint8_t Low(uint16_t v) {
    return static_cast<uint8_t>(v & 0xFF);
}
} // namespace

void SendCommand(uint8_t subnet, uint8_t device, uint8_t commandTypeID, uint16_t first,
                 uint16_t second, uint16_t third) {
    try {
        const TCommandKind& kind = CommandKind(commandTypeID);
        switch (kind.payload) {
        case TPayload::FirstSecond:
            kind.sendTwoBytes(subnet, device, Low(first), Low(second));
            break;
        case TPayload::AllSecond:
            kind.sendTwoBytes(subnet, device, AllChannels, Low(second));
            break;
        case TPayload::FirstSecondTime:
            // The third parameter goes whole, as the running time.
            SendCmd0031(subnet, device, Low(first), Low(second), third);
            break;
        case TPayload::AllSecondTime:
            SendCmd0031(subnet, device, AllChannels, Low(second), third);
            break;
        case TPayload::FirstWordZeroLow:
            // The second parameter goes as a full word, followed by a zero byte and the third
            // parameter's low byte.
            SendCmd010C(subnet, device, Low(first), second, 0, Low(third));
            break;
        case TPayload::None:
            // 3 marks a command not yet edited; unknown kinds are skipped alike.
            break;
        }
    } catch (const std::exception& e) {
        qCWarning(lcBus, "Sending a command of kind %d failed: %s", commandTypeID, e.what());
    }
}

// For example, 0 or -5 gives 50, and 200 gives 200.
int CommandPauseMS(int32_t delayMS) {
    return delayMS > 0 ? delayMS : MinCommandPauseMS;
}

namespace {
// A function-local static, so one hook is built on first use and shared by every run.
TListProgressHook& progressHook() {
    static TListProgressHook hook;
    return hook;
}
} // namespace

void SetListProgressHook(TListProgressHook hook) {
    progressHook() = std::move(hook);
}

void RunCommandList(const std::vector<TControlObject>& commands, bool stopWhenAppClosing,
                    const QString& name) {
    if (commands.empty())
        return;
    TSendingList sending;
    const int total = static_cast<int>(commands.size());
    int sent = 0;
    const auto report = [&] {
        if (progressHook())
            progressHook()(name, sent, total);
    };
    try {
        for (const TControlObject& c : commands) {
            SendCommand(c.SubnetID, c.DeviceID, c.CommandTypeID, c.FirstParameter,
                        c.SecondParameter, c.ThirdParameter);
            ++sent;
            // The last command is not reported here. The report after the loop covers it, so with
            // 3 commands the hook hears 1/3, 2/3 and then 3/3.
            if (sent < total)
                report();
            PauseMS(CommandPauseMS(c.DelayMS));
            // Checked after the pause, so the command just sent always gets its full pause first.
            if (stopWhenAppClosing && AppClosing)
                break;
        }
    } catch (const std::exception& e) {
        qCWarning(lcBus, "Sending %s stopped after %d of %d commands: %s",
                  qPrintable(name.isEmpty() ? QStringLiteral("a command list") : name), sent,
                  total, e.what());
    }
    // Set to total even after a break or an error, so a run stopped after 2 of 5 still ends with a
    // 5/5 report.
    sent = total;
    report();
}
