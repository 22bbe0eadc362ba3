/*
 * Copies frames from a TBusTraffic recording into its own deque rows_, ordered by sequence number,
 * with next_ holding the first sequence not yet taken in. The recording's new-frames hook only
 * starts a single-shot timer, so Update runs once per UpdateIntervalMs after news however many
 * frames came; the destructor clears the hook so the recording stops calling into the model.
 * Update refreshes the Result of rows already shown, appends new frames with row insert and remove
 * signals, and resets the model when a gap or an overflow breaks the run of sequences. Cell texts
 * are built on request by ColumnText, which decodes the packet again each time.
 */
#include "ui/BusMonitorModel.h"

#include "bus/Packet.h"
#include "commands/CommandKinds.h"
#include "commands/Lookup.h"

#include <QDateTime>

namespace {
// This opcode has no command kind, so CommandText names it itself.
constexpr uint16_t OpUniversalSwitchReply = 0xE01D;

QString Address(uint8_t subnet, uint8_t device) {
    return QStringLiteral("%1/%2").arg(subnet).arg(device);
}
} // namespace

TBusMonitorModel::TBusMonitorModel(TBusTraffic& traffic, QObject* parent)
    : QAbstractTableModel(parent), traffic_(traffic) {
    updateTimer_.setSingleShot(true);
    updateTimer_.setInterval(UpdateIntervalMs);
    connect(&updateTimer_, &QTimer::timeout, this, &TBusMonitorModel::Update);
    // The recording calls once per batch of news, not once a frame.
    traffic_.SetNewFramesHook([this] {
        if (!updateTimer_.isActive())
            updateTimer_.start();
    });
    // Starts at the oldest frame the recording can still hold: with Total at Capacity + 20, next_
    // starts at 20, and the Update that follows fills the rows.
    next_ = traffic_.Total() > TBusTraffic::Capacity ? traffic_.Total() - TBusTraffic::Capacity : 0;
    Update();
}

TBusMonitorModel::~TBusMonitorModel() {
    traffic_.SetNewFramesHook({});
}

int TBusMonitorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TBusMonitorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TBusMonitorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    // The tooltip repeats the cell text, so a clipped cell can still be read in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return ColumnText(rows_[static_cast<size_t>(index.row())], index.column());
    return {};
}

QVariant TBusMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const names[ColumnCount] = {"Time",    "Direction", "From",  "To",
                                                   "Command", "Data",      "Result"};
    // A section outside the seven columns gets an empty QVariant.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

QString TBusMonitorModel::CommandText(uint16_t opcode) {
    // Looked up each time (only rows in view are asked for): the language
    // file may be opened or changed after the first row was drawn.
    QString name;
    const int kind = CommandKindOfOpcode(opcode);
    if (kind >= 0)
        name = LanguageString(QStringLiteral("ControlType"), QString::number(kind));
    else if (opcode == OpUniversalSwitchReply)
        name = QStringLiteral("Universal switch reply");
    QString text = OpcodeText(opcode);
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name;
    return text;
}

QString TBusMonitorModel::ColumnText(const TBusFrame& frame, int column) {
    TPacketView packet;
    // Only the From to Data columns need the decoded packet; Time, Direction and Result skip the
    // decoding.
    const bool decoded = column >= From && column <= Data && DecodePacket(frame.bytes, &packet);
    const bool received = frame.direction == TBusDirection::Received;
    switch (column) {
    case Time:
        return QDateTime::fromMSecsSinceEpoch(frame.msecsSinceEpoch)
            .toString(QStringLiteral("HH:mm:ss.zzz"));
    case Direction:
        return received ? QStringLiteral("Received") : QStringLiteral("Sent");
    case From: {
        // A peer is shown only for received frames; sent frames show the bus addresses alone.
        const QString peer = received ? frame.peer : QString();
        if (!decoded)
            return peer;
        const QString address = Address(packet.sourceSubnet, packet.sourceDevice);
        return peer.isEmpty() ? address : address + " (" + peer + ")";
    }
    case To:
        return decoded ? Address(packet.targetSubnet, packet.targetDevice) : QString();
    case Command:
        return decoded ? CommandText(packet.opcode) : QString();
    case Data:
        // A frame that does not decode shows all of its raw bytes.
        return decoded ? HexBytes(packet.payload) : HexBytes(frame.bytes);
    case Result:
        return frame.result;
    default:
        return QString();
    }
}

void TBusMonitorModel::SetPaused(bool paused) {
    paused_ = paused;
    if (!paused_)
        Update();
}

void TBusMonitorModel::Clear() {
    beginResetModel();
    rows_.clear();
    // Setting next_ to the recording's Total makes Update take in only frames recorded after the
    // clear.
    next_ = traffic_.Total();
    endResetModel();
}

void TBusMonitorModel::Update() {
    if (paused_)
        return;
    // Results that changed for rows already shown are taken along.
    const uint64_t firstShown = rows_.empty() ? next_ : rows_.front().sequence;
    const uint64_t changed = traffic_.LowestChangedResult();
    // With firstShown 100 and next_ 150: a change at 120 fetches from 120, a change at 50 from 100
    // (rows no longer in the table are not refreshed), and a change at 200 or none only from 150.
    const uint64_t from = changed < next_ ? std::max(changed, firstShown) : next_;
    std::vector<TBusFrame> frames = traffic_.Since(from);
    auto fresh = frames.begin();
    // Frames below next_ are already rows; only their Result can have changed.
    for (; fresh != frames.end() && fresh->sequence < next_; ++fresh) {
        const auto row = static_cast<size_t>(fresh->sequence - firstShown);
        // Indexes past the end of rows_ are skipped, and a signal is sent only when the text
        // really changed.
        if (row < rows_.size() && rows_[row].result != fresh->result) {
            rows_[row].result = fresh->result;
            const QModelIndex cell = index(static_cast<int>(row), Result);
            emit dataChanged(cell, cell);
        }
    }
    const auto count = static_cast<size_t>(frames.end() - fresh);
    if (count == 0)
        return;
    next_ = frames.back().sequence + 1;
    // A run with no gap goes on at firstShown + rows_.size(): 100 + 50 rows expects 150 next, and
    // anything else means frames were lost between.
    if (count >= TBusTraffic::Capacity || (!rows_.empty() && fresh->sequence != firstShown + rows_.size())) {
        // More came than the table holds, or the recording lost some of
        // what lay between: start over from what is there.
        beginResetModel();
        rows_.assign(std::make_move_iterator(fresh), std::make_move_iterator(frames.end()));
        // Trimming from the front keeps the newest Capacity frames.
        while (rows_.size() > TBusTraffic::Capacity)
            rows_.pop_front();
        endResetModel();
        return;
    }
    // When the rows plus the new frames exceed Capacity by n, the n oldest rows are removed before
    // inserting, so the table never holds more than Capacity rows.
    const size_t overflow = rows_.size() + count > TBusTraffic::Capacity
                                ? rows_.size() + count - TBusTraffic::Capacity
                                : 0;
    if (overflow > 0) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(overflow) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(overflow));
        endRemoveRows();
    }
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(fresh), std::make_move_iterator(frames.end()));
    endInsertRows();
}
