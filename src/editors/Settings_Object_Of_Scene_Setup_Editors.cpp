// The Modify Commands window's overlay editors: laying them over the selected
// row, filling them from its cells, writing each back when the user leaves
// it, and the synchronous edits that write one value into every row.
#include "editors/Settings_Object_Of_Scene_Setup.h"

#include "commands/CommandKinds.h"
#include "commands/Lookup.h"
#include "editors/Settings_Object_Of_Scene_Setup_Cells.h"
#include "platform/Log.h"
#include "store/Helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <stdexcept>

using namespace ModifyCommandsGrid;

std::vector<QWidget*> TfrmSettings_Object_Of_Scene_Setup::OverlayEditors() const {
    return {seOrderID,       editRemark,     editSubNetID,    editDeviceID,     cboType,
            editFirstPara,   editSecondPara, cboSwitchStatus, cboCurtainStatus, cboAlarmType,
            cboSecurityMode, spineditMinute, spineditSecond,  editDelay};
}

bool TfrmSettings_Object_Of_Scene_Setup::IsOverlayEditor(const QWidget* w) const {
    const std::vector<QWidget*> editors = OverlayEditors();
    return std::find(editors.begin(), editors.end(), w) != editors.end();
}

// Commits whatever is typed in the focused editor, then hides every overlay editor and the strip.
// Afterwards EditRow is 0, so Shown, Leave and CommitPendingEdits all do nothing until SelectCell
// lays the editors over a row again.
void TfrmSettings_Object_Of_Scene_Setup::HideAllEditors() {
    // Hiding the editor that has the focus would drop what was typed into
    // it: it is left first, as if the user had moved on.
    if (!placing_) {
        QWidget* focused = focusWidget();
        if (focused && Shown(focused) && IsOverlayEditor(focused))
            Leave(focused);
    }
    // The earlier flag is restored at the end, so a call made while SelectCell or
    // ShowEditorsForType is already placing leaves placing_ set when it returns. While the flag is
    // set, the focus-out events that hiding causes do not run Leave a second time.
    const bool was = placing_;
    placing_ = true;
    // The time boxes go with their panel.
    for (QWidget* w : OverlayEditors())
        if (w->parentWidget() != panRunTime)
            w->hide();
    panRunTime->hide();
    EditorStrip->hide();
    EditRow = 0;
    placing_ = was;
}

// Runs Leave for each listed editor that belongs to the edited row's kind. Leave writes only what
// differs, so a repeated commit marks nothing new. cboType is left before the parameter editors
// because their labels depend on the type that Leave reads back from the type cell. editRemark,
// editDelay and the time boxes are not in this list.
void TfrmSettings_Object_Of_Scene_Setup::CommitPendingEdits() {
    if (placing_ || EditRow < 1)
        return;
    for (QWidget* editor :
         {static_cast<QWidget*>(editSubNetID), static_cast<QWidget*>(editDeviceID),
          static_cast<QWidget*>(cboType), static_cast<QWidget*>(editFirstPara),
          static_cast<QWidget*>(editSecondPara), static_cast<QWidget*>(cboSwitchStatus),
          static_cast<QWidget*>(cboCurtainStatus), static_cast<QWidget*>(seOrderID),
          static_cast<QWidget*>(cboAlarmType), static_cast<QWidget*>(cboSecurityMode)})
        if (Shown(editor))
            Leave(editor);
}

// Walks from the editor up through its parents, stopping below EditorStrip. The strip is hidden
// while the row is scrolled out of view, and its editors still count as shown then. A hidden
// editor, or the hidden time panel above a time box, returns false.
bool TfrmSettings_Object_Of_Scene_Setup::Shown(const QWidget* editor) const {
    // Shown for the edited row, whether or not that row is scrolled into view.
    for (const QWidget* w = editor; w && w != EditorStrip; w = w->parentWidget())
        if (w->isHidden())
            return false;
    return EditRow > 0;
}

