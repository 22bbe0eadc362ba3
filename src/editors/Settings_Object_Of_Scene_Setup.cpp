/*
 * Lets the user change a set of stored commands in one grid and write the changed ones back.
 * LoadCheckedCommands copies the checked rows of a tree into the grid and fixes the target that
 * the UPDATE statements go to. The user edits through editors laid over the current row, and rows
 * marked 1 in DirtyRows count as changed. NormaliseParameterCells rewrites the parameter and time
 * cells to fit a command kind, and SaveChangedRows turns each marked row back into numbers and
 * runs all its statements in one transaction. Cell, SetCell and RowCount count rows from 1, one
 * more than the grid's own row index, and DirtyRows holds one mark per grid row at index row - 1.
 */
#include "editors/Settings_Object_Of_Scene_Setup.h"

#include "commands/CommandKinds.h"
#include "commands/Lookup.h"
#include "editors/EditorWidgets.h"
#include "editors/Settings_Object_Of_Scene_Setup_Cells.h"
#include "model/PublicVariable.h"
#include "platform/Log.h"
#include "store/Database.h"
#include "store/EditorSave.h"
#include "store/Helpers.h"
#include "ui/FormPosition.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

using namespace ModifyCommandsGrid;

namespace {
// text, followed by label key when the kind has one there.
QString LabelledIf(const QString& text, const char* key) {
    // key must point to a string, since it is read before anything else; an empty one returns text
    // without a label.
    return *key ? Labelled(text, key) : text;
}

// Looks the key up in the ParameterOfControlType section of the language strings.
QString LabelText(const char* key) {
    return LanguageString("ParameterOfControlType", QLatin1String(key));
}

// minutes:seconds of a running-time cell, each part 0 unless within range.
QString RunningTime(const QString& cell) {
    // The cell text goes through Value before it is split. Minutes may be 0 to 60 and seconds 0 to
    // 59, and each is replaced by 0 on its own when it is out of range or not a number: "75:10"
    // gives "0:10", while "5:30" stays "5:30". With no colon, the whole value is taken as minutes
    // and the seconds part is empty.
    const QString value = Value(cell);
    const qsizetype colon = value.indexOf(':');
    const QString minutes = colon < 0 ? value : value.left(colon);
    const QString seconds = colon < 0 ? QString() : value.mid(colon + 1);
    return (IsInteger(minutes, 0, 60) ? minutes.trimmed() : "0") + ":" +
           (IsInteger(seconds, 0, 59) ? seconds.trimmed() : "0");
}

// A list the user can only pick from, not type into.
QComboBox* PickList(const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(false);
    return c;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}
} // namespace

// Sets the window's name, caption and designed size of 1016 by 634 before the widgets are built,
// because BuildComponents sizes the grid's columns from the layout at that size.
TfrmSettings_Object_Of_Scene_Setup::TfrmSettings_Object_Of_Scene_Setup(QWidget* parent)
    : QDialog(parent) {
    SetUpFixedDialog(this, "frmSettings_Object_Of_Scene_Setup", "Modify commands", 1016, 634);
    BuildComponents();
}

