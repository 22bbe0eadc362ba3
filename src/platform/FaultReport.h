#pragma once
// Failures the program handles and runs on from (a show's time points that
// could not be read, a command list that could not be read) are shown to
// whoever looks at the main window. Whoever reports one has logged it; the
// main window hands in where the report goes once it is up.
#include <QString>
#include <functional>

void ReportFault(const QString& text);
// An empty function drops reports (before the window is up, after it is gone).
void SetFaultReporter(std::function<void(const QString&)> reporter);