// Precondition: EditRow is at least 1. r is the grid's 0-based row for it.
void TfrmSettings_Object_Of_Scene_Setup::PlaceEditors() {
    QWidget* viewport = strgrd->viewport();
    const int r = EditRow - 1;
    const int height = strgrd->rowHeight(r);
    const int top = strgrd->rowViewportPosition(r);
    // The strip covers the part of the row the grid shows, in the window.
    const QRect band = QRect(0, top, viewport->width(), height).intersected(viewport->rect());
    if (band.isEmpty()) {
        // The row is scrolled out of view: so are its editors. Hiding the
        // strip moves the focus on, which leaves the focused editor and so
        // keeps what was typed into it.
        EditorStrip->hide();
        return;
    }
    // The band's left edge is the viewport's left edge. A column's viewport x is therefore also
    // its x inside the strip.
    EditorStrip->setGeometry(QRect(viewport->mapTo(this, band.topLeft()), band.size()));
    auto place = [&](QWidget* w, int column) {
        w->setGeometry(strgrd->columnViewportPosition(column), top - band.top(),
                       strgrd->columnWidth(column), height);
    };
    // Every picker list shares colSecond with editSecondPara. The kind decides which one of them
    // is visible.
    for (const auto& [w, column] :
         std::initializer_list<std::pair<QWidget*, int>>{{seOrderID, colSequenceNo},
                                                         {editRemark, colRemark},
                                                         {editSubNetID, colSubNetID},
                                                         {editDeviceID, colDeviceID},
                                                         {cboType, colType},
                                                         {editFirstPara, colFirst},
                                                         {editSecondPara, colSecond},
                                                         {cboSwitchStatus, colSecond},
                                                         {cboCurtainStatus, colSecond},
                                                         {cboAlarmType, colSecond},
                                                         {cboSecurityMode, colSecond},
                                                         {panRunTime, colTime},
                                                         {editDelay, colDelay}})
        place(w, column);
    // The minute box takes two fifths of the time column, the colon one fifth, and the second box
    // the rest. Example: width 103 gives a fifth of 20, so the minute box is 0–40, the colon 40–60
    // and the second box 60 with width 43. These geometries are relative to panRunTime.
    const int fifth = strgrd->columnWidth(colTime) / 5;
    spineditMinute->setGeometry(0, 0, 2 * fifth, height);
    panRunTime->findChild<QLabel*>("lblColon")->setGeometry(2 * fifth, 0, fifth, height);
    spineditSecond->setGeometry(3 * fifth, 0, strgrd->columnWidth(colTime) - 3 * fifth, height);
    // Clicks between the editors (the row's ID cell) reach the grid.
    QRegion used;
    // Only visible children add to the mask. Clicks on cells with no visible editor pass through
    // the strip to the grid below.
    for (const QObject* child : EditorStrip->children())
        if (auto* w = qobject_cast<const QWidget*>(child); w && !w->isHidden())
            used += w->geometry();
    // An empty region would clear the mask and let the whole strip catch clicks, so one pixel is
    // kept instead.
    EditorStrip->setMask(used.isEmpty() ? QRegion(0, 0, 1, 1) : used);
    EditorStrip->show();
    EditorStrip->raise();
}

// A row outside 1 .. RowCount() - 1 commits the pending edits and hides the editors. A row whose
// sub-net cell is blank is ignored, and the editors stay where they were. The previous row's edits
// are committed before EditRow changes, because Leave writes into EditRow.
void TfrmSettings_Object_Of_Scene_Setup::SelectCell(int column, int row) {
    Q_UNUSED(column);
    try {
        if (row < 1 || row >= RowCount()) {
            CommitPendingEdits();
            HideAllEditors();
            return;
        }
        if (Cell(colSubNetID, row).trimmed().isEmpty())
            return;
        CommitPendingEdits();
        // From here on, setText and setCurrentIndex raise change and focus events that must not
        // write the cells back.
        placing_ = true;
        EditRow = row;
        strgrd->scrollToItem(strgrd->item(row - 1, colSubNetID));
        auto fill = [](QLineEdit* e, const QString& text) {
            e->setText(text);
            e->show();
        };
        fill(editSubNetID, Cell(colSubNetID, row).trimmed());
        fill(editRemark, Cell(colRemark, row).trimmed());
        fill(seOrderID, Cell(colSequenceNo, row).trimmed());
        fill(editDeviceID, Cell(colDeviceID, row).trimmed());
        fill(editDelay, Cell(colDelay, row).trimmed());
        const QString typeName = Cell(colType, row).trimmed();
        // The type is matched by its cell's name.
        cboType->setCurrentIndex(GetItemIndexIncboCtrl(cboType, typeName, true, 0));
        cboType->show();
        // Every parameter editor starts hidden; the kind below decides which of them to show.
        for (QWidget* w :
             {static_cast<QWidget*>(editFirstPara), static_cast<QWidget*>(editSecondPara),
              static_cast<QWidget*>(cboSwitchStatus), static_cast<QWidget*>(cboCurtainStatus),
              static_cast<QWidget*>(cboAlarmType), static_cast<QWidget*>(cboSecurityMode),
              panRunTime})
            w->hide();

        // Value drops the bracketed label, so a cell such as "5 (x)" reads as "5".
        const QString first = Value(Cell(colFirst, row));
        const QString second = Value(Cell(colSecond, row));
        // With pickFirstWhenNoMatch, an unmatched second value selects the list's first item.
        // Otherwise the negative index leaves the list with no selection.
        auto pick = [&](QComboBox* list, bool firstWhenNone) {
            int index = GetItemIndexIncboCtrl(list, second, true, 0);
            if (index < 0 && firstWhenNone && list->count() > 0)
                index = 0;
            list->setCurrentIndex(index);
            list->show();
        };
        // "N/A" reads as 0:0. "2:30" fills minute "2" and second "30". A time with no colon goes
        // wholly into the minute box and leaves the second box empty.
        auto showRunTime = [&] {
            QString time = Value(Cell(colTime, row));
            if (time == "N/A")
                time = "0:0";
            const qsizetype colon = time.indexOf(':');
            spineditMinute->setText((colon < 0 ? time : time.left(colon)).trimmed());
            spineditSecond->setText(colon < 0 ? QString() : time.mid(colon + 1).trimmed());
            panRunTime->show();
        };
        const TCommandKind& kind = CommandKind(CommandTypeIDByName(typeName));
        if (!kind.noEditorsWhenOpened) {
            if (kind.firstEditor)
                fill(editFirstPara, kind.checkedWhenOpened &&
                                            !IsInteger(first, kind.firstLowest, kind.firstHighest)
                                        ? QString::fromLatin1(kind.firstDefault)
                                        : first);
            if (kind.secondEditor)
                fill(editSecondPara,
                     kind.checkedWhenOpened && !IsInteger(second, 0, 255) ? "0" : second);
            if (kind.picker != TParamPicker::None)
                pick(PickerList(kind.picker), kind.pickFirstWhenNoMatch);
            if (kind.runTime)
                showRunTime();
        }
        // Called after the shows and hides, so the mask covers only the editors this kind uses.
        PlaceEditors();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Modify Commands: moving to a cell: %s", e.what());
    }
    // Cleared on both the normal and the exception path. The early returns above happen before the
    // flag is set.
    placing_ = false;
}

