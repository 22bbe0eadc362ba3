// The Show Settings window's time points of the current show and the
// commands of the open time point.
#include "editors/ShowSetup.h"

#include "editors/CommandPane.h"
#include "editors/EditorWidgets.h"
#include "editors/ModifyCurTimePoint.h"
#include "model/PublicVariable.h"
#include "platform/BusyCursor.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Player.h"
#include "store/Database.h"
#include "store/EditorSave.h"
#include "store/Helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTreeWidget>
#include <cmath>
#include <stdexcept>

// Clears the label and the command pane but keeps CurrentTimePointID, so that time point's row can
// be reselected if this show has it. Rows are ordered by second, with columns 0 caption from
// TimePointCaption, 1 remark and 2 TimePointID; other methods read these by index.
void TfrmShowSetup::LoadTimePoints(const QString& showID) {
    try {
        lblCurTimePoint->clear();
        CommandPane->Clear();
        DBQuery2->Close();
        DBQuery2->SetSQL("select * from TimePoint where ShowID=" + showID +
                         " order by SecondOfTimePoint");
        DBQuery2->Open();
        lsvTimePoint->clear();
        lblTotalTimePoint->setText(QString::number(DBQuery2->RecordCount()));
        QTreeWidgetItem* remembered = nullptr;
        for (; !DBQuery2->Eof(); DBQuery2->Next()) {
            const QString id = DBQuery2->FieldAsString("TimePointID");
            auto* item = new QTreeWidgetItem(
                lsvTimePoint,
                QStringList{TimePointCaption(DBQuery2->FieldAsInteger("SecondOfTimePoint")),
                            DBQuery2->FieldAsString("Remark"), id});
            if (id == CurrentTimePointID)
                remembered = item;
        }
        DBQuery2->Close();
        // Only selects the row. The label and commands stay empty until OpenTimePoint or
        // TakeSelectedTimePoint runs.
        if (remembered)
            SelectRow(lsvTimePoint, remembered);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: loading the time points: %s", e.what());
        DBQuery2->Close();
    }
}

bool TfrmShowSetup::TakeSelectedTimePoint() {
    QTreeWidgetItem* show = SelectedRow(lsvShow);
    QTreeWidgetItem* point = SelectedRow(lsvTimePoint);
    // The selected show row must be the current show, so a time point listed for the current show
    // is not opened while another show's row is selected. When there is no selection, the current
    // fields are left untouched.
    if (!show || !point || show->text(0) != CurrentShowID)
        return false;
    // Caption, remark and ID come from columns 0, 1 and 2. The commands are then loaded for this
    // show and time point.
    lblCurTimePoint->setText(point->text(0));
    CurrentTimePointRemark = point->text(1);
    CurrentTimePointID = point->text(2);
    CurrentTimePointCaption = point->text(0);
    LoadCommands(show->text(0), CurrentTimePointID);
    return true;
}

void TfrmShowSetup::OpenTimePoint() {
    try {
        // The busy cursor lasts through both the command load and the preview.
        TBusyCursor busy;
        if (TakeSelectedTimePoint())
            PreviewTimePoint();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: opening the time point: %s", e.what());
    }
}

void TfrmShowSetup::LoadCommands(const QString& showID, const QString& timePointID) {
    // Commands use DBQuery3, separate from DBQuery1 and DBQuery2, which the show and time point
    // lists use.
    CommandPane->Load(DBQuery3, TEditTarget::TimePoint(showID, timePointID));
}

void TfrmShowSetup::PreviewTimePoint() {
    // Sends nothing unless on-site output is checked and both a show and a time point are current.
    if (!chkOnsiteOutput->isChecked() || CurrentShowID.isEmpty() || CurrentTimePointID.isEmpty())
        return;
    TCommandPane::Preview(DBQuery1, TEditTarget::TimePoint(CurrentShowID, CurrentTimePointID));
}

