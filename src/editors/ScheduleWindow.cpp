/*
 * Edits the schedule: entries that, on chosen weekdays at a local time, start a show or stop or
 * pause the player. TfrmSchedule reads every entry with ReadSchedule into Entries and shows one
 * row per entry in the same order, so a row's index is its entry's index; SelectedEntry relies on
 * that. Add and Edit open a TfrmScheduleEntry filled by SetEntry. Its save checks the entry,
 * stores it through SaveScheduleEntry and leaves the stored ID in SavedID, which the list then
 * reloads and selects. Delete asks first, removes by ScheduleID and selects the row that moved up;
 * Changed is set after any stored change.
 */
#include "editors/ScheduleWindow.h"

#include "editors/CommandPane.h"
#include "editors/EditorWidgets.h"
#include "model/PublicVariable.h"
#include "model/ScheduleRules.h"
#include "platform/Log.h"
#include "platform/Modal.h"
#include "store/Database.h"
#include "store/Helpers.h"
#include "store/IniFile.h"
#include "ui/FormPosition.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// These English names give the day boxes their object and accessible names; the visible text comes
// from ScheduleRules::DayName. Bit d of Days belongs to the box named DayNames[d].
const char* const DayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

// Returns empty when no show ini file is loaded or it has no ShowName under the show's ID.
QString ShowNameOf(int64_t showID) {
    return ShowIniFile ? ShowIniFile->ReadString(QString::number(showID),
                                                 QStringLiteral("ShowName"), QString())
                       : QString();
}

// "Lobby (show 3)"; a show that is gone says so.
QString ShowText(const TScheduleEntry& e) {
    // Stop and Pause rows leave the Show cell empty.
    if (e.Action != TScheduleAction::Start)
        return QString();
    // Rereads the whole show list on each call, so LoadList runs one query per Start row.
    const std::vector<TScheduleShowChoice> shows = ScheduleShowChoices();
    for (const TScheduleShowChoice& s : shows)
        if (s.ShowID == e.ShowID)
            return s.Name;
    // The entry's ShowID matches none of the listed shows.
    return QStringLiteral("(show %1 is missing)").arg(e.ShowID);
}
} // namespace

QString ScheduleActionText(TScheduleAction action) {
    switch (action) {
    case TScheduleAction::Start:
        return QStringLiteral("Start show");
    case TScheduleAction::Stop:
        return QStringLiteral("Stop");
    case TScheduleAction::Pause:
        return QStringLiteral("Pause");
    }
    // A value outside the three actions gives empty text.
    return QString();
}

std::vector<TScheduleShowChoice> ScheduleShowChoices() {
    std::vector<TScheduleShowChoice> out;
    // Without a connection the list is empty, so the entry dialog offers no show.
    if (!DBConnection || !DBConnection->Connected())
        return out;
    try {
        TQuery q(DBConnection);
        // Shows come in the same order as the show list: by SequenceNo, then ShowID.
        q.SetSQL("select ShowID from Show order by SequenceNo, ShowID");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const int64_t id = q.FieldAsInteger(0);
            QString name = ShowNameOf(id);
            if (name.isEmpty())
                name = QStringLiteral("Show %1").arg(id);
            out.push_back({id, name});
        }
    } catch (const std::exception& e) {
        qCWarning(lcStore, "Schedule: the show list was read only in part: %s", e.what());
    }
    return out;
}

// ------------------------------------------------------------ one entry