// row is 1-based and maps to DirtyRows[row - 1]. Rows outside 1..DirtyRows.size() are ignored.
void TfrmSettings_Object_Of_Scene_Setup::Mark(int row) {
    if (row >= 1 && static_cast<size_t>(row) <= DirtyRows.size())
        DirtyRows[static_cast<size_t>(row - 1)] = 1;
}

void TfrmSettings_Object_Of_Scene_Setup::WriteIfChanged(int column, const QString& text,
                                                        const QString& compared) {
    if (text == compared)
        return;
    Mark(EditRow);
    SetCell(column, EditRow, text);
}

void TfrmSettings_Object_Of_Scene_Setup::Leave(QWidget* editor) {
    // Invalid input writes nothing: the cell keeps its old text while the editor keeps what was
    // typed, until SelectCell fills it again.
    if (placing_ || EditRow < 1 || EditRow >= RowCount())
        return;
    try {
        const int row = EditRow;
        const bool loaded = RowsLoaded();
        auto trimmedCell = [&](int column) { return Cell(column, row).trimmed(); };
        // The type is read from the row's cell, so the labels chosen below follow whatever cboType
        // last wrote there.
        const int type = CommandTypeIDByName(Value(Cell(colType, row)));
        const bool typed = !Value(Cell(colType, row)).isEmpty();

        if (auto* e = qobject_cast<QLineEdit*>(editor)) {
            const QString text = e->text().trimmed();
            if (e == editSubNetID || e == editDeviceID) {
                // Sub-net and device IDs are accepted only from 0 to 254, and only once rows are
                // loaded.
                if (!text.isEmpty() && loaded && IsInteger(text, 0, 254)) {
                    const int column = e == editSubNetID ? colSubNetID : colDeviceID;
                    WriteIfChanged(column, text, trimmedCell(column));
                }
            } else if (e == seOrderID) {
                // It goes into the statement unquoted: a whole number only.
                if (!text.isEmpty() && IsInteger(text))
                    WriteIfChanged(colSequenceNo, text, trimmedCell(colSequenceNo));
            } else if (e == editRemark) {
                if (!text.isEmpty())
                    WriteIfChanged(colRemark, text, trimmedCell(colRemark));
            } else if (e == editDelay) {
                // The delay is accepted from 0 to 600000.
                if (!text.isEmpty() && loaded && IsInteger(text, 0, 600000))
                    WriteIfChanged(colDelay, text, trimmedCell(colDelay));
            } else if (e == editFirstPara) {
                // The first parameter is accepted from 1 to 255. The label key depends on the type
                // ID, and other types store the bare number. Example: type 2 with "7" writes
                // Labelled("7", "00004").
                if (loaded && Shown(e) && IsInteger(text, 1, 255) && typed) {
                    const char* key = nullptr;
                    if (type == 0 || type == 1 || type == 11 || type == 12)
                        key = "00001";
                    else if (type == 2)
                        key = "00004";
                    else if (type == 4)
                        key = "00006";
                    WriteIfChanged(colFirst, key ? Labelled(text, key) : text,
                                   trimmedCell(colFirst));
                }
            } else if (e == editSecondPara) {
                if (loaded && Shown(e) && IsInteger(text, 0, 255) && typed) {
                    const char* key = nullptr;
                    if (type == 0 || type == 5)
                        key = "00002";
                    else if (type == 1)
                        key = "00003";
                    else if (type == 4 || type == 6)
                        key = "00007";
                    WriteIfChanged(colSecond, key ? Labelled(text, key) : text,
                                   trimmedCell(colSecond));
                }
            } else if (e == spineditMinute || e == spineditSecond) {
                // Empty time boxes become "0", so second "5" with a blank minute writes "0:5". The
                // comparison is against the cell's value without its label, and the text is
                // written with the "00008" label.
                if (loaded && Shown(panRunTime)) {
                    for (QLineEdit* box : {spineditMinute, spineditSecond})
                        if (box->text().trimmed().isEmpty())
                            box->setText("0");
                    const QString time = spineditMinute->text() + ":" + spineditSecond->text();
                    if (time != Value(Cell(colTime, row))) {
                        Mark(row);
                        SetCell(colTime, row, Labelled(time, "00008"));
                    }
                }
            }
            return;
        }
        auto* list = qobject_cast<QComboBox*>(editor);
        // Every drop-down list writes only once rows are loaded.
        if (!list || !loaded)
            return;
        if (list == cboType) {
            const QString text = list->currentText().trimmed();
            if (!text.isEmpty())
                WriteIfChanged(colType, text, trimmedCell(colType));
            return;
        }
        if (!Shown(list))
            return;
        // The switch and curtain lists share the "00005" label.
        const char* key = list == cboAlarmType      ? "00011"
                          : list == cboSecurityMode ? "00012"
                                                    : "00005";
        const QString text =
            list == cboSwitchStatus ? list->currentText() : list->currentText().trimmed();
        if (text.isEmpty())
            return;
        // The status against the cell's status, not against its text with the
        // caption, which would mark every row the editors merely passed over.
        if (text.trimmed() != Value(Cell(colSecond, row))) {
            Mark(row);
            SetCell(colSecond, row, Labelled(text, key));
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Modify Commands: leaving an editor: %s", e.what());
    }
}

// A wheel turn is sent to the grid's viewport and consumed, so it never reaches the editor under
// the pointer.
bool TfrmSettings_Object_Of_Scene_Setup::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over the editors scrolls the grid they lie on. A drop-down
    // list would take it as a new choice instead: a new type, which rewrites
    // the row's parameters (every row's, with "Modify type synchronously").
    if (event->type() == QEvent::Wheel) {
        QApplication::sendEvent(strgrd->viewport(), event);
        return true;
    }
    // Return takes the typed value and moves on to the next editor; it never
    // saves the whole grid by accident.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Moving the focus raises FocusOut on this editor, and that runs Leave on it below.
            focusNextChild();
            return true;
        }
    }
    // A watched object that is not a widget reaches Leave as null, and Leave returns at once.
    if (event->type() == QEvent::FocusOut && !placing_) {
        // Opening a drop-down list's popup is not leaving it.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            Leave(qobject_cast<QWidget*>(watched));
    }
    return QDialog::eventFilter(watched, event);
}