void TfrmSettings_Object_Of_Scene_Setup::BuildComponents() {
    lblTitle = TitleLabel("Modify Commands", "lblTitle", 20, this);
    Captions = MakeTargetCaptions(this);
    auto check = [this](const QString& text, const char* name) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(name);
        return c;
    };
    chkIsSynSubNetID = check("Modify subnet ID synchronously", "chkIsSynSubNetID");
    chkSynDeviceID = check("Modify device ID synchronously", "chkSynDeviceID");
    chkSynKind = check("Modify type synchronously", "chkSynKind");
    chkModifyPara3 = check("Modify third parameter synchronously", "chkModifyPara3");
    chkSynDelay = check("Modify delay synchronously", "chkSynDelay");

    // Cells are never edited in place: the overlay editors on EditorStrip do the editing, and only
    // one cell is selected at a time.
    strgrd = new QTableWidget(this);
    strgrd->setObjectName("strgrd");
    strgrd->setAccessibleName("Commands");
    ShowCutTextsAsTips(strgrd);
    QFont arial("Arial");
    arial.setPixelSize(13);
    strgrd->setFont(arial);
    strgrd->setColumnCount(ColumnCount);
    strgrd->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strgrd->setSelectionMode(QAbstractItemView::SingleSelection);
    strgrd->setSelectionBehavior(QAbstractItemView::SelectItems);
    strgrd->verticalHeader()->setVisible(false);
    strgrd->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    strgrd->horizontalHeader()->setSectionsClickable(false);
    strgrd->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The first column has no caption; the others take theirs from the Public section of the
    // language strings.
    const char* headerKeys[ColumnCount] = {nullptr, "00023", "00024", "00025", "00026", "00027",
                                           "00028", "00029", "00030", "00031", "00035"};
    QStringList headers;
    for (const char* key : headerKeys)
        headers << (key ? LanguageString("Public", QLatin1String(key)) : QString());
    strgrd->setHorizontalHeaderLabels(headers);

    // The overlay editors belong to the window, not to the grid, so that Tab
    // moves from editor to editor. They sit on a strip of their own over the
    // edited row's visible part of the grid, which cuts them off at the
    // grid's edges and takes them out of view (and out of the Tab order)
    // while their row is scrolled away.
    EditorStrip = new QWidget(this);
    EditorStrip->setObjectName("EditorStrip");
    QWidget* strip = EditorStrip;
    seOrderID = Edit("seOrderID", strip);
    editRemark = Edit("editRemark", strip);
    editRemark->setMaxLength(20);
    editSubNetID = Edit("editSubNetID", strip);
    editDeviceID = Edit("editDeviceID", strip);
    cboType = PickList("cboType", strip);
    cboType->setMaxVisibleItems(15);
    editFirstPara = Edit("editFirstPara", strip);
    editSecondPara = Edit("editSecondPara", strip);
    cboSwitchStatus = PickList("cboSwitchStatus", strip);
    cboCurtainStatus = PickList("cboCurtainStatus", strip);
    cboAlarmType = PickList("cboAlarmType", strip);
    cboSecurityMode = PickList("cboSecurityMode", strip);
    panRunTime = new QWidget(strip);
    panRunTime->setObjectName("panRunTime");
    // Opaque, so that the cell text under it does not show between the boxes.
    panRunTime->setAutoFillBackground(true);
    panRunTime->setBackgroundRole(QPalette::Base);
    spineditMinute = Edit("spineditMinute", panRunTime);
    spineditMinute->setAccessibleName(LanguageString("Public", "00032", "Minutes"));
    auto* lblColon = new QLabel(":", panRunTime);
    lblColon->setObjectName("lblColon");
    lblColon->setAlignment(Qt::AlignCenter);
    QFont bold = lblColon->font();
    bold.setBold(true);
    lblColon->setFont(bold);
    spineditSecond = Edit("spineditSecond", panRunTime);
    spineditSecond->setAccessibleName(LanguageString("Public", "00033", "Seconds"));
    editDelay = Edit("editDelay", strip);
    // Each overlay editor is read aloud by the caption of the column it edits. The four pick lists
    // all edit the second parameter column, as alternatives for it.
    const std::pair<QWidget*, int> named[] = {
        {seOrderID, colSequenceNo},  {editRemark, colRemark},      {editSubNetID, colSubNetID},
        {editDeviceID, colDeviceID}, {cboType, colType},           {editFirstPara, colFirst},
        {editSecondPara, colSecond}, {cboSwitchStatus, colSecond}, {cboCurtainStatus, colSecond},
        {cboAlarmType, colSecond},   {cboSecurityMode, colSecond}, {editDelay, colDelay}};
    for (const auto& [editor, column] : named)
        editor->setAccessibleName(headers[column]);
    // The pair of boxes reads as one running time of minutes and seconds.
    panRunTime->setAccessibleName(headers[colTime]);

    // Each pick list shows its list's Note texts in list order.
    for (const TDefineNote& n : CurtainStatusList)
        cboCurtainStatus->addItem(n.Note);
    for (const TDefineNote& n : CommandTypeList)
        cboType->addItem(n.Note);
    for (const TSecurityAlarmType& n : SecurityAlarmTypeList)
        cboAlarmType->addItem(n.Note);
    for (const TDefineNote& n : SecurityModeList)
        cboSecurityMode->addItem(n.Note);
    FillUniversalSwitchStatusCombo(cboSwitchStatus);

    QHBoxLayout* buttons = SaveCloseRow(this, &bitbtnSave, &bitbtnClose);
    // Return in an overlay editor must not save the whole grid.
    bitbtnSave->setDefault(false);
    bitbtnSave->setAutoDefault(false);

    auto* head = new QGridLayout;
    head->addWidget(lblTitle, 0, 0, 1, 2);
    head->addWidget(Captions.lblFirst, 1, 0);
    head->addWidget(Captions.lblFirstValue, 1, 1);
    head->addWidget(Captions.lblSecond, 2, 0);
    head->addWidget(Captions.lblSecondValue, 2, 1);
    head->setColumnStretch(1, 1);
    auto* checks = new QGridLayout;
    checks->addWidget(chkIsSynSubNetID, 0, 0);
    checks->addWidget(chkSynDeviceID, 0, 1);
    checks->addWidget(chkSynKind, 0, 2);
    checks->addWidget(chkModifyPara3, 1, 0);
    checks->addWidget(chkSynDelay, 1, 1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(head);
    v->addLayout(checks);
    v->addWidget(strgrd, 1);
    v->addLayout(buttons);

    // Column widths from the grid's width: the file's, or the layout's at the
    // designed window size.
    if (!pblLoadFormPosition(this))
        layout()->activate();
    // Column 0 is fixed at 20 pixels, and the other columns share what remains. With a grid 1000
    // wide, w is 980, and the sixth column gets 980 × 0.20 = 196. The factors add up to 0.97, not
    // 1.
    strgrd->setColumnWidth(0, 20);
    const double w = strgrd->width() - 20;
    const double factors[] = {0.05, 0.07, 0.06, 0.06, 0.06, 0.20, 0.10, 0.12, 0.12, 0.13};
    // Never narrower than the column's caption, whatever the language file says.
    for (int c = 1; c < ColumnCount; ++c)
        strgrd->setColumnWidth(
            c, qMax(qRound(w * factors[c - 1]), strgrd->horizontalHeader()->sectionSizeHint(c)));

    // The Tab chain runs from the grid, through the overlay editors in column order, then the
    // check boxes, then Save and Close.
    QWidget* order[] = {strgrd,          seOrderID,        editRemark,     editSubNetID,
                        editDeviceID,    cboType,          editFirstPara,  editSecondPara,
                        cboSwitchStatus, cboCurtainStatus, cboAlarmType,   cboSecurityMode,
                        spineditMinute,  spineditSecond,   editDelay,      chkIsSynSubNetID,
                        chkSynDeviceID,  chkSynKind,       chkModifyPara3, chkSynDelay,
                        bitbtnSave,      bitbtnClose};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // These filters are what lets eventFilter see the events of every overlay editor and of the
    // strip.
    for (QWidget* editor : OverlayEditors())
        editor->installEventFilter(this);
    EditorStrip->installEventFilter(this);

    // Only what the user does runs the change handlers, not the filling of
    // the editors when a row is selected.
    connect(editSubNetID, &QLineEdit::textEdited, this,
            &TfrmSettings_Object_Of_Scene_Setup::editSubNetIDChange);
    connect(editDeviceID, &QLineEdit::textEdited, this,
            &TfrmSettings_Object_Of_Scene_Setup::editDeviceIDChange);
    connect(editDelay, &QLineEdit::textEdited, this,
            &TfrmSettings_Object_Of_Scene_Setup::editDelayChange);
    connect(cboType, &QComboBox::activated, this,
            &TfrmSettings_Object_Of_Scene_Setup::cboTypeChange);
    connect(spineditMinute, &QLineEdit::textEdited, this,
            &TfrmSettings_Object_Of_Scene_Setup::RunTimeChange);
    connect(spineditSecond, &QLineEdit::textEdited, this,
            &TfrmSettings_Object_Of_Scene_Setup::RunTimeChange);
    // The grid counts rows from 0 and the form counts them from 1, hence row + 1; SelectCell takes
    // the column first.
    connect(strgrd, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { SelectCell(column, row + 1); });
    // The editors follow their row whichever way the grid scrolls.
    for (QScrollBar* bar : {strgrd->verticalScrollBar(), strgrd->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            // EditRow above 0 means a row has editors showing; with none showing, there is nothing
            // to move.
            if (EditRow > 0)
                PlaceEditors();
        });
    connect(bitbtnSave, &QPushButton::clicked, this,
            &TfrmSettings_Object_Of_Scene_Setup::bitbtnSaveClick);

    // No editor shows until a cell is selected.
    HideAllEditors();
}

