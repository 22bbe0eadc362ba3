#pragma once
// The service manager's notify protocol, for a program run as a systemd
// service of Type=notify with a watchdog: "READY=1" once start-up is done, and
// "WATCHDOG=1" at least every half of the watchdog interval while the GUI
// thread is alive, through libsystemd; outside a service manager every call
// does nothing.
#include <QByteArray>

class QObject;

// Sends one state line; false when no service manager listens.
bool ServiceNotify(const QByteArray& state);

// Half the watchdog interval the manager asked for (WATCHDOG_USEC, for this
// process when WATCHDOG_PID names one), in milliseconds; 0 when none.
int WatchdogPingIntervalMs();

// Tells the manager that start-up is done and, when it watches, pings the
// watchdog from owner's thread's event loop for as long as owner lives: a
// hung GUI thread stops the pings and the manager restarts the program.
void StartServiceNotifications(QObject* owner);

// Pings the watchdog when half an interval has passed since the last ping.
// Long waits on the GUI thread that are part of the work (the pause after
// each sent command) call it, so a long command list is not taken for a hang.
void KeepWatchdogAlive();
