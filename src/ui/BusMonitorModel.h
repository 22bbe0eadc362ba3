#pragma once
// The bus monitor's table: the recorded datagrams (bus/BusTraffic.h) as rows
// of "Time", "Direction", "From", "To", "Command", "Data", "Result". New
// frames are taken in at most ten times a second, however many arrive, and
// only when some did: an idle bus wakes nothing.
#include "bus/BusTraffic.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <deque>

class TBusMonitorModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Time, Direction, From, To, Command, Data, Result, ColumnCount };
    // The least time between two updates of the rows.
    static constexpr int UpdateIntervalMs = 100;

    explicit TBusMonitorModel(TBusTraffic& traffic, QObject* parent = nullptr);
    ~TBusMonitorModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Paused, the rows stay as they are; recording goes on, and resuming
    // takes in what came meanwhile (as much of it as the recording kept).
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Forgets the rows shown; the recording keeps its frames.
    void Clear();
    // Takes in the frames recorded since the last update (the timer calls it).
    void Update();

    // The texts of a frame's columns, as shown.
    static QString ColumnText(const TBusFrame& frame, int column);
    // "0x0002 Scene control": the opcode and the command kind that sends it.
    static QString CommandText(uint16_t opcode);

  private:
    TBusTraffic& traffic_;
    std::deque<TBusFrame> rows_;
    uint64_t next_ = 0; // the sequence of the next frame to take in
    bool paused_ = false;
    QTimer updateTimer_;
};