TfrmScheduleEntry::TfrmScheduleEntry(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmScheduleEntry", "Add Schedule Entry", 520, 330);

    lblTitle = TitleLabel("Add Schedule Entry", "lblTitle", 20, this);

    chkEnabled = new QCheckBox("Enabled", this);
    chkEnabled->setObjectName("chkEnabled");
    chkEnabled->setChecked(true);

    auto* grpDays = new QGroupBox("Days", this);
    grpDays->setObjectName("grpDays");
    auto* daysRow = new QHBoxLayout(grpDays);
    // All seven boxes start checked; SetEntry then sets them from the entry.
    for (int d = 0; d < 7; ++d) {
        auto* c = new QCheckBox(QString::fromLatin1(ScheduleRules::DayName(d)), grpDays);
        c->setObjectName(QStringLiteral("chk") + QString::fromLatin1(DayNames[d]));
        c->setAccessibleName(QString::fromLatin1(DayNames[d]));
        c->setChecked(true);
        chkDays[static_cast<size_t>(d)] = c;
        daysRow->addWidget(c);
    }

    editTime = new QTimeEdit(this);
    editTime->setObjectName("editTime");
    // The 24-hour format covers the whole day, from 00:00:00 to 23:59:59.
    editTime->setDisplayFormat("HH:mm:ss");
    editTime->setAccessibleName("Time");
    editTime->setAccessibleDescription("Local time, hours, minutes and seconds");

    cboAction = new QComboBox(this);
    cboAction->setObjectName("cboAction");
    cboAction->setAccessibleName("Action");
    // Each item holds the action's int value, so findData in SetEntry and currentData in Entry map
    // between item and action.
    for (TScheduleAction a :
         {TScheduleAction::Start, TScheduleAction::Stop, TScheduleAction::Pause})
        cboAction->addItem(ScheduleActionText(a), static_cast<int>(a));

    cboShow = new QComboBox(this);
    cboShow->setObjectName("cboShow");
    cboShow->setAccessibleName("Show");
    // IDs are stored as qint64, and SetEntry looks them up with the same type, since a QVariant of
    // another type would not match.
    for (const TScheduleShowChoice& s : ScheduleShowChoices())
        cboShow->addItem(s.Name, QVariant::fromValue<qint64>(s.ShowID));

    editRemark = new QLineEdit(this);
    editRemark->setObjectName("editRemark");
    editRemark->setMaxLength(100);

    auto* grid = new QGridLayout;
    // Each caption is its field's buddy, so its Alt mnemonic (&Time, &Action...) moves the focus
    // to the field.
    auto row = [this, grid](int r, const QString& caption, QWidget* field) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(field);
        grid->addWidget(l, r, 0);
        grid->addWidget(field, r, 1);
    };
    // The Enabled box sits in the field column of row 0, with no caption of its own.
    grid->addWidget(chkEnabled, 0, 1);
    row(1, "&Time:", editTime);
    row(2, "&Action:", cboAction);
    row(3, "&Show:", cboShow);
    row(4, "&Remark:", editRemark);
    grid->setColumnStretch(1, 1);
    QHBoxLayout* buttons = SaveCloseRow(this, &bitbtnSave, &bitbtnClose);
    auto* v = new QVBoxLayout(this);
    v->addWidget(lblTitle);
    v->addLayout(grid);
    v->addWidget(grpDays);
    v->addStretch(1);
    v->addLayout(buttons);

    QWidget* order[] = {chkEnabled, editTime, cboAction, cboShow, editRemark};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // After the remark, Tab runs through the seven day boxes in order, then Save and Close.
    setTabOrder(editRemark, chkDays[0]);
    for (size_t d = 1; d < chkDays.size(); ++d)
        setTabOrder(chkDays[d - 1], chkDays[d]);
    setTabOrder(chkDays[6], bitbtnSave);
    setTabOrder(bitbtnSave, bitbtnClose);

    connect(cboAction, &QComboBox::currentIndexChanged, this, &TfrmScheduleEntry::ActionChanged);
    connect(bitbtnSave, &QPushButton::clicked, this, &TfrmScheduleEntry::bitbtnSaveClick);
    pblLoadFormPosition(this);
    // One call at the start sets the show box to match the first action, Start.
    ActionChanged();
}

void TfrmScheduleEntry::ActionChanged() {
    // Stop and pause act on the player, whatever it plays.
    cboShow->setEnabled(cboAction->currentData().toInt() ==
                        static_cast<int>(TScheduleAction::Start));
}

void TfrmScheduleEntry::SetEntry(const TScheduleEntry& entry) {
    scheduleID_ = entry.ScheduleID;
    // ScheduleID 0 means a new entry; any other ID edits the stored entry.
    const QString title = entry.ScheduleID == 0 ? "Add Schedule Entry" : "Edit Schedule Entry";
    setWindowTitle(title);
    lblTitle->setText(title);
    chkEnabled->setChecked(entry.Enabled);
    for (int d = 0; d < 7; ++d)
        chkDays[static_cast<size_t>(d)]->setChecked((entry.Days >> d) & 1);
    // A stored second out of range is clamped: -5 shows 00:00:00, and one past the day shows its
    // last second, which is what a save then writes.
    editTime->setTime(QTime::fromMSecsSinceStartOfDay(
        qBound(0, entry.SecondOfDay, ScheduleSecondsPerDay - 1) * 1000));
    cboAction->setCurrentIndex(cboAction->findData(static_cast<int>(entry.Action)));
    const int show = cboShow->findData(QVariant::fromValue<qint64>(entry.ShowID));
    // A listed show is selected. A Start entry whose show is missing leaves no selection, so a
    // save asks for a show. Otherwise the box keeps what it showed.
    if (show >= 0)
        cboShow->setCurrentIndex(show);
    else if (entry.Action == TScheduleAction::Start && entry.ShowID != 0)
        cboShow->setCurrentIndex(-1);
    editRemark->setText(entry.Remark);
    ActionChanged();
}