// A press on the window outside its child widgets ends editing: the pending edits are written
// first, then the editors are hidden.
void TfrmSettings_Object_Of_Scene_Setup::mousePressEvent(QMouseEvent* event) {
    CommitPendingEdits();
    HideAllEditors();
    QDialog::mousePressEvent(event);
}

// Every data row is marked, even one whose cell already holds the text.
void TfrmSettings_Object_Of_Scene_Setup::WriteToEveryRow(int column, const QString& text) {
    for (int row = 1; row < RowCount(); ++row) {
        Mark(row);
        SetCell(column, row, text);
    }
}

// Writes to every row only while "synchronous" is checked and the text is a whole number from 0 to
// 254.
void TfrmSettings_Object_Of_Scene_Setup::editSubNetIDChange() {
    const QString text = editSubNetID->text();
    if (!text.isEmpty() && IsInteger(text, 0, 254) && chkIsSynSubNetID->isChecked())
        WriteToEveryRow(colSubNetID, text);
}

void TfrmSettings_Object_Of_Scene_Setup::editDeviceIDChange() {
    const QString text = editDeviceID->text();
    if (!text.isEmpty() && IsInteger(text, 0, 254) && chkSynDeviceID->isChecked())
        WriteToEveryRow(colDeviceID, text.trimmed());
}

