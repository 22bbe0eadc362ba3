/*
 * Watches for the configured address ([ip] ip) to appear on the machine while another address is
 * in use, then moves to it. Start arms a coarse timer only when the setting and LocalIPString
 * differ, and each timeout runs Poll, which asks the address source for the machine's IPv4
 * addresses. When the selection keeps the configured address as is, Poll stores the list, switches
 * the shared LocalIPString and LocalIPOctets, writes status panels 2 and 3 and emits Switched.
 */
#include "app/AddressWatch.h"

#include "app/Settings.h"
#include "bus/GetLocalIP.h"
#include "bus/Socket.h"
#include "model/PublicVariable.h"
#include "platform/Log.h"
#include "store/IniFile.h"

#include <QTimer>

TAddressWatch::TAddressWatch(TStatusSink* status, QObject* parent, TAddressSource source)
    : QObject(parent), status_(status), source_(std::move(source)), timer_(new QTimer(this)) {
    if (!source_)
        source_ = [] { return ComputerIPv4Addresses(); };
    timer_->setInterval(PollMs);
    // Not to the millisecond: the system may bundle it with other wake-ups.
    timer_->setTimerType(Qt::VeryCoarseTimer);
    connect(timer_, &QTimer::timeout, this, &TAddressWatch::Poll);
}

QString TAddressWatch::Configured() const {
    // With no settings file loaded the text is empty, which Start and Poll treat as nothing
    // configured.
    return SystemIniFile
               ? SystemIniFile->ReadString(QStringLiteral("ip"), QStringLiteral("ip"), QString())
                     .trimmed()
               : QString();
}

void TAddressWatch::Start() {
    const QString configured = Configured();
    if (configured.isEmpty() || configured == LocalIPString) {
        timer_->stop();
        return;
    }
    qCInfo(lcBus, "Waiting for the configured address %s to appear (using %s meanwhile)",
           qPrintable(configured), qPrintable(LocalIPString));
    timer_->start();
}

void TAddressWatch::Stop() {
    timer_->stop();
}

bool TAddressWatch::Watching() const {
    return timer_->isActive();
}

bool TAddressWatch::Poll() {
    const QString configured = Configured();
    // Checked again on every look, so a setting that is already in use or has been cleared stops
    // the timer for good.
    if (configured.isEmpty() || configured == LocalIPString) {
        timer_->stop();
        return false;
    }
    const QStringList addresses = source_();
    bool replaced = true;
    const QString chosen = SelectLocalAddressFrom(addresses, configured, &replaced);
    // The move happens only when the selection returns the configured address itself and does not
    // replace it; anything else leaves the timer running for the next look.
    if (replaced || chosen != configured)
        return false;
    timer_->stop();
    // Kept for the note; an empty previous address is written as "none".
    const QString previous = LocalIPString;
    // The list is stored before LocalIPString changes to the address found in it.
    StoreLocalIPList(addresses);
    // The socket is bound to any address: only the header's address and the
    // broadcast destination change.
    LocalIPString = configured;
    LocalIPOctets = IPOctetsFromString(configured);
    const QString note =
        QStringLiteral("Configured address %1 found; now using it instead of %2")
            .arg(configured, previous.isEmpty() ? QStringLiteral("none") : previous);
    qCInfo(lcBus, "%s", qPrintable(note));
    if (status_) {
        status_->SetStatusText(2, QString(), QString(), QString(), LocalIPString);
        status_->SetStatusText(3, note, QString(), QString(), QString());
    }
    emit Switched(configured);
    return true;
}