TScheduleEntry TfrmScheduleEntry::Entry() const {
    TScheduleEntry e;
    e.ScheduleID = scheduleID_;
    e.Enabled = chkEnabled->isChecked();
    e.Days = 0;
    for (int d = 0; d < 7; ++d)
        if (chkDays[static_cast<size_t>(d)]->isChecked())
            e.Days |= 1 << d;
    // Whole seconds since midnight, so a full day ends at 86399.
    e.SecondOfDay = editTime->time().msecsSinceStartOfDay() / 1000;
    e.Action = static_cast<TScheduleAction>(cboAction->currentData().toInt());
    // Stop and Pause, and Start with no show chosen, store ShowID 0.
    e.ShowID = e.Action == TScheduleAction::Start && cboShow->currentIndex() >= 0
                   ? cboShow->currentData().toLongLong()
                   : 0;
    e.Remark = editRemark->text().trimmed();
    return e;
}

void TfrmScheduleEntry::bitbtnSaveClick() {
    const TScheduleEntry e = Entry();
    // Days are checked before the show; each failure sets the focus on the control to fix and
    // keeps the dialog open.
    if (e.Days == 0) {
        pblShowMsg(this, "Choose at least one day!", QString());
        chkDays[0]->setFocus();
        return;
    }
    if (e.Action == TScheduleAction::Start && e.ShowID == 0) {
        pblShowMsg(this, "Choose the show to start!", QString());
        cboShow->setFocus();
        return;
    }
    try {
        // A store error shows the reason and leaves the dialog open; SavedID keeps its old value.
        SavedID = SaveScheduleEntry(DBConnection, e);
    } catch (const std::exception& ex) {
        pblShowMsg(this, "The schedule entry was not saved: " + QString::fromUtf8(ex.what()),
                   QString());
        return;
    }
    // The log line gives the entry's ID, state, days, time and action, and for Start the show's
    // ID.
    qCInfo(lcSettings, "Schedule entry %lld saved: %s %s %s %s", static_cast<long long>(SavedID),
           e.Enabled ? "enabled" : "disabled", qPrintable(ScheduleRules::DaysText(e.Days)),
           qPrintable(ScheduleRules::TimeText(e.SecondOfDay)),
           qPrintable(ScheduleActionText(e.Action) + (e.Action == TScheduleAction::Start
                                                          ? " " + QString::number(e.ShowID)
                                                          : QString())));
    DialogSaved = true;
    accept();
}

// ------------------------------------------------------------ the list

