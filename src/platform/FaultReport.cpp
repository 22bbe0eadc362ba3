/*
 * Holds one reporter function and passes each fault text to it; with none set the text is dropped.
 */
#include "platform/FaultReport.h"

namespace {
std::function<void(const QString&)>& reporter() {
    static std::function<void(const QString&)> r;
    return r;
}
} // namespace

void ReportFault(const QString& text) {
    if (reporter())
        reporter()(text);
}

void SetFaultReporter(std::function<void(const QString&)> r) {
    reporter() = std::move(r);
}
