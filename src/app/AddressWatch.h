#pragma once
// While the program runs on a fallback address because the configured one
// ([ip] ip in System.ini) was not on the machine at start-up (at boot, before
// the network is up), it looks at the interfaces every PollMs and moves to
// the configured address as soon as it appears: every datagram then carries
// it and goes to its broadcast address, without a restart. The status bar and
// the log say so. Once on the configured address (or with none configured)
// it does nothing and never wakes.
#include <QObject>
#include <QStringList>
#include <functional>

class QTimer;
class TStatusSink;

class TAddressWatch : public QObject {
    Q_OBJECT
  public:
    // The machine's IPv4 addresses; tests give their own.
    using TAddressSource = std::function<QStringList()>;

    explicit TAddressWatch(TStatusSink* status, QObject* parent = nullptr,
                           TAddressSource source = {});

    // Watches when the configured address is not the one in use.
    void Start();
    void Stop();
    // One look at the interfaces; true when it moved to the configured address.
    bool Poll();
    bool Watching() const;

    static constexpr int PollMs = 10 * 1000;

  signals:
    void Switched(const QString& address);

  private:
    QString Configured() const;

    TStatusSink* status_;
    TAddressSource source_;
    QTimer* timer_;
};