TfrmSchedule::TfrmSchedule(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmSchedule", "Schedule", 760, 460);

    lsvSchedule = new QTreeWidget(this);
    lsvSchedule->setObjectName("lsvSchedule");
    lsvSchedule->setAccessibleName("Schedule");
    lsvSchedule->setRootIsDecorated(false);
    lsvSchedule->setItemsExpandable(false);
    lsvSchedule->setUniformRowHeights(true);
    lsvSchedule->setAllColumnsShowFocus(true);
    lsvSchedule->setSelectionMode(QAbstractItemView::SingleSelection);
    lsvSchedule->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsvSchedule->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Header clicks cannot sort, so rows stay in Entries order, which SelectedEntry depends on.
    lsvSchedule->header()->setSectionsClickable(false);
    lsvSchedule->header()->setStretchLastSection(true);
    lsvSchedule->setColumnCount(6);
    lsvSchedule->setHeaderLabels({"Enabled", "Days", "Time", "Show", "Action", "Remark"});
    lsvSchedule->setContextMenuPolicy(Qt::CustomContextMenu);
    KeepSelectionVisible(lsvSchedule);
    ShowCutTextsAsTips(lsvSchedule);
    // The list's own key presses go to eventFilter, which maps Return, Delete and Insert to the
    // buttons.
    lsvSchedule->installEventFilter(this);

    lblTotal = ValueLabel("lblTotal", this);
    QLabel* lblTotalCaption = CaptionLabel("Total:", lblTotal, this);

    bitbtnAdd = Button("&Add...", "bitbtnAdd", this);
    bitbtnEdit = Button("&Edit...", "bitbtnEdit", this);
    bitbtnDelete = Button("&Delete...", "bitbtnDelete", this);
    bitbtnClose = Button("Close", "bitbtnClose", this);
    connect(bitbtnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* note = new QLabel("Local time. Start selects the show as a click in the show list "
                            "does; Stop and Pause act on the player.",
                            this);
    note->setObjectName("lblNote");
    note->setWordWrap(true);

    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(lblTotalCaption);
    totalRow->addWidget(lblTotal);
    totalRow->addStretch(1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {bitbtnAdd, bitbtnEdit, bitbtnDelete})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(bitbtnClose);
    auto* v = new QVBoxLayout(this);
    v->addLayout(totalRow);
    v->addWidget(lsvSchedule, 1);
    v->addWidget(note);
    v->addLayout(buttons);
    setTabOrder(lsvSchedule, bitbtnAdd);
    setTabOrder(bitbtnAdd, bitbtnEdit);
    setTabOrder(bitbtnEdit, bitbtnDelete);
    setTabOrder(bitbtnDelete, bitbtnClose);

    popmenuSchedule = new QMenu(this);
    popmenuSchedule->addAction("Add...", this, &TfrmSchedule::bitbtnAddClick);
    QAction* edit = popmenuSchedule->addAction("Edit...", this, &TfrmSchedule::bitbtnEditClick);
    // Edit and Delete are enabled or disabled each time the menu opens, by the selection at that
    // moment.
    QAction* del = popmenuSchedule->addAction("Delete...", this, &TfrmSchedule::bitbtnDeleteClick);
    connect(lsvSchedule, &QWidget::customContextMenuRequested, this,
            [this, edit, del](const QPoint& pos) {
                // A right-click on a row selects that row first, so the menu acts on it; a click
                // on empty space keeps the selection.
                if (QTreeWidgetItem* row = lsvSchedule->itemAt(pos)) {
                    lsvSchedule->setCurrentItem(row);
                    row->setSelected(true);
                }
                edit->setEnabled(SelectedEntry() != nullptr);
                del->setEnabled(SelectedEntry() != nullptr);
                popmenuSchedule->popup(lsvSchedule->viewport()->mapToGlobal(pos));
            });
    connect(bitbtnAdd, &QPushButton::clicked, this, &TfrmSchedule::bitbtnAddClick);
    connect(bitbtnEdit, &QPushButton::clicked, this, &TfrmSchedule::bitbtnEditClick);
    connect(bitbtnDelete, &QPushButton::clicked, this, &TfrmSchedule::bitbtnDeleteClick);
    connect(lsvSchedule, &QTreeWidget::itemDoubleClicked, this, &TfrmSchedule::bitbtnEditClick);
    connect(lsvSchedule, &QTreeWidget::itemSelectionChanged, this, &TfrmSchedule::UpdateButtons);

    pblLoadFormPosition(this);
    LoadList();
}

void TfrmSchedule::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The columns are sized once, on the first show, when the list's width is settled; later shows
    // keep any widths the user set.
    if (!columnsSized_) {
        columnsSized_ = true;
        const double factors[] = {1.0, 2.0, 1.2, 2.4, 1.3, 2.0};
        SizeColumns(lsvSchedule, factors);
    }
}

// 0 keeps the entry selected now. Delete passes -1, so the deleted entry's ID is not looked for,
// and a value that matches no entry falls back to the first row.
void TfrmSchedule::LoadList(int64_t selectID) {
    if (selectID == 0)
        if (const TScheduleEntry* e = SelectedEntry())
            selectID = e->ScheduleID;
    // Rows and Entries are cleared before the read, so a failed read leaves an empty list with a
    // message.
    lsvSchedule->clear();
    Entries.clear();
    try {
        Entries = ReadSchedule(DBConnection);
    } catch (const std::exception& e) {
        pblShowMsg(this, "Cannot read the schedule: " + QString::fromUtf8(e.what()), QString());
    }
    QTreeWidgetItem* selected = nullptr;
    for (const TScheduleEntry& e : Entries) {
        auto* item = new QTreeWidgetItem(lsvSchedule);
        item->setText(0, e.Enabled ? "Yes" : "No");
        item->setText(1, ScheduleRules::DaysText(e.Days));
        item->setText(2, ScheduleRules::TimeText(e.SecondOfDay));
        item->setText(3, ShowText(e));
        item->setText(4, ScheduleActionText(e.Action));
        item->setText(5, e.Remark);
        if (e.ScheduleID == selectID)
            selected = item;
    }
    if (!selected && lsvSchedule->topLevelItemCount() > 0)
        selected = lsvSchedule->topLevelItem(0);
    if (selected) {
        lsvSchedule->setCurrentItem(selected);
        selected->setSelected(true);
        lsvSchedule->scrollToItem(selected);
    }
    lblTotal->setText(QString::number(Entries.size()));
    UpdateButtons();
}

