/*
 * Opens an address with the desktop's handler unless a test hook is installed; fromUserInput turns
 * bare host names and paths into full URLs.
 */
#include "platform/OpenUrl.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
std::function<void(const QString&)>& hook() {
    static std::function<void(const QString&)> h;
    return h;
}
} // namespace

void SetOpenUrlHook(std::function<void(const QString&)> h) {
    hook() = std::move(h);
}

void OpenUrl(const QString& address) {
    if (hook()) {
        hook()(address);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromUserInput(address));
}
