#pragma once
// A network of the test's own: a private network namespace that holds
// loopback and one more interface with a known address, so that what the
// program finds among "the computer's addresses" can be written out in a test
// instead of being read from the machine the test happens to run on.
#include <QString>
#include <functional>

// Runs fn on a thread of its own inside a fresh network namespace with
// loopback up and, when address is not empty, a point-to-point interface
// holding that IPv4 address, listed before loopback. Returns false, with the
// reason in *why, when this process may not make one (it needs CAP_SYS_ADMIN
// and CAP_NET_ADMIN, as root has); fn has then not run.
bool RunInPrivateNetwork(const QString& address, const std::function<void()>& fn, QString* why);