// One more than the grid's row count, so that loops from 1 while row < RowCount() cover every row:
// 3 grid rows give 4, and the loop visits rows 1 to 3.
int TfrmSettings_Object_Of_Scene_Setup::RowCount() const {
    return strgrd->rowCount() + 1;
}

// row counts from 1; a cell that never got an item reads as empty.
QString TfrmSettings_Object_Of_Scene_Setup::Cell(int column, int row) const {
    const QTableWidgetItem* item = strgrd->item(row - 1, column);
    return item ? item->text() : QString();
}

// Writes into the item already there, or creates one for a cell that has none.
void TfrmSettings_Object_Of_Scene_Setup::SetCell(int column, int row, const QString& text) {
    if (QTableWidgetItem* item = strgrd->item(row - 1, column))
        item->setText(text);
    else
        strgrd->setItem(row - 1, column, new QTableWidgetItem(text));
}

// count sets the number of grid rows. Source rows are copied in tree order, checked ones only,
// until count rows are filled; any rows left over stay empty.
void TfrmSettings_Object_Of_Scene_Setup::LoadCheckedCommands(QTreeWidget* source, int editTarget,
                                                             int count, const QString& showID,
                                                             const QString& showName,
                                                             const QString& timePointID,
                                                             const QString& timePointText) {
    // The target is set before count is checked, so it changes even when count is 0 or less and
    // the grid is left as it was.
    Target = TEditTarget::Of(editTarget, showID, timePointID);
    if (count <= 0)
        return;
    try {
        strgrd->setRowCount(count);
        // One cleared mark per grid row, so that DirtyRows[row - 1] is valid for each row
        // SaveChangedRows visits.
        DirtyRows.assign(static_cast<size_t>(count), 0);
        ShowTargetCaptions(Captions, Target, showName, timePointText);
        int row = 1;
        for (int i = 0; source && i < source->topLevelItemCount() && row <= count; ++i) {
            const QTreeWidgetItem* item = source->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            // Ten tree columns go to ten grid columns side by side, starting at colCommandID.
            for (int c = 0; c < 10; ++c)
                SetCell(colCommandID + c, row, item->text(c));
            ++row;
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Modify Commands: writing a cell: %s", e.what());
    }
    // The marks are cleared again after the fill, also when a cell write threw part-way, so that
    // the loaded rows do not count as changes.
    std::fill(DirtyRows.begin(), DirtyRows.end(), 0);
    HideAllEditors();
}

// t is the command type used for every row visited. With onlyRow above 0, only that row is
// rewritten; otherwise rows 1 to the last are.
void TfrmSettings_Object_Of_Scene_Setup::NormaliseParameterCells(int t, int onlyRow) {
    try {
        for (int row = onlyRow > 0 ? onlyRow : 1; row < RowCount(); ++row) {
            QString first = Value(Cell(colFirst, row));
            QString second = Value(Cell(colSecond, row));
            QString time = "N/A";
            auto within = [](const QString& text, int lo, int hi, const char* otherwise) {
                return IsInteger(text, lo, hi) ? text : QString(otherwise);
            };
            auto integer = [](const QString& text) {
                return IsInteger(text) ? text : QString("0");
            };
            // The kind decides each cell. A fixed first parameter becomes its language text.
            // Otherwise a value outside firstLowest to firstHighest becomes firstDefault, and the
            // kind's label is added when it has one: with a range of 0 to 100, a first cell of 150
            // is replaced by the default.
            const TCommandKind& kind = CommandKind(t);
            if (kind.fixedFirstKey)
                first = LabelText(kind.fixedFirstKey);
            else
                first = LabelledIf(
                    within(first, kind.firstLowest, kind.firstHighest, kind.firstDefault),
                    kind.firstLabel);
            // The picker of the kind decides how the second parameter is checked. A plain number
            // is held to 0 to 255 unless any integer is allowed. A switch status is matched to a
            // known one. A curtain status that is empty or numeric becomes the first curtain note.
            // Security mode and alarm type texts are kept as they are.
            switch (kind.picker) {
            case TParamPicker::None:
                second = kind.secondAnyInteger ? integer(second) : within(second, 0, 255, "0");
                break;
            case TParamPicker::SwitchStatus:
                second = MatchUniversalSwitchStatus(second);
                break;
            case TParamPicker::CurtainStatus:
                if (second.isEmpty() || IsInteger(second))
                    second = CurtainStatusNote(0);
                break;
            case TParamPicker::SecurityMode:
            case TParamPicker::AlarmType:
                break;
            }
            second = LabelledIf(second, kind.secondLabel);
            // Kinds without a running time show N/A in the time cell; the others keep a checked
            // minutes:seconds value under RunTimeLabel.
            if (kind.runTime)
                time = Labelled(RunningTime(Cell(colTime, row)), RunTimeLabel);
            SetCell(colFirst, row, first);
            SetCell(colSecond, row, second);
            SetCell(colTime, row, time);
            // Stops after the one row that was asked for.
            if (onlyRow > 0)
                break;
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Modify Commands: forming the parameter cells: %s", e.what());
    }
}

// Returns false and keeps every mark when the transaction fails, and true once the marked rows are
// written and the marks cleared. With no marked rows, the transaction has no statements to run.
bool TfrmSettings_Object_Of_Scene_Setup::SaveChangedRows() {
    // Text still in an editor is put into the grid first; otherwise the loop below would miss the
    // last edit.
    CommitPendingEdits();
    HideAllEditors();
    QStringList statements;
    for (int row = 1; row < RowCount(); ++row) {
        // Only rows marked 1 are written, and DirtyRows must hold a mark for each grid row.
        if (DirtyRows[static_cast<size_t>(row - 1)] != 1)
            continue;
        // The whole name: a type's name may hold round brackets of its own.
        const int t = CommandTypeIDByName(Cell(colType, row).trimmed());
        // Each cell goes through Value before it is turned into numbers. A time of "3:15" gives 3
        // minutes and 15 seconds, stored as 3 × 60 + 15 = 195. A part that fails the number check
        // counts as 0, and with no colon the seconds are 0.
        QString first = Value(Cell(colFirst, row));
        QString second = Value(Cell(colSecond, row));
        const QString time = Value(Cell(colTime, row));
        const qsizetype colon = time.indexOf(':');
        int minutes = 0;
        int seconds = 0;
        if (!pblCheckNumber((colon < 0 ? time : time.left(colon)).trimmed(), false, 0, 0, false,
                            &minutes))
            minutes = 0;
        if (colon < 0 ||
            !pblCheckNumber(time.mid(colon + 1).trimmed(), false, 0, 0, false, &seconds))
            seconds = 0;
        const qint64 third = static_cast<qint64>(minutes) * 60 + seconds;
        const TCommandKind& kind = CommandKind(t);
        // A picker kind stores a number for the chosen text, and a kind with a fixed first
        // parameter always stores AllChannels in place of the cell.
        if (kind.picker != TParamPicker::None)
            second = QString::number(PickerStoredValue(kind.picker, second));
        if (kind.fixedFirstKey)
            first = QString::number(AllChannels);
        const QString sql =
            Target.UpdateSQL(Cell(colCommandID, row), QString::number(t), Cell(colSequenceNo, row),
                             Cell(colRemark, row), Cell(colSubNetID, row), Cell(colDeviceID, row),
                             first, second, QString::number(third), Cell(colDelay, row));
        statements << sql;
    }
    // All rows or none: a save that fails part-way leaves every row as it
    // was, and every mark in place for the next try.
    if (!SaveInTransaction(this, [&] {
            // DBQuery1 runs the statements in row order inside the one transaction.
            for (const QString& sql : statements)
                ExecSave(DBQuery1, sql);
        }))
        return false;
    // The marks are cleared only after the whole transaction has gone through.
    std::fill(DirtyRows.begin(), DirtyRows.end(), 0);
    return true;
}

void TfrmSettings_Object_Of_Scene_Setup::bitbtnSaveClick() {
    try {
        // A failed save leaves the window open with its rows still marked; only a full save sets
        // DialogSaved and accepts.
        if (!SaveChangedRows())
            return;
        DialogSaved = true;
        accept();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Modify Commands: saving the rows: %s", e.what());
    }
}

void TfrmSettings_Object_Of_Scene_Setup::reject() {
    try {
        // Escape and the close box leave the editor being typed in, as a
        // click on Close does (and nothing more): what was typed is in the
        // grid, and so in the question, before the window goes.
        QWidget* focused = focusWidget();
        // Leave is called only for an overlay editor that has focus and is showing.
        if (focused && IsOverlayEditor(focused) && Shown(focused))
            Leave(focused);
        // The question is asked only when some row is marked. Yes saves, and accepts on success.
        // No goes on to close without saving. Any other answer returns with the window still open.
        if (std::find(DirtyRows.begin(), DirtyRows.end(), 1) != DirtyRows.end()) {
            switch (pblInquire(this, "Do you need to save data?", QString())) {
            case QMessageBox::Yes:
                bitbtnSaveClick();
                break;
            case QMessageBox::No:
                break;
            default:
                return;
            }
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Modify Commands: closing the window: %s", e.what());
    }
    // The base reject is skipped only when the window is hidden and already accepted, as after a
    // successful save above, so that the result stays Accepted.
    if (isVisible() || result() != Accepted)
        QDialog::reject();
}
