#pragma once
// Opening a web or mail address with the desktop's own handler. Tests install
// a hook that records the address instead.
#include <QString>
#include <functional>

// Failures are not reported: there is nothing the program could do about them.
void OpenUrl(const QString& address);

// An empty hook restores the desktop's handler.
void SetOpenUrlHook(std::function<void(const QString&)> hook);
