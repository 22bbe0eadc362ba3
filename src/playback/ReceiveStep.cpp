/*
 * Takes one datagram at a time off the socket and acts on it. ReceiveStep records each datagram
 * with the bus monitor, then either marks it rejected or passes its accepted body to
 * HandleUniversalSwitch, whose returned text becomes that frame's result. A universal-switch
 * command for this subnet and device stops the player, plays on the show already playing, or
 * selects a show's row so the list's handler starts it, then replies to the sender. Any exception
 * is logged and stops only the current datagram.
 */
#include "playback/ReceiveStep.h"

#include "bus/BusTraffic.h"
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "commands/RWFun.h"
#include "platform/Player.h"
#include "model/PublicVariable.h"
#include "platform/Log.h"
#include "playback/RunShow.h"

#include <QTreeWidget>
#include <array>
#include <span>

namespace {
constexpr uint16_t OpUniversalSwitch = 0xE01C;
// Length byte, source subnet and device, device type, opcode, target subnet
// and device, switch number and status.
constexpr size_t UniversalSwitchBodyLength = 11;
// Only called for non-accepted verdicts, so Accepted's empty text is never shown.
QString VerdictText(TDatagramVerdict verdict) {
    switch (verdict) {
    case TDatagramVerdict::BadLength: return QStringLiteral("Rejected: bad length");
    case TDatagramVerdict::UnknownHeader: return QStringLiteral("Rejected: unknown header");
    case TDatagramVerdict::BadCRC: return QStringLiteral("Rejected: bad CRC");
    case TDatagramVerdict::Accepted: break;
    }
    return QString();
}
} // namespace

void ReceiveStep(QTreeWidget* lsvShow, IPlayer* wmp) {
    try {
        if (AppClosing)
            return;
        std::array<uint8_t, UDPReceiveBufferSize> buffer{};
        QString from;
        // A length of zero or less means no datagram was taken on this poll.
        const int length = pblRecvFrom(buffer.data(), static_cast<int>(buffer.size()), &from);
        if (length <= 0)
            return;
        if (from.isEmpty() || LocalIPString.isEmpty())
            return;
        const std::span<const uint8_t> datagram(buffer.data(), static_cast<size_t>(length));
        // Recorded before it is acted on, so that a reply follows it.
        const uint64_t frame = BusTraffic().Record(TBusDirection::Received, datagram, from, QString());
        qCDebug(lcBus, "Received from %s: %s", qPrintable(from), qPrintable(HexBytes(datagram)));
        // The frame is already recorded, so a rejected datagram still shows in the monitor, with
        // its reason as the result.
        const TDatagramVerdict verdict = ClassifyDatagram(datagram);
        if (verdict != TDatagramVerdict::Accepted) {
            BusTraffic().SetResult(frame, VerdictText(verdict));
            return;
        }
        // An empty result drops the datagram and leaves its frame without a result.
        const auto body = pblAcceptDatagram(datagram);
        if (!body)
            return;
        BusTraffic().SetResult(
            frame, HandleUniversalSwitch(body->data(), body->size(), lsvShow, wmp, from));
    } catch (const std::exception& e) {
        qCWarning(lcBus, "Receiving a datagram failed: %s", e.what());
    }
}

QString HandleUniversalSwitch(const uint8_t* body, size_t length, QTreeWidget* lsvShow,
                              IPlayer* wmp, const QString& from) {
    try {
        // A short body does not hold the switch number and status at all.
        if (length < UniversalSwitchBodyLength)
            return QStringLiteral("Rejected: bad length");
        // Big-endian from bytes 5 and 6: bytes 0xE0 and 0x1C make OpUniversalSwitch.
        const uint16_t opcode = static_cast<uint16_t>(body[5] << 8 | body[6]);
        if (body[7] != OwnSubnetID || body[8] != OwnDeviceID)
            return QStringLiteral("Not for this device");
        if (opcode != OpUniversalSwitch)
            return QStringLiteral("Ignored: not a universal switch");
        const uint8_t number = body[9];
        const uint8_t status = body[10];
        // Only the first show with an active switch of this number acts; the loop returns after
        // it, so other shows bound to the same number are never reached.
        for (size_t i = 0; i < Shows.size(); ++i) {
            if (AppClosing)
                return QStringLiteral("Ignored: the program is closing");
            const TShow& show = Shows[i];
            if (show.ActivedUniversalSwitch != 1 || show.UniversalSwitchID != number)
                continue;
            // The list's row at the same index as the show in Shows gives its name; with no such
            // row the name stays empty and nothing is selected.
            QTreeWidgetItem* item = lsvShow->topLevelItem(static_cast<int>(i));
            const QString name = item ? item->text(0) : QString();
            const QString cause = QStringLiteral("universal switch %1 from %2/%3%4")
                                      .arg(number)
                                      .arg(body[1])
                                      .arg(body[2])
                                      .arg(from.isEmpty() ? QString() : " (" + from + ")");
            QString result;
            // Status 0 stops the player whichever show it holds; any other status starts or
            // resumes the bound show.
            if (status == 0) {
                qCInfo(lcShow, "Stopping show %d (%s) by %s", show.ShowID, qPrintable(name),
                       qPrintable(cause));
                wmp->Stop();
                result = QStringLiteral("Stopped show %1").arg(show.ShowID);
            } else if (show.ShowID == PlayingShowID) {
                qCInfo(lcShow, "Playing show %d (%s) on by %s", show.ShowID, qPrintable(name),
                       qPrintable(cause));
                wmp->Play();
                result = QStringLiteral("Played show %1 (%2)").arg(show.ShowID).arg(name);
            } else {
                // Selecting the item starts the show through the list's own handler.
                SetNextStartCause(cause);
                if (item) {
                    lsvShow->setCurrentItem(item);
                    item->setSelected(true);
                }
                SetNextStartCause(QString());
                wmp->Play();
                result = QStringLiteral("Started show %1 (%2)").arg(show.ShowID).arg(name);
            }
            // The reply reaches the sender's subnet and device (body bytes 1 and 2) and repeats
            // the switch number and status, in all three branches.
            ReplyCmdE01D(body[1], body[2], number, status);
            return result;
        }
        return QStringLiteral("No show bound to switch %1").arg(number);
    } catch (const std::exception& e) {
        qCWarning(lcShow, "Acting on a universal switch failed: %s", e.what());
        return QStringLiteral("Failed: %1").arg(QString::fromLocal8Bit(e.what()));
    }
}
