/*
 * Shows and edits the three player-state command lists one at a time, picked by the Play, Pause
 * and Stop radio buttons. Mode holds the list on view (2, 3 or 4), and Target() turns it into the
 * TEditTarget that every TCommandPane call receives, so each button handler works on the list the
 * radio buttons last loaded. A radio click reloads through LoadList and then calls Preview, which
 * acts only while the on-site preview box is checked. Add, edit, delete and paste reload the list
 * only when the pane reports a change. Database errors are caught per action and logged to
 * lcStore.
 */
#include "editors/PlaySetup.h"

#include "editors/CommandPane.h"
#include "editors/EditorWidgets.h"
#include "model/PublicVariable.h"
#include "platform/Log.h"
#include "store/Database.h"
#include "store/Helpers.h"
#include "ui/FormPosition.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

TfrmPlaySetup::TfrmPlaySetup(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmPlaySetup", "Play/Pause/Stop Settings", 994, 624);

    auto* Label1 = new QLabel("Select mode", this);
    Label1->setObjectName("Label1");
    QFont big("Arial");
    big.setPixelSize(20);
    // The mode buttons use 20 px Arial, larger than the dialog's 13 px font.
    auto radio = [&](const QString& text, const char* name) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(name);
        r->setFont(big);
        return r;
    };
    rdobtnPlay = radio("Play", "rdobtnPlay");
    rdobtnPause = radio("Pause", "rdobtnPause");
    rdobtnStop = radio("Stop", "rdobtnStop");
    // A QButtonGroup is exclusive by default, so exactly one mode stays checked.
    auto* modes = new QButtonGroup(this);
    for (QRadioButton* r : {rdobtnPlay, rdobtnPause, rdobtnStop})
        modes->addButton(r);
    // Play starts checked to match Mode 2 and the first LoadList(2).
    rdobtnPlay->setChecked(true);
    chkOnsiteOutput = new QCheckBox("On-site Preview Current Mode", this);
    chkOnsiteOutput->setObjectName("chkOnsiteOutput");
    chkOnsiteOutput->setStyleSheet(
        "QCheckBox { font-weight: bold; background: lime; padding: 4px; }");

    grpCommands = new QGroupBox("Commands for Current Mode", this);
    grpCommands->setObjectName("grpCommands");
    // The lambda builds the delete question from the number of checked commands: 3 gives
    // "...(Total:3)".
    CommandPane = new TCommandPane(
        grpCommands, {"Copy checked CMD",
                      "Delete...",
                      [](int n) {
                          return "Are you sure you want to delete selected commands (Total:" +
                                 QString::number(n) + ")";
                      },
                      {0.6, 0.9, 0.8, 0.8, 0.7, 2, 1.1, 1.3, 1.8, 1.5}});
    // The pane owns the list widget; this window only restyles it and places it in its layout.
    QTreeWidget* lsv = CommandPane->lsvCommands;
    QFont arial("Arial");
    arial.setPixelSize(13);
    lsv->setFont(arial);
    lsv->setStyleSheet("QTreeWidget { background: rgb(159,214,181); }");
    {
        auto* v = new QVBoxLayout(grpCommands);
        auto* total = new QHBoxLayout;
        // The caption is the pane's total label's buddy, so the count is announced under "Total:".
        QLabel* Label2 = CaptionLabel("Total:", CommandPane->lblTotalCMD, grpCommands);
        Label2->setObjectName("Label2");
        total->addWidget(Label2);
        total->addWidget(CommandPane->lblTotalCMD);
        total->addStretch(1);
        v->addLayout(total);
        v->addWidget(lsv, 1);
        auto* buttons = new QHBoxLayout;
        for (QPushButton* b : {CommandPane->bitbtnSelectAll, CommandPane->bitbtnDeselectAll,
                               CommandPane->bitbtnCopySelectedCMD, CommandPane->bitbtnPasteCMD,
                               CommandPane->bitbtnAddCMD, CommandPane->bitbtnModifyCommand,
                               CommandPane->bitbtnDeleteCommand})
            buttons->addWidget(b);
        buttons->addStretch(1);
        v->addLayout(buttons);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addSpacing(12);
    top->addWidget(rdobtnPlay);
    top->addWidget(rdobtnPause);
    top->addWidget(rdobtnStop);
    top->addStretch(1);
    top->addWidget(chkOnsiteOutput);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(grpCommands, 1);

    // Top to bottom: the modes, the preview, the list, then its buttons.
    QWidget* order[] = {rdobtnPlay,
                        rdobtnPause,
                        rdobtnStop,
                        chkOnsiteOutput,
                        lsv,
                        CommandPane->bitbtnSelectAll,
                        CommandPane->bitbtnDeselectAll,
                        CommandPane->bitbtnCopySelectedCMD,
                        CommandPane->bitbtnPasteCMD,
                        CommandPane->bitbtnAddCMD,
                        CommandPane->bitbtnModifyCommand,
                        CommandPane->bitbtnDeleteCommand};
    // Each widget in the array is chained to the one after it.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // LoadList sets Mode before Preview runs, so the preview uses the list just chosen.
    connect(rdobtnPlay, &QRadioButton::clicked, this, [this] {
        LoadList(2);
        Preview();
    });
    connect(rdobtnPause, &QRadioButton::clicked, this, [this] {
        LoadList(3);
        Preview();
    });
    connect(rdobtnStop, &QRadioButton::clicked, this, [this] {
        LoadList(4);
        Preview();
    });
    // Checking the box previews the current list at once; unchecking does nothing, because Preview
    // returns early.
    connect(chkOnsiteOutput, &QCheckBox::clicked, this, &TfrmPlaySetup::Preview);
    connect(CommandPane->bitbtnAddCMD, &QPushButton::clicked, this,
            &TfrmPlaySetup::bitbtnAddCMDClick);
    connect(CommandPane->bitbtnModifyCommand, &QPushButton::clicked, this,
            &TfrmPlaySetup::bitbtnModifyCommandClick);
    connect(CommandPane->bitbtnDeleteCommand, &QPushButton::clicked, this,
            &TfrmPlaySetup::bitbtnDeleteCommandClick);
    connect(CommandPane->bitbtnCopySelectedCMD, &QPushButton::clicked, this,
            &TfrmPlaySetup::bitbtnCopySelectedCMDClick);
    connect(CommandPane->bitbtnPasteCMD, &QPushButton::clicked, this,
            &TfrmPlaySetup::bitbtnPasteCMDClick);

    try {
        // Mode is set before anything that reads Target().
        Mode = 2;
        // The list's width decides its column widths: the file's, or the
        // layout's at the designed size.
        if (!pblLoadFormPosition(this)) {
            // When no stored position applies, activating both layouts gives the list its designed
            // width now, before SetupColumns reads it.
            layout()->activate();
            grpCommands->layout()->activate();
        }
        CommandPane->SetupColumns();
        LoadList(2);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Play/Pause/Stop Settings: opening the window: %s", e.what());
    }
}

