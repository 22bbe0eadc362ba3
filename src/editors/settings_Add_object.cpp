/*
 * Builds the Add Commands dialog and, on Add, inserts a chosen number of placeholder commands into
 * the command list picked with SetTarget. The constructor lays out the target captions, the
 * quantity box and the button row and connects Add; SetTarget must run before Add does anything,
 * because an invalid Target makes the click return silently. The inserts run in one transaction
 * that gets the next free command ID once and numbers the new rows from it. On success DialogSaved
 * is set for the caller and the dialog closes as accepted.
 */
#include "editors/settings_Add_object.h"

#include "editors/EditorWidgets.h"
#include "model/PublicVariable.h"
#include "platform/BusyCursor.h"
#include "platform/Messages.h"
#include "store/Database.h"
#include "store/EditorSave.h"
#include "store/Helpers.h"
#include "ui/FormPosition.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tfrmsettings_Add_object::Tfrmsettings_Add_object(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmsettings_Add_object", "Add Commands", 470, 302);

    lblTitle = TitleLabel("Add Commands", "lblTitle", 20, this);
    Captions = MakeTargetCaptions(this);
    editQTY = new QLineEdit(this);
    editQTY->setObjectName("editQTY");
    // Two characters at most, so no more than 99 can be typed; the numeric check on Add narrows it
    // further.
    editQTY->setMaxLength(2);
    editQTY->setMaximumWidth(60);

    auto* form = new QFormLayout;
    form->addRow(Captions.lblFirst, Captions.lblFirstValue);
    form->addRow(Captions.lblSecond, Captions.lblSecondValue);
    auto* lblTotalObject = new QLabel("QTY of Commands:", this);
    lblTotalObject->setObjectName("lblTotalObject");
    lblTotalObject->setBuddy(editQTY);
    form->addRow(lblTotalObject, editQTY);
    QHBoxLayout* buttons = SaveCloseRow(this, &bitbtnAdd, &bitbtnClose, "Add", false);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 16);
    v->addWidget(lblTitle);
    v->addSpacing(8);
    v->addLayout(form);
    v->addStretch(1);
    v->addLayout(buttons);

    connect(bitbtnAdd, &QPushButton::clicked, this, &Tfrmsettings_Add_object::bitbtnAddClick);
    pblLoadFormPosition(this);
}

void Tfrmsettings_Add_object::SetTarget(int editTarget, const QString& showID,
                                        const QString& showName, const QString& timePointID,
                                        const QString& timePointText) {
    // Target is what bitbtnAddClick writes to; until this runs it is not Valid and Add does
    // nothing.
    Target = TEditTarget::Of(editTarget, showID, timePointID);
    ShowTargetCaptions(Captions, Target, showName, timePointText);
}

void Tfrmsettings_Add_object::bitbtnAddClick() {
    const QString text = editQTY->text();
    // An empty box or no target leaves the dialog open without a message.
    if (text.isEmpty() || !Target.Valid())
        return;
    int qty = 0;
    // The text is converted into qty against the bounds 1 and 30; anything outside them, or not a
    // number, shows the box and inserts nothing.
    if (!pblCheckNumber(text, true, 1, 30, false, &qty)) {
        pblShowMsg(this, "QTY of commands only can be numeric,and range is 0-30", QString());
        return;
    }
    // Keeps the hourglass until the method returns, on every path below.
    TBusyCursor busy;
    bitbtnAdd->setEnabled(false);
    // The transaction could not be started or finished, the commands could
    // not be numbered or one could not be added: nothing was added, and the
    // box says why.
    if (!SaveInTransaction(this, [&] {
            // Read once, inside the transaction, and then counted up: with first 17 and qty 3 the
            // new commands get 17, 18 and 19.
            const qint64 first = Target.NextCommandID(DBQuery3);
            for (int i = 0; i < qty; ++i)
                ExecSave(DBQuery3, Target.InsertPlaceholderSQL(QString::number(first + i)));
        }))
        return;
    // Tells whoever opened the dialog that rows were added, so it can reload the list.
    DialogSaved = true;
    accept();
}
