/*
 * Builds the command pane's widgets on the owner window and carries out the actions on a stored
 * command list. The popup menu entries click the buttons, so anything the owner connects to a
 * button also runs from the menu. Only Check All, Uncheck All and the double-click are connected
 * here; the other buttons are left for the owner to connect to these methods with its current
 * TEditTarget. Stored changes go through DBQuery1 inside SaveInTransaction, and after a true
 * return the caller reloads with Load.
 */
#include "editors/CommandPane.h"

#include "commands/CommandRows.h"
#include "commands/Dispatch.h"
#include "commands/Lookup.h"
#include "editors/CommandClipboard.h"
#include "editors/EditorWidgets.h"
#include "editors/Settings_Object_Of_Scene_Setup.h"
#include "editors/settings_Add_object.h"
#include "model/PublicVariable.h"
#include "platform/BusyCursor.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "store/Database.h"
#include "store/EditorSave.h"
#include "store/Helpers.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <stdexcept>

// The inactive highlight colours are replaced with the active ones, so the selection looks the
// same with or without the focus.
void KeepSelectionVisible(QTreeWidget* lsv) {
    QPalette p = lsv->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    lsv->setPalette(p);
}

TCommandPane::TCommandPane(QWidget* owner, TCommandPaneTexts texts)
    : QObject(owner), owner_(owner), texts_(std::move(texts)) {
    // The buttons are parented to the owner widget, which owns them, because the pane itself is a
    // QObject and not a widget.
    auto button = [owner](const QString& caption, const char* name) {
        return Button(caption, name, owner);
    };
    bitbtnSelectAll = button("Check All", "bitbtnSelectAll");
    bitbtnDeselectAll = button("Uncheck All", "bitbtnDeselectAll");
    bitbtnCopySelectedCMD = button(texts_.CopyCaption, "bitbtnCopySelectedCMD");
    bitbtnCopySelectedCMD->setToolTip("Copy Checked Commands");
    bitbtnPasteCMD = button("Paste CMD", "bitbtnPasteCMD");
    bitbtnPasteCMD->setToolTip("Paste Commands");
    bitbtnAddCMD = button("Add CMD...", "bitbtnAddCMD");
    bitbtnModifyCommand = button("Edit Checked CMD...", "bitbtnModifyCommand");
    bitbtnDeleteCommand = button(texts_.DeleteCaption, "bitbtnDeleteCommand");

    lblTotalCMD = new QLabel("0", owner);
    lblTotalCMD->setObjectName("lblTotalCMD");

    lsvCommands = new QTreeWidget(owner);
    lsvCommands->setObjectName("lsvCommands");
    lsvCommands->setAccessibleName("Commands");
    ShowCutTextsAsTips(lsvCommands);
    InitCommandListColumns(lsvCommands);
    lsvCommands->setSelectionMode(QAbstractItemView::SingleSelection);
    lsvCommands->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsvCommands->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With the header not clickable, the rows keep the SequenceNo order that Load gives them.
    lsvCommands->header()->setSectionsClickable(false);
    lsvCommands->header()->setStretchLastSection(false);
    lsvCommands->setContextMenuPolicy(Qt::CustomContextMenu);
    KeepSelectionVisible(lsvCommands);

    // Each entry runs the click action of its button.
    popmenuCMD = new QMenu(owner);
    popmenuCMD->setObjectName("popmenuCMD");
    auto entry = [this](const QString& caption, QPushButton* b) {
        // QPushButton::click emits clicked, so a menu entry runs exactly what its button runs,
        // including the owner's own connections.
        popmenuCMD->addAction(caption, b, &QPushButton::click);
    };
    entry("Check All", bitbtnSelectAll);
    entry("Uncheck All", bitbtnDeselectAll);
    popmenuCMD->addSeparator();
    entry("Copy Checked CMD", bitbtnCopySelectedCMD);
    entry("Paste CMD", bitbtnPasteCMD);
    popmenuCMD->addSeparator();
    entry("Add CMD...", bitbtnAddCMD);
    entry("Edit Checked CMD...", bitbtnModifyCommand);
    entry("Delete Checked CMD", bitbtnDeleteCommand);
    connect(lsvCommands, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The requested position is in viewport coordinates and is mapped to the screen for the
        // popup.
        popmenuCMD->popup(lsvCommands->viewport()->mapToGlobal(pos));
    });
    connect(bitbtnSelectAll, &QPushButton::clicked, this, &TCommandPane::CheckAll);
    connect(bitbtnDeselectAll, &QPushButton::clicked, this, &TCommandPane::UncheckAll);
    // Double clicking a command edits the checked ones.
    connect(lsvCommands, &QTreeWidget::itemDoubleClicked, bitbtnModifyCommand, &QPushButton::click);
}

void TCommandPane::SetupColumns() {
    SizeColumns(lsvCommands, texts_.ColumnFactors);
}

