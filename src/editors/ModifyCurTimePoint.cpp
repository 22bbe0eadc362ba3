/*
 * Lets the user move one stored time point of a show to another moment and change its remark. The
 * opener calls SetTimePoint with the show and time point keys; it reads SecondOfTimePoint from the
 * TimePoint table and splits it into hours, minutes and seconds in the three fields.
 * bitbtnSaveClick checks the fields, joins them back into seconds and writes the time and remark
 * in one update through SaveInTransaction, then sets DialogSaved and accepts. ShowID and
 * TimePointID are kept as the text passed in and spliced into both statements, so SetTimePoint
 * must come before a save.
 */
#include "editors/ModifyCurTimePoint.h"

#include "editors/EditorWidgets.h"
#include "model/PublicVariable.h"
#include "platform/Log.h"
#include "store/Database.h"
#include "store/EditorSave.h"
#include "store/Helpers.h"
#include "ui/FormPosition.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <stdexcept>

TfrmModifyCurTimePoint::TfrmModifyCurTimePoint(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmModifyCurTimePoint", "Edit Current Time Point", 352, 225);

    lblCurShow = new QLabel(this);
    lblCurShow->setObjectName("lblCurShow");
    // The three time fields are narrow and right-aligned; each gets an accessible name because
    // only the hour field has a visible caption as its buddy.
    auto field = [this](const char* name, const QString& accessibleName) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setAccessibleName(accessibleName);
        e->setMaximumWidth(48);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    editHour = field("editHour", "Hours");
    editMinute = field("editMinute", "Minutes");
    editSecond = field("editSecond", "Seconds");
    editRemark = new QLineEdit(this);
    editRemark->setObjectName("editRemark");
    editRemark->setMaxLength(50);

    // Three lines with even gaps between them and above the buttons: the room
    // the fixed size leaves goes to the gaps (empty rows that stretch), not
    // to one band. "HH MM SS" stay right under their fields.
    enum { rowShow = 0, rowTime = 2, rowUnits = 3, rowRemark = 5 };
    // Rows 1 and 4 are left empty so that they can take the stretch. Column 0 holds captions,
    // columns 1 to 5 hold fields and colons, and column 6 is filler.
    auto* grid = new QGridLayout;
    grid->addWidget(CaptionLabel("Current Show:", lblCurShow, this), rowShow, 0);
    grid->addWidget(lblCurShow, rowShow, 1, 1, 5);
    auto* lblTime = new QLabel("Current Time Point:", this);
    lblTime->setBuddy(editHour);
    grid->addWidget(lblTime, rowTime, 0);
    grid->addWidget(editHour, rowTime, 1);
    grid->addWidget(new QLabel(":", this), rowTime, 2);
    grid->addWidget(editMinute, rowTime, 3);
    grid->addWidget(new QLabel(":", this), rowTime, 4);
    grid->addWidget(editSecond, rowTime, 5);
    // The unit labels use the same columns as their fields (1, 3, 5), so each one sits centred
    // under its field.
    const std::pair<const char*, int> units[] = {{"HH", 1}, {"MM", 3}, {"SS", 5}};
    for (const auto& [text, column] : units)
        grid->addWidget(new QLabel(text, this), rowUnits, column, Qt::AlignHCenter);
    auto* lblRemark = new QLabel("Remark:", this);
    lblRemark->setBuddy(editRemark);
    grid->addWidget(lblRemark, rowRemark, 0);
    grid->addWidget(editRemark, rowRemark, 1, 1, 5);
    // The empty column 6 absorbs the spare width, so the 48 px fields stay at the left instead of
    // spreading apart.
    grid->setColumnStretch(6, 1);
    for (int gap : {rowShow + 1, rowUnits + 1, rowRemark + 1})
        grid->setRowStretch(gap, 1);
    QHBoxLayout* buttons = SaveCloseRow(this, &bitbtnSave, &bitbtnClose);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid, 1);
    v->addLayout(buttons);
    // The chain starts at the hour field; the show name is a label and takes no focus.
    setTabOrder(editHour, editMinute);
    setTabOrder(editMinute, editSecond);
    setTabOrder(editSecond, editRemark);
    setTabOrder(editRemark, bitbtnSave);
    setTabOrder(bitbtnSave, bitbtnClose);

    connect(bitbtnSave, &QPushButton::clicked, this, &TfrmModifyCurTimePoint::bitbtnSaveClick);
    pblLoadFormPosition(this);
}

void TfrmModifyCurTimePoint::SetTimePoint(const QString& showID, const QString& showName,
                                          const QString& remark, const QString& timePointID) {
    try {
        ShowID = showID;
        TimePointID = timePointID;
        lblCurShow->setText(showName);
        editRemark->setText(remark);
        // Closes any result the query still holds before it gets a new statement.
        DBQuery1->Close();
        DBQuery1->SetSQL("select * from TimePoint where ShowID=" + showID +
                         " and TimePointID=" + timePointID);
        DBQuery1->Open();
        // A time point that is not found reads as 0, so the fields show 0, 0, 0. Example: 3725
        // seconds gives 1 hour, 2 minutes and 5 seconds.
        const qint64 s = DBQuery1->Eof() ? 0 : DBQuery1->FieldAsInteger("SecondOfTimePoint");
        DBQuery1->Close();
        editHour->setText(QString::number(s / 3600));
        editMinute->setText(QString::number((s % 3600) / 60));
        editSecond->setText(QString::number(s % 60));
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Edit Time Point: opening the window: %s", e.what());
        DBQuery1->Close();
    }
}

void TfrmModifyCurTimePoint::bitbtnSaveClick() {
    try {
        struct Field {
            QLineEdit* edit;
            int highest;
            const char* message;
        };
        // The hour may go to 10, minutes and seconds to 59, so the longest time stored is
        // 10:59:59, which is 39599 seconds.
        const Field fields[] = {
            {editHour, 10, "Hour is invalid, it should be 0  to 10"},
            {editMinute, 59, "Minute is invalid, it should be 0  to 59"},
            {editSecond, 59, "Second is invalid, it should be 0  to 59"},
        };
        int values[3] = {};
        // Checked in order hour, minute, second, each with 0 and the field's highest as bounds;
        // values[i] receives the number. The first field that fails gets its message and the
        // focus, and nothing is written.
        for (int i = 0; i < 3; ++i) {
            if (!pblCheckNumber(fields[i].edit->text(), true, 0, fields[i].highest, true,
                                &values[i])) {
                pblShowMsg(this, fields[i].message, QString());
                fields[i].edit->setFocus();
                return;
            }
        }
        // Example: 1, 2 and 5 give 3600 + 120 + 5 = 3725.
        const int s = values[0] * 3600 + values[1] * 60 + values[2];
        // The remark goes in through pblQuotedStr; the keys go in as the text SetTimePoint stored.
        const QString sql = "update TimePoint set SecondOfTimePoint=" + QString::number(s) +
                            " , Remark=" + pblQuotedStr(editRemark->text()) +
                            " where ShowID=" + ShowID + " and TimePointID=" + TimePointID;
        // When SaveInTransaction reports failure, the dialog stays open with the user's values.
        if (!SaveInTransaction(this, [&] { ExecSave(DBQuery1, sql); }))
            return;
        // DialogSaved is set only after a save that went through, and just before the dialog is
        // accepted.
        DialogSaved = true;
        accept();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Edit Time Point: saving the time point: %s", e.what());
    }
}
