// The Show Settings window's show list: loading it, opening a show, and
// adding, editing and deleting shows.
#include "editors/ShowSetup.h"

#include "editors/AddEditShow.h"
#include "editors/CommandPane.h"
#include "editors/EditorWidgets.h"
#include "model/PublicVariable.h"
#include "platform/BusyCursor.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Player.h"
#include "store/Database.h"
#include "store/EditorSave.h"
#include "store/Helpers.h"
#include "store/IniFile.h"

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>
#include <stdexcept>

// Clears the time point list, its total and the command pane first, because they belong to the
// show that was open and the show rows are about to be rebuilt. Only the label is cleared, not
// CurrentShowID, so the current show's row can be found again. When keepNoSelection is true, the
// list is left with no selection even if that row exists.
void TfrmShowSetup::LoadShowList(bool keepNoSelection) {
    try {
        lblCurShow->clear();
        lsvTimePoint->clear();
        lblTotalTimePoint->setText("0");
        CommandPane->Clear();
        DBQuery1->Close();
        DBQuery1->SetSQL("select * from Show order by SequenceNo");
        DBQuery1->Open();
        lsvShow->clear();
        // The total comes from RecordCount before the loop walks the rows.
        lblTotalShow->setText(QString::number(DBQuery1->RecordCount()));
        QTreeWidgetItem* remembered = nullptr;
        for (; !DBQuery1->Eof(); DBQuery1->Next()) {
            const QString id = DBQuery1->FieldAsString("ShowID");
            // Only the value 1 counts as active. Any other value shows "No" in column 2 and "N/A"
            // in place of the switch ID.
            const bool active = DBQuery1->FieldAsInteger("ActivedUniversalSwitch") == 1;
            // Columns: 0 ShowID, 1 name, 2 active flag, 3 switch ID, 4 sequence number, 5 URL. The
            // name and URL are read from ShowIniFile under the show ID's section, not from the
            // table. Other methods read columns 0, 1 and 5 by index, so this order must stay.
            auto* item = new QTreeWidgetItem(
                lsvShow, QStringList{id, ShowIniFile->ReadString(id, "ShowName", QString()),
                                     active ? "Yes" : "No",
                                     active ? DBQuery1->FieldAsString("UniversalSwitchID") : "N/A",
                                     DBQuery1->FieldAsString("SequenceNo"),
                                     ShowIniFile->ReadString(id, "URL", QString())});
            // Remembers the row of the show that was current before the reload. For example, after
            // show 3 is edited and saved, its row is selected again.
            if (id == CurrentShowID)
                remembered = item;
        }
        DBQuery1->Close();
        CheckMedia();
        if (!keepNoSelection && remembered)
            SelectRow(lsvShow, remembered);
    } catch (const std::runtime_error& e) {
        // The query is closed here too so the next load starts from a closed query. Rows added
        // before the error stay in the list.
        qCWarning(lcStore, "Show Settings: loading the show list: %s", e.what());
        DBQuery1->Close();
    }
}

// Does nothing when no row is selected. Otherwise it copies the ID, name and URL from columns 0, 1
// and 5, hands the URL to the player, lists the show's time points and opens the selected one.
void TfrmShowSetup::lsvShowClick() {
    QTreeWidgetItem* item = SelectedRow(lsvShow);
    if (!item)
        return;
    try {
        TBusyList busy(lsvShow);
        // Let the list show itself disabled before the work starts.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lblCurShow->clear();
        CurrentShowID = item->text(0);
        CurrentShowName = item->text(1);
        CurrentShowURL = item->text(5);
        lblCurShow->setText(CurrentShowName);
        // Set even when there is no player, so the add-time-point check against the placeholder
        // sees this show's media again after a deletion.
        PlayerMediaPath = CurrentShowURL;
        if (wmp)
            wmp->SetURL(CurrentShowURL);
        // LoadTimePoints reselects CurrentTimePointID if this show has it. OpenTimePoint then
        // opens that row, since the selected show now equals CurrentShowID.
        LoadTimePoints(CurrentShowID);
        OpenTimePoint();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: opening the show: %s", e.what());
    }
}