void TCommandPane::Load(TQuery* query, const TEditTarget& target) {
    FillCommandListView(lsvCommands, query, target.ListSQL());
    // The total shown is the number of rows the fill produced.
    lblTotalCMD->setText(QString::number(lsvCommands->topLevelItemCount()));
}

void TCommandPane::Clear() {
    lsvCommands->clear();
    lblTotalCMD->setText("0");
}

bool TCommandPane::Empty() const {
    return lsvCommands->topLevelItemCount() == 0;
}

void TCommandPane::CheckAll() {
    for (int i = 0; i < lsvCommands->topLevelItemCount(); ++i)
        lsvCommands->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TCommandPane::UncheckAll() {
    for (int i = 0; i < lsvCommands->topLevelItemCount(); ++i)
        lsvCommands->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

bool TCommandPane::DeleteChecked(const TEditTarget& target) {
    try {
        // Each refusal shows a message and returns false before anything is deleted.
        if (Empty()) {
            pblShowMsg(owner_, "No any command!", QString());
            return false;
        }
        const int n = CountCheckedItems(lsvCommands);
        if (n == 0) {
            pblShowMsg(owner_, "Please check the commands that you want to delete!", QString());
            return false;
        }
        // Only a Yes answer goes on; any other answer cancels.
        if (pblInquire(owner_, texts_.DeleteQuestion(n), QString()) != QMessageBox::Yes)
            return false;
        return SaveInTransaction(owner_, [&] {
            // Column 0 of each item is the CommandID handed to the target's delete statement.
            for (int i = 0; i < lsvCommands->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = lsvCommands->topLevelItem(i);
                if (item->checkState(0) == Qt::Checked)
                    ExecSave(DBQuery1, target.DeleteSQL(item->text(0)));
            }
        });
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Delete Checked: deleting the commands: %s", e.what());
        return false;
    }
}

bool TCommandPane::AddCommands(const TEditTarget& target, const QString& showName,
                               const QString& timePointText) {
    // DialogSaved is shared and set by the dialog when it saves; it is reset first so an earlier
    // save does not count.
    DialogSaved = false;
    Tfrmsettings_Add_object dialog(owner_);
    dialog.SetTarget(target.EditTarget, target.ShowID, showName, target.TimePointID, timePointText);
    ExecModal(&dialog);
    return DialogSaved;
}

bool TCommandPane::EditChecked(const TEditTarget& target, const QString& showName,
                               const QString& timePointText) {
    DialogSaved = false;
    if (Empty())
        return false;
    int n = CountCheckedItems(lsvCommands);
    // With none checked, every row is checked visibly, and the rows stay checked after the editor
    // closes.
    if (n == 0) {
        CheckAll();
        n = lsvCommands->topLevelItemCount();
    }
    TfrmSettings_Object_Of_Scene_Setup editor(owner_);
    editor.LoadCheckedCommands(lsvCommands, target.EditTarget, n, target.ShowID, showName,
                               target.TimePointID, timePointText);
    ExecModal(&editor);
    return DialogSaved;
}

void TCommandPane::ResetCopyColour() {
    QPalette p = bitbtnCopySelectedCMD->palette();
    p.setColor(QPalette::ButtonText, owner_->palette().color(QPalette::WindowText));
    bitbtnCopySelectedCMD->setPalette(p);
    // repaint draws the new colour at once rather than on a later paint.
    bitbtnCopySelectedCMD->repaint();
}

void TCommandPane::CopyChecked(const TEditTarget& target, const QString& emptyMessage) {
    try {
        if (Empty()) {
            pblShowMsg(owner_, emptyMessage, QString());
            return;
        }
        if (CountCheckedItems(lsvCommands) == 0) {
            pblShowMsg(owner_, "Please check the commands that you want to copy!", QString());
            return;
        }
        // When nothing could be copied, the button keeps its colour and the clipboard stays as it
        // was.
        if (!CopyCheckedCommands(lsvCommands, target.CopySQL()))
            return;
        QPalette p = bitbtnCopySelectedCMD->palette();
        // Green marks that the clipboard now holds copies from this list; ResetCopyColour undoes
        // it.
        p.setColor(QPalette::ButtonText, QColor(0, 128, 0));
        bitbtnCopySelectedCMD->setPalette(p);
        bitbtnCopySelectedCMD->repaint();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Copy: copying the checked commands: %s", e.what());
    }
}

bool TCommandPane::Paste(const TEditTarget& target) {
    // A paste that fails is rolled back and says why.
    return PasteCommands(target, !Empty(), owner_);
}

void TCommandPane::Preview(TQuery* query, const TEditTarget& target) {
    try {
        // The busy cursor is restored when the scope ends, on an exception as well.
        TBusyCursor busy;
        RunCommandList(ReadCommandsToSend(*query, target.ListSQL()), true, "commands");
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Preview: sending the list: %s", e.what());
    }
}