void TfrmSettings_Object_Of_Scene_Setup::editDelayChange() {
    try {
        const QString text = editDelay->text();
        if (text.isEmpty() || !pblCheckNumber(text.trimmed(), true, 0, 600000, true))
            return;
        if (chkSynDelay->isChecked())
            WriteToEveryRow(colDelay, text.trimmed());
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Modify Commands: changing the delay: %s", e.what());
    }
}

// With chkSynKind checked, every row is marked and given the new type name. Row 0 then normalises
// every row's parameter cells. Otherwise only the edited row is normalised, and nothing happens
// while no row is edited.
void TfrmSettings_Object_Of_Scene_Setup::cboTypeChange() {
    try {
        const QString name = cboType->currentText().trimmed();
        if (name.isEmpty())
            return;
        const int t = CommandTypeIDByName(name);
        ShowEditorsForType(t);
        if (chkSynKind->isChecked()) {
            for (int row = 1; row < RowCount(); ++row) {
                Mark(row);
                if (Cell(colType, row) != name)
                    SetCell(colType, row, name);
            }
            NormaliseParameterCells(t, 0);
        } else if (EditRow > 0) {
            NormaliseParameterCells(t, EditRow);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Modify Commands: changing the type: %s", e.what());
    }
}

// Applies only with chkModifyPara3 checked, a minute from 0 to 60 and a second from 0 to 59. It
// reaches only rows whose type cell equals the selected name exactly. Each such row is marked even
// when its time is unchanged. A changed time, such as "1:5", is written bare and then normalised
// for that row.
void TfrmSettings_Object_Of_Scene_Setup::RunTimeChange() {
    try {
        const QString minute = spineditMinute->text();
        const QString second = spineditSecond->text();
        const QString name = cboType->currentText().trimmed();
        if (!chkModifyPara3->isChecked() || minute.isEmpty() || second.isEmpty() ||
            !IsInteger(minute, 0, 60) || !IsInteger(second, 0, 59) || name.isEmpty())
            return;
        const QString time = minute + ":" + second;
        const int k = CommandTypeIDByName(name);
        for (int row = 1; row < RowCount(); ++row) {
            if (Cell(colType, row) != name)
                continue;
            Mark(row);
            if (Value(Cell(colTime, row)) != time) {
                SetCell(colTime, row, time);
                NormaliseParameterCells(k, row);
            }
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Modify Commands: changing the running time: %s", e.what());
    }
}

// The shows and hides run with placing_ set, so the focus they move does not run Leave. The
// editors are laid out again only when a row is being edited.
void TfrmSettings_Object_Of_Scene_Setup::ShowEditorsForType(int t) {
    const bool was = placing_;
    placing_ = true;
    for (QWidget* w :
         {static_cast<QWidget*>(editFirstPara), static_cast<QWidget*>(editSecondPara), panRunTime,
          static_cast<QWidget*>(cboSwitchStatus), static_cast<QWidget*>(cboCurtainStatus),
          static_cast<QWidget*>(cboAlarmType), static_cast<QWidget*>(cboSecurityMode)})
        w->hide();
    const TCommandKind& kind = CommandKind(t);
    QList<QWidget*> shown;
    if (kind.firstEditor)
        shown << editFirstPara;
    if (kind.secondEditor)
        shown << editSecondPara;
    if (kind.runTime)
        shown << panRunTime;
    if (kind.picker != TParamPicker::None)
        shown << PickerList(kind.picker);
    for (QWidget* w : shown)
        w->show();
    if (EditRow > 0)
        PlaceEditors();
    placing_ = was;
}

// TParamPicker::None gives nullptr. Callers check picker != None before showing the list.
QComboBox* TfrmSettings_Object_Of_Scene_Setup::PickerList(TParamPicker picker) const {
    switch (picker) {
    case TParamPicker::SwitchStatus:
        return cboSwitchStatus;
    case TParamPicker::CurtainStatus:
        return cboCurtainStatus;
    case TParamPicker::SecurityMode:
        return cboSecurityMode;
    case TParamPicker::AlarmType:
        return cboAlarmType;
    case TParamPicker::None:
        break;
    }
    return nullptr;
}