// Checks only CurrentShowID, not which row of lsvShow is selected.
bool TfrmShowSetup::RequireShow() {
    if (!CurrentShowID.isEmpty())
        return true;
    pblShowMsg(this, "Please select show first!", QString());
    return false;
}

QString TfrmShowSetup::SelectedShowID() const {
    const QTreeWidgetItem* show = SelectedRow(lsvShow);
    return show ? show->text(0) : QString();
}

// Compares names exactly against column 1 of the loaded rows. When editing (add false), the row of
// showID is skipped so a show may keep its own name. Example: with rows "Intro" (1) and "Finale"
// (2), editing show 2 to "Finale" gives false, and editing it to "Intro" gives true.
bool TfrmShowSetup::ShowNameExists(bool add, const QString& name, const QString& showID) const {
    for (int i = 0; i < lsvShow->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lsvShow->topLevelItem(i);
        if (!add && row->text(0) == showID)
            continue;
        if (row->text(1) == name)
            return true;
    }
    return false;
}

// The time point is cleared as well, since it only exists within its show.
void TfrmShowSetup::ForgetCurrentShow() {
    CurrentShowID.clear();
    CurrentShowName.clear();
    CurrentShowURL.clear();
    ForgetCurrentTimePoint();
}

void TfrmShowSetup::bitbtnAddShowClick() {
    try {
        // Reset first so that only a save made during this dialog triggers the reload below.
        DialogSaved = false;
        PausePlayerIfPlaying();
        TfrmAddEditShow dialog(this);
        dialog.SetMode(1);
        ExecModal(&dialog);
        if (DialogSaved) {
            ShowDataChanged = true;
            // false, so the current show's row is selected again after the reload.
            LoadShowList(false);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: adding a show: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnEditShowClick() {
    try {
        DialogSaved = false;
        // An empty list and a missing current show get separate messages before any dialog opens.
        if (lsvShow->topLevelItemCount() == 0) {
            pblShowMsg(this, "No show!", QString());
            return;
        }
        if (CurrentShowID.isEmpty()) {
            pblShowMsg(this, "Please select show that you want to edit!", QString());
            return;
        }
        PausePlayerIfPlaying();
        TfrmAddEditShow dialog(this);
        dialog.SetMode(2, CurrentShowID);
        ExecModal(&dialog);
        if (DialogSaved) {
            ShowDataChanged = true;
            LoadShowList(false);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: editing the show: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnDeleteShowClick() {
    try {
        if (lsvShow->topLevelItemCount() == 0) {
            pblShowMsg(this, "No show!", QString());
            return;
        }
        if (CurrentShowID.isEmpty()) {
            pblShowMsg(this, "Please select show that you want to delete!", QString());
            return;
        }
        if (pblInquire(this,
                       "The time point and commands of current show will delete too,\r\n"
                       "are you sure you want to delete show (" +
                           CurrentShowName + ")?",
                       QString()) != QMessageBox::Yes)
            return;
        const QString id = CurrentShowID;
        // Commands and time points are deleted before the show row, all in one transaction. When
        // SaveInTransaction returns false, nothing in the window is changed.
        if (!SaveInTransaction(this, [&] {
                ExecSave(DBQuery1, "delete from CommandsForShow where ShowID=" + id);
                ExecSave(DBQuery1, "delete from TimePoint where ShowID=" + id);
                ExecSave(DBQuery1, "delete from Show where ShowID=" + id);
            }))
            return;
        // The deleted show's media stays loaded but can no longer take time
        // points; the player is not handed the placeholder, which no file
        // answers to.
        PlayerMediaPath = PlaceholderMediaPath;
        // false keeps the player object; only playback stops.
        StopPlayer(false);
        ShowDataChanged = true;
        // Forgotten before the reload so LoadShowList finds no remembered row, leaves the show
        // list unselected and opens nothing of the deleted show.
        ForgetCurrentShow();
        LoadShowList(false);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: deleting the show: %s", e.what());
    }
}