bool TfrmShowSetup::TimePointOpen() const {
    const QTreeWidgetItem* point = SelectedRow(lsvTimePoint);
    // False after ForgetCurrentTimePoint, with no selection, or when a row other than the current
    // time point is selected.
    return !CurrentTimePointID.isEmpty() && point && point->text(2) == CurrentTimePointID;
}

TEditTarget TfrmShowSetup::CurrentTarget() const {
    // Returns a default TEditTarget, whose Valid() is false, when no show is current or no time
    // point is open.
    if (CurrentShowID.isEmpty() || !TimePointOpen())
        return {};
    return TEditTarget::TimePoint(CurrentShowID, CurrentTimePointID);
}

void TfrmShowSetup::ForgetCurrentTimePoint() {
    CurrentTimePointID.clear();
    CurrentTimePointCaption.clear();
    CurrentTimePointRemark.clear();
}

// Adds a time point at the player's current whole second. Example: a position of 83.7 truncates to
// 83, so the row is stored with SecondOfTimePoint=83. Nothing is added while the placeholder is
// set after a deletion, or when the selected show row is not the current show.
void TfrmShowSetup::bitbtnPauseAndAddTimePointClick() {
    try {
        if (!RequireShow())
            return;
        if (!wmp || PlayerMediaPath == PlaceholderMediaPath)
            return;
        // Only into the show whose time points the window shows.
        const QString id = SelectedShowID();
        if (id.isEmpty() || id != CurrentShowID)
            return;
        // Returns before Pause when the player is stopped, so no time point is added.
        if (wmp->PlayState() == IPlayer::psStopped)
            return;
        wmp->Pause();
        const QString s = QString::number(static_cast<qint64>(std::trunc(wmp->CurrentPosition())));
        // A second that already has a time point of this show is skipped. The player stays paused.
        if (pblIsExistData(DBQuery1, "select * from TimePoint where SecondOfTimePoint=" + s +
                                         " and ShowID=" + id))
            return;
        // The new ID is computed over this show's time points only.
        const QString newID =
            pblGetMaxIndex(DBQuery1, "TimePoint", "TimePointID", " where ShowID=" + id);
        if (!SaveInTransaction(this, [&] {
                ExecSave(DBQuery1, "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
                                   "values(" +
                                       id + "," + newID + "," + s + ")");
            }))
            return;
        // After the reload, the new row is found by its ID in column 2 and opened. Opening it also
        // previews it when on-site output is checked.
        LoadTimePoints(id);
        ShowDataChanged = true;
        for (int i = 0; i < lsvTimePoint->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = lsvTimePoint->topLevelItem(i);
            if (row->text(2) == newID) {
                SelectRow(lsvTimePoint, row);
                OpenTimePoint();
                break;
            }
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: adding a time point: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnEditTimePointClick() {
    try {
        // Returns silently when the list is empty. A selected row that differs from the open time
        // point gets the message.
        if (!RequireShow() || lsvTimePoint->topLevelItemCount() == 0)
            return;
        if (!TimePointOpen()) {
            pblShowMsg(this, "Please select the time point that you want to edit!", QString());
            return;
        }
        DialogSaved = false;
        TfrmModifyCurTimePoint dialog(this);
        dialog.SetTimePoint(CurrentShowID, CurrentShowName, CurrentTimePointRemark,
                            CurrentTimePointID);
        ExecModal(&dialog);
        if (DialogSaved) {
            ShowDataChanged = true;
            // The reload reselects the same ID because CurrentTimePointID was kept.
            LoadTimePoints(CurrentShowID);
            // The time point stays open with what was saved: a second edit
            // must start from the new remark and time, not from the old ones
            // (which it would write back). Nothing is sent: only the time or
            // the remark changed, not the commands.
            TakeSelectedTimePoint();
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: editing the time point: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnDeleteTimePointClick() {
    try {
        if (!RequireShow())
            return;
        if (lsvTimePoint->topLevelItemCount() == 0) {
            pblShowMsg(this, "No time point for current show!", QString());
            return;
        }
        // The selected row is used, not TimePointOpen, so a row that is selected but not open can
        // be deleted.
        const QTreeWidgetItem* point = SelectedRow(lsvTimePoint);
        if (!point) {
            pblShowMsg(this, "Please select the time point that you want to delete!", QString());
            return;
        }
        const QString caption = point->text(0);
        const QString id = point->text(2);
        if (pblInquire(this,
                       "The commands of current time point will be delete too,\r\n"
                       "are you sure you want to delete current point (" +
                           caption + ")?",
                       QString()) != QMessageBox::Yes)
            return;
        // Commands are deleted before their time point, in one transaction. On failure nothing
        // below runs.
        if (!SaveInTransaction(this, [&] {
                ExecSave(DBQuery1, "delete from CommandsForShow where ShowID=" + CurrentShowID +
                                       " and TimePointID=" + id);
                ExecSave(DBQuery1, "delete from TimePoint where ShowID=" + CurrentShowID +
                                       " and TimePointID=" + id);
            }))
            return;
        ShowDataChanged = true;
        // The current time point is forgotten even when the deleted row was not the open one.
        ForgetCurrentTimePoint();
        LoadTimePoints(CurrentShowID);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: deleting the time point: %s", e.what());
    }
}

bool TfrmShowSetup::RequireTimePoint() {
    if (!RequireShow())
        return false;
    // CurrentTarget is invalid whenever the selected row is not CurrentTimePointID.
    if (CurrentTarget().Valid())
        return true;
    // Commands must belong to a time point the user can see.
    pblShowMsg(this, "Please select the time point first!", QString());
    return false;
}

void TfrmShowSetup::bitbtnAddCMDClick() {
    try {
        if (!RequireTimePoint())
            return;
        // The pane receives CurrentTarget, which RequireTimePoint just found valid. The commands
        // are reloaded only when AddCommands reports true.
        if (CommandPane->AddCommands(CurrentTarget(), CurrentShowName, CurrentTimePointCaption)) {
            ShowDataChanged = true;
            LoadCommands(CurrentShowID, CurrentTimePointID);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: adding commands: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnModifyCommandClick() {
    try {
        if (!RequireShow())
            return;
        // Unlike add and paste, this call and DeleteChecked below build the target from the
        // current IDs without the TimePointOpen check, so they need only a current show.
        if (CommandPane->EditChecked(TEditTarget::TimePoint(CurrentShowID, CurrentTimePointID),
                                     CurrentShowName, CurrentTimePointCaption)) {
            ShowDataChanged = true;
            LoadCommands(CurrentShowID, CurrentTimePointID);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: editing the checked commands: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnDeleteCommandClick() {
    if (!RequireShow())
        return;
    // Reloads the commands only when DeleteChecked reports true.
    if (CommandPane->DeleteChecked(TEditTarget::TimePoint(CurrentShowID, CurrentTimePointID))) {
        ShowDataChanged = true;
        LoadCommands(CurrentShowID, CurrentTimePointID);
    }
}

void TfrmShowSetup::bitbtnCopySelectedCMDClick() {
    try {
        if (!RequireShow())
            return;
        // Runs before the time point check, so the copy colour is reset even when the copy is
        // refused.
        CommandPane->ResetCopyColour();
        if (!CurrentTarget().Valid()) {
            pblShowMsg(this, "Please select the time point first!", QString());
            return;
        }
        CommandPane->CopyChecked(CurrentTarget(), "No any command!");
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: copying the checked commands: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnPasteCMDClick() {
    try {
        if (!RequireShow())
            return;
        // The empty-clipboard message comes before the time point check. CommandClipboard is
        // shared, so commands copied from one time point can be pasted into another.
        if (CommandClipboard.empty()) {
            ShowMessageBox(MsgKind::Application, this, QApplication::applicationName(),
                           "Memory is empty,you need copy the commands first!");
            return;
        }
        if (!RequireTimePoint())
            return;
        // Pasting goes into CurrentTarget, which RequireTimePoint has just found valid.
        if (CommandPane->Paste(CurrentTarget())) {
            ShowDataChanged = true;
            LoadCommands(CurrentShowID, CurrentTimePointID);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: pasting commands: %s", e.what());
    }
}