void TfrmPlaySetup::LoadList(int mode) {
    try {
        // Mode changes even if Load then throws, so Target() keeps following the checked radio
        // button.
        Mode = mode;
        CommandPane->Load(DBQuery1, Target());
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Play/Pause/Stop Settings: loading the list: %s", e.what());
    }
}

void TfrmPlaySetup::Preview() {
    if (!chkOnsiteOutput->isChecked())
        return;
    // DBQuery3 is a separate query from DBQuery1, which loads the list.
    TCommandPane::Preview(DBQuery3, Target());
}

void TfrmPlaySetup::bitbtnAddCMDClick() {
    try {
        // A player-state list has no show or time point key, so both are passed empty.
        if (CommandPane->AddCommands(Target(), QString(), QString()))
            LoadList(Mode);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Play/Pause/Stop Settings: adding commands: %s", e.what());
    }
}

void TfrmPlaySetup::bitbtnModifyCommandClick() {
    try {
        if (CommandPane->EditChecked(Target(), QString(), QString()))
            LoadList(Mode);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Play/Pause/Stop Settings: editing the checked commands: %s", e.what());
    }
}

void TfrmPlaySetup::bitbtnDeleteCommandClick() {
    // The list is reread only when DeleteChecked reports that something was deleted.
    if (CommandPane->DeleteChecked(Target()))
        LoadList(Mode);
}

void TfrmPlaySetup::bitbtnCopySelectedCMDClick() {
    CommandPane->ResetCopyColour();
    // Copying changes no stored list, so no reload follows.
    CommandPane->CopyChecked(Target(), "No any command");
}

void TfrmPlaySetup::bitbtnPasteCMDClick() {
    try {
        // With an empty clipboard the user is told to copy first, and Paste is never called.
        if (CommandClipboard.empty()) {
            pblShowMsg(this, "Memory is empty,you need copy the commands first!", QString());
            return;
        }
        if (CommandPane->Paste(Target()))
            LoadList(Mode);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Play/Pause/Stop Settings: pasting commands: %s", e.what());
    }
}
