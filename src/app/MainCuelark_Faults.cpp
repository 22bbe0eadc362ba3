// What the main window says about faults: a start-up that left the program
// off the bus, and failures reported while it runs.
#include "app/MainCuelark.h"

#include "platform/FaultReport.h"
#include "platform/Log.h"
#include "platform/ServiceNotify.h"

#include <QLabel>
#include <QSystemTrayIcon>
#include <QTime>

void TfrmMainCuelark::NotOnTheBus(const QString& reason) {
    notOnTheBus_ = QStringLiteral("Not connected to the bus: ") + reason.simplified();
    qCWarning(lcBus, "%s", qPrintable(notOnTheBus_));
    statusPanels[0]->setText(notOnTheBus_);
    statusPanels[0]->setToolTip(notOnTheBus_);
    // A service manager sees it too; READY is never sent (Program.cpp).
    ServiceNotify("STATUS=" + notOnTheBus_.toUtf8());
    // The tray icon is the one sign a hidden or unwatched program gives.
    AddTrayIcon();
    trayIcon->setToolTip(QStringLiteral("Cuelark - ") + notOnTheBus_);
}

void TfrmMainCuelark::WatchFaults() {
    SetFaultReporter([this](const QString& text) { ShowFault(text); });
}

void TfrmMainCuelark::ShowFault(const QString& text) {
    const QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + text;
    SetPanelText(PanelFault, line);
    statusPanels[PanelFault]->setToolTip(line);
}
