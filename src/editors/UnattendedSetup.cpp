/*
 * Builds the Unattended Settings dialog: a combo box with the show to start on launch and three
 * radio buttons for what happens at the end of a show. Both are filled from ReadUnattendedSettings
 * when the dialog is built. Save reads the widgets back into a TUnattendedSettings and writes it
 * with WriteUnattendedSettings. After a successful write it logs the values, sets DialogSaved and
 * accepts; after a failed write it shows a message and the dialog stays open.
 */
#include "editors/UnattendedSetup.h"

#include "editors/EditorWidgets.h"
#include "editors/ScheduleWindow.h"
#include "model/PublicVariable.h"
#include "model/UnattendedSettings.h"
#include "platform/Log.h"
#include "store/Helpers.h"
#include "store/IniFile.h"
#include "ui/FormPosition.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmUnattendedSetup::TfrmUnattendedSetup(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmUnattendedSetup", "Unattended Settings", 520, 330);

    cboStartShow = new QComboBox(this);
    cboStartShow->setObjectName("cboStartShow");
    cboStartShow->setAccessibleName("Show on launch");
    // Each item's data is a show ID as qint64, with 0 meaning no show. findData below and Save
    // rely on this.
    cboStartShow->addItem("(none)", QVariant::fromValue<qint64>(0));
    for (const TScheduleShowChoice& s : ScheduleShowChoices())
        cboStartShow->addItem(s.Name, QVariant::fromValue<qint64>(s.ShowID));
    auto* lblStartShow = new QLabel("Show on &launch:", this);
    lblStartShow->setBuddy(cboStartShow);
    auto* lblStartNote = new QLabel("Starts once the program has started, unless the schedule's "
                                    "last entry of the past 24 hours started a show: that one "
                                    "starts instead.",
                                    this);
    lblStartNote->setObjectName("lblStartNote");
    lblStartNote->setWordWrap(true);

    auto* grpAtEnd = new QGroupBox("At the end of a show", this);
    grpAtEnd->setObjectName("grpAtEnd");
    auto radio = [grpAtEnd](const QString& text, const char* name) {
        auto* r = new QRadioButton(text, grpAtEnd);
        r->setObjectName(name);
        return r;
    };
    rdobtnAtEndStop = radio("&Stop", "rdobtnAtEndStop");
    rdobtnAtEndRepeat = radio("&Repeat the show from the start", "rdobtnAtEndRepeat");
    rdobtnAtEndNext = radio("Play the &next show in the list", "rdobtnAtEndNext");
    // The group keeps exactly one of the three buttons checked at a time.
    auto* group = new QButtonGroup(this);
    auto* atEnd = new QVBoxLayout(grpAtEnd);
    for (QRadioButton* r : {rdobtnAtEndStop, rdobtnAtEndRepeat, rdobtnAtEndNext}) {
        group->addButton(r);
        atEnd->addWidget(r);
    }

    QHBoxLayout* buttons = SaveCloseRow(this, &bitbtnSave, &bitbtnClose);
    auto* grid = new QGridLayout;
    grid->addWidget(lblStartShow, 0, 0);
    grid->addWidget(cboStartShow, 0, 1);
    grid->addWidget(lblStartNote, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(grpAtEnd);
    v->addStretch(1);
    v->addLayout(buttons);
    setTabOrder(cboStartShow, rdobtnAtEndStop);
    setTabOrder(rdobtnAtEndStop, rdobtnAtEndRepeat);
    setTabOrder(rdobtnAtEndRepeat, rdobtnAtEndNext);
    setTabOrder(rdobtnAtEndNext, bitbtnSave);
    setTabOrder(bitbtnSave, bitbtnClose);

    const TUnattendedSettings settings = ReadUnattendedSettings();
    // Example: with a StartShowID of 7 that is not in the list, "(show 7 is missing)" is appended
    // and selected, so saving without a change keeps 7. An ID of 0 matches "(none)".
    int index = cboStartShow->findData(QVariant::fromValue<qint64>(settings.StartShowID));
    if (index < 0 && settings.StartShowID != 0) {
        // A show that is gone stays as set until the user chooses another.
        cboStartShow->addItem(QStringLiteral("(show %1 is missing)").arg(settings.StartShowID),
                              QVariant::fromValue<qint64>(settings.StartShowID));
        index = cboStartShow->count() - 1;
    }
    // qMax falls back to "(none)" at index 0 if no item was found.
    cboStartShow->setCurrentIndex(qMax(index, 0));
    // There is no default case: a value other than these three leaves every button unchecked, and
    // Save then writes Stop.
    switch (settings.AtEnd) {
    case TAtEnd::Stop:
        rdobtnAtEndStop->setChecked(true);
        break;
    case TAtEnd::Repeat:
        rdobtnAtEndRepeat->setChecked(true);
        break;
    case TAtEnd::Next:
        rdobtnAtEndNext->setChecked(true);
        break;
    }

    connect(bitbtnSave, &QPushButton::clicked, this, &TfrmUnattendedSetup::bitbtnSaveClick);
    pblLoadFormPosition(this);
}

void TfrmUnattendedSetup::bitbtnSaveClick() {
    TUnattendedSettings settings;
    // "(none)" gives 0 here.
    settings.StartShowID = cboStartShow->currentData().toLongLong();
    // Stop is chosen whenever neither Repeat nor Next is checked.
    settings.AtEnd = rdobtnAtEndRepeat->isChecked() ? TAtEnd::Repeat
                     : rdobtnAtEndNext->isChecked() ? TAtEnd::Next
                                                    : TAtEnd::Stop;
    if (!WriteUnattendedSettings(settings)) {
        pblShowMsg(this,
                   "Could not write the settings file " +
                       (SystemIniFile ? SystemIniFile->FileName()
                                      : QStringLiteral("Database/System.ini")) +
                       "; the settings were not saved.",
                   QString());
        return;
    }
    qCInfo(lcSettings, "[Unattended] StartShowID=%lld AtEnd=%s",
           static_cast<long long>(settings.StartShowID), qPrintable(AtEndKey(settings.AtEnd)));
    // DialogSaved is set only after a successful write, so the caller sees false after a failed
    // save or a close.
    DialogSaved = true;
    accept();
}
