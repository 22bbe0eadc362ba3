// The main window's menu commands for running unattended: "Schedule..." and
// "Unattended Settings..." (kept apart from MainCuelark.cpp).
#include "app/MainCuelark.h"
#include "app/Unattended.h"
#include "editors/ScheduleWindow.h"
#include "editors/UnattendedSetup.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "playback/ScheduleRunner.h"

void TfrmMainCuelark::ScheduleCommand() {
    try {
        TfrmSchedule frmSchedule(this);
        ExecModal(&frmSchedule);
        // The edits count from now on (the file watch sees them too).
        if (frmSchedule.Changed && Unattended)
            Unattended->Runner()->Reload();
    } catch (const std::exception& e) {
        ShowMessageBox(MsgKind::Error, this, QString(), QString::fromLocal8Bit(e.what()));
    }
}

void TfrmMainCuelark::UnattendedSettingsCommand() {
    // The keys are read afresh at launch and at each end of a show.
    try {
        TfrmUnattendedSetup frmUnattendedSetup(this);
        ExecModal(&frmUnattendedSetup);
    } catch (const std::exception& e) {
        ShowMessageBox(MsgKind::Error, this, QString(), QString::fromLocal8Bit(e.what()));
    }
}
