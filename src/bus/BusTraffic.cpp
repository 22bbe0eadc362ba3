/*
 * Keeps frame s in slot s % Capacity, growing the vector until it holds Capacity slots and then
 * overwriting the oldest; sequence numbers never restart, so frame s is still kept exactly when s
 * < total_ and total_ - s <= ring_.size(). Record and SetResult call Mark, which fires the hook
 * once until Since clears the mark. The helpers at the end format opcodes and bytes and log
 * changes in send results.
 */
#include "bus/BusTraffic.h"

#include "platform/Log.h"

#include <QDateTime>

uint64_t TBusTraffic::Record(TBusDirection direction, std::span<const uint8_t> bytes,
                             const QString& peer, const QString& result) {
    if (ring_.size() < Capacity)
        ring_.emplace_back();
    TBusFrame& f = ring_[total_ % Capacity];
    f.sequence = total_;
    f.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    f.direction = direction;
    f.peer = peer;
    // The slot's buffer is reused: no allocation once the ring has filled.
    f.bytes.assign(bytes.begin(), bytes.end());
    f.result = result;
    if (direction == TBusDirection::Sent)
        lastSent_ = total_;
    ++total_;
    Mark();
    return f.sequence;
}

void TBusTraffic::SetResult(uint64_t sequence, const QString& result) {
    // With total_ 10500 and a full ring, sequence 400 (10100 back) is already overwritten and
    // ignored, while 600 (9900 back) is in slot 600.
    if (sequence >= total_ || total_ - sequence > ring_.size())
        return;
    ring_[sequence % Capacity].result = result;
    lowestChanged_ = std::min(lowestChanged_, sequence);
    Mark();
}

std::vector<TBusFrame> TBusTraffic::Since(uint64_t sequence) {
    marked_ = false;
    lowestChanged_ = UINT64_MAX;
    // Before the ring fills this is 0, so every frame recorded is returned.
    const uint64_t oldest = total_ - ring_.size();
    std::vector<TBusFrame> frames;
    for (uint64_t s = std::max(sequence, oldest); s < total_; ++s)
        frames.push_back(ring_[s % Capacity]);
    return frames;
}

const TBusFrame* TBusTraffic::LastSent() const {
    if (lastSent_ >= total_ || total_ - lastSent_ > ring_.size())
        return nullptr;
    return &ring_[lastSent_ % Capacity];
}

void TBusTraffic::Clear() {
    ring_.clear();
    total_ = 0;
    // UINT64_MAX means none; it is never below total_, so LastSent returns null.
    lastSent_ = UINT64_MAX;
    lowestChanged_ = UINT64_MAX;
    marked_ = false;
}

void TBusTraffic::Mark() {
    if (marked_)
        return;
    marked_ = true;
    if (hook_)
        hook_();
}

TBusTraffic& BusTraffic() {
    static TBusTraffic traffic;
    return traffic;
}

QString OpcodeText(uint16_t opcode) {
    // 0x2 gives "0x0002" and 0xe01c gives "0xE01C".
    return QStringLiteral("0x") + QString::number(opcode, 16).rightJustified(4, '0').toUpper();
}

QString HexBytes(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    // Two digits and a space per byte, one space fewer than that in all.
    text.reserve(static_cast<qsizetype>(bytes.size() * 3));
    for (const uint8_t b : bytes) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0x0F]);
    }
    return text;
}

void NoteSendResult(const QString& failure) {
    // Starts empty, so a first success logs nothing and a first failure logs a warning.
    static QString last;
    if (failure == last)
        return;
    if (failure.isEmpty())
        qCInfo(lcBus, "Sending works again");
    else
        qCWarning(lcBus, "%s", qPrintable(failure));
    last = failure;
}
