#pragma once
// What went over the bus lately: every datagram sent or received, with the
// time and what became of it, kept in a ring of the last 10,000. Recording
// always runs, so a monitor opened later shows the recent past; it costs a
// copy of the datagram's bytes into a slot that is reused. GUI thread only,
// like the socket.
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

enum class TBusDirection : uint8_t { Sent, Received };

struct TBusFrame {
    uint64_t sequence = 0;      // counts every frame since the start, from 0
    qint64 msecsSinceEpoch = 0; // when it was sent or taken off the socket
    TBusDirection direction = TBusDirection::Sent;
    QString peer;               // the sender's address (received frames)
    std::vector<uint8_t> bytes; // the whole datagram
    QString result;             // "Sent", a send error, or what was done with it
};

class TBusTraffic {
  public:
    static constexpr size_t Capacity = 10000;

    // Records a frame and returns its sequence number.
    uint64_t Record(TBusDirection direction, std::span<const uint8_t> bytes, const QString& peer,
                    const QString& result);
    // Sets the result of a frame still in the ring (a received one is
    // recorded before it is acted on, so that replies follow it).
    void SetResult(uint64_t sequence, const QString& result);

    // The number of frames recorded so far (the next sequence number).
    uint64_t Total() const { return total_; }
    // Copies of the frames from sequence on that are still kept, oldest
    // first; and clears the new-frame mark, so the hook is called again for
    // the next frame.
    std::vector<TBusFrame> Since(uint64_t sequence);
    // The lowest sequence whose result changed since the last Since (or
    // UINT64_MAX when none did).
    uint64_t LowestChangedResult() const { return lowestChanged_; }

    // Called once for the first frame recorded (or result changed) after the
    // last Since: a viewer arms its own timer there instead of being called
    // for every frame.
    void SetNewFramesHook(std::function<void()> hook) { hook_ = std::move(hook); }

    // The last frame sent that is still kept, or null.
    const TBusFrame* LastSent() const;

    // Forgets every frame (tests).
    void Clear();

  private:
    void Mark();

    std::vector<TBusFrame> ring_;
    uint64_t total_ = 0;
    uint64_t lastSent_ = UINT64_MAX;
    uint64_t lowestChanged_ = UINT64_MAX;
    bool marked_ = false;
    std::function<void()> hook_;
};

// The program's one recording.
TBusTraffic& BusTraffic();

// An opcode as the windows show it: "0x0002", "0xE01C".
QString OpcodeText(uint16_t opcode);

// Bytes as hex pairs: "05 64".
QString HexBytes(std::span<const uint8_t> bytes);

// Logs a warning when sending starts to fail (or fails differently) and a
// line when it works again; nothing while it keeps working, or keeps
// failing the same way.
void NoteSendResult(const QString& failure);