const TScheduleEntry* TfrmSchedule::SelectedEntry() const {
    const QList<QTreeWidgetItem*> rows = lsvSchedule->selectedItems();
    if (rows.isEmpty())
        return nullptr;
    // The row's index is the entry's index; the pointer holds only until the next LoadList clears
    // Entries.
    const int index = lsvSchedule->indexOfTopLevelItem(rows.first());
    return index >= 0 && static_cast<size_t>(index) < Entries.size()
               ? &Entries[static_cast<size_t>(index)]
               : nullptr;
}

void TfrmSchedule::UpdateButtons() {
    const bool any = SelectedEntry() != nullptr;
    bitbtnEdit->setEnabled(any);
    bitbtnDelete->setEnabled(any);
}

void TfrmSchedule::bitbtnAddClick() {
    try {
        TfrmScheduleEntry dialog(this);
        TScheduleEntry fresh;
        // A new entry starts at the next full minute, for the show selected
        // in the main window's list when there is one.
        const QTime now = QTime::currentTime();
        // Example: 10:15:30 is 36930 s, which gives minute 615, plus one is 616, and 36960 s is
        // 10:16:00. The modulo wraps a minute past the day's end to its start.
        fresh.SecondOfDay =
            ((now.msecsSinceStartOfDay() / 1000) / 60 + 1) * 60 % ScheduleSecondsPerDay;
        // Otherwise the first listed show is used; with no shows at all ShowID stays 0, and the
        // save then asks for a show.
        if (PlayingShowID > 0)
            fresh.ShowID = PlayingShowID;
        else if (dialog.cboShow->count() > 0)
            fresh.ShowID = dialog.cboShow->itemData(0).toLongLong();
        dialog.SetEntry(fresh);
        // The list is reread only after a save that returned an ID, and the saved entry is
        // selected.
        if (ExecModal(&dialog) == QDialog::Accepted && dialog.SavedID != 0) {
            Changed = true;
            LoadList(dialog.SavedID);
        }
    } catch (const std::exception& e) {
        qCWarning(lcStore, "Schedule: adding an entry: %s", e.what());
    }
}

void TfrmSchedule::bitbtnEditClick() {
    try {
        const TScheduleEntry* selected = SelectedEntry();
        if (!selected)
            return;
        TfrmScheduleEntry dialog(this);
        dialog.SetEntry(*selected);
        if (ExecModal(&dialog) == QDialog::Accepted && dialog.SavedID != 0) {
            Changed = true;
            LoadList(dialog.SavedID);
        }
    } catch (const std::exception& e) {
        qCWarning(lcStore, "Schedule: editing an entry: %s", e.what());
    }
}

void TfrmSchedule::bitbtnDeleteClick() {
    try {
        const TScheduleEntry* selected = SelectedEntry();
        if (!selected)
            return;
        // A copy, since the pointer dies when LoadList clears Entries.
        const TScheduleEntry entry = *selected;
        const QString what =
            ScheduleRules::TimeText(entry.SecondOfDay) + " " + ScheduleActionText(entry.Action) +
            (entry.Action == TScheduleAction::Start ? " " + ShowText(entry) : QString());
        if (pblInquire(this, "Are you sure you want to delete the schedule entry (" + what + ")?",
                       QString()) != QMessageBox::Yes)
            return;
        DeleteScheduleEntry(DBConnection, entry.ScheduleID);
        qCInfo(lcSettings, "Schedule entry %lld deleted", static_cast<long long>(entry.ScheduleID));
        Changed = true;
        // The row index is read before the reload; the selection still exists, because
        // SelectedEntry found it.
        const int row = lsvSchedule->indexOfTopLevelItem(lsvSchedule->selectedItems().first());
        LoadList(-1);
        // The row that took its place is selected, or the last one.
        if (lsvSchedule->topLevelItemCount() > 0) {
            QTreeWidgetItem* next =
                lsvSchedule->topLevelItem(qMin(row, lsvSchedule->topLevelItemCount() - 1));
            lsvSchedule->setCurrentItem(next);
            next->setSelected(true);
        }
    } catch (const std::exception& e) {
        pblShowMsg(this, "The schedule entry was not deleted: " + QString::fromUtf8(e.what()),
                   QString());
    }
}

bool TfrmSchedule::eventFilter(QObject* watched, QEvent* event) {
    // Return and Enter edit, Delete deletes and Insert adds; these keys are consumed, and all
    // other events go on to QDialog.
    if (watched == lsvSchedule && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bitbtnEditClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            bitbtnDeleteClick();
            return true;
        }
        if (key == Qt::Key_Insert) {
            bitbtnAddClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
