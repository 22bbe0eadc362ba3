/*
 * Builds and runs the dialog that adds a show or edits one. The constructor lays out the fields
 * and proposes the next sequence number. SetMode picks adding or editing; for editing it fills the
 * fields from the Show row and from the show's section of Show.ini. Open... fills the media path
 * and suggests a show name from the file name, and the checkbox shows or hides the switch-number
 * row. Save checks the fields in a fixed order, writes the Show row in a transaction, then writes
 * the name and media to Show.ini, and takes a new row back if that write fails. Every step uses
 * the shared DBQuery1 and closes it afterwards.
 */
#include "editors/AddEditShow.h"

#include "editors/EditorWidgets.h"
#include "editors/ShowSetup.h"
#include "model/PublicVariable.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "store/Database.h"
#include "store/EditorSave.h"
#include "store/Helpers.h"
#include "store/IniFile.h"
#include "ui/FormPosition.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>
#include <stdexcept>

// A Qt file-dialog filter: ";;" separates the entries, so the dialog offers the media list first
// and the catch-all second.
const QString TfrmAddEditShow::MediaFilter =
    "Media (*.mp4 *.m4v *.mkv *.webm *.avi *.mov *.wmv *.mpg *.mpeg *.ogv *.mp3 *.wav *.ogg "
    "*.oga *.flac *.m4a *.aac *.wma);;All (*)";

namespace {
// The folder of the media chosen last, for the next dialog of this run.
QString& LastMediaFolder() {
    // A function-local static lives for the whole process and is shared by every instance of the
    // dialog. It starts empty, so MediaStartFolder skips it until a file has been chosen.
    static QString folder;
    return folder;
}
} // namespace

TfrmAddEditShow::TfrmAddEditShow(TfrmShowSetup* showSetup)
    : QDialog(showSetup), showSetup_(showSetup) {
    SetUpFixedDialog(this, "frmAddEditShow", QString(), 527, 343);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName("lblTitle");
    QFont big = lblTitle->font();
    big.setPixelSize(24);
    big.setBold(true);
    lblTitle->setFont(big);

    // Each line edit is parented to the dialog, which therefore owns it and deletes it. Its object
    // name is the given member name.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    editPath = edit("editPath");
    editPath->setReadOnly(true);
    // Grey, since only "Open..." fills it.
    QPalette grey = editPath->palette();
    // The base colour is taken from the dialog's window colour, so the field looks inactive while
    // its text can still be selected.
    grey.setColor(QPalette::Base, palette().color(QPalette::Window));
    editPath->setPalette(grey);
    bitbtnOpenFile = Button("Open...", "bitbtnOpenFile", this);
    editShowName = edit("editShowName");
    // QLineEdit also truncates text set from code to this length, so a file name longer than 100
    // characters is cut when Open... fills the name.
    editShowName->setMaxLength(100);
    editSequenceNo = edit("editSequenceNo");
    chkActiveUniversalSwitch = new QCheckBox("Active Universal Switch", this);
    chkActiveUniversalSwitch->setObjectName("chkActiveUniversalSwitch");
    lblUniversalSwitchID = new QLabel("Universal Switch ID:", this);
    lblUniversalSwitchID->setObjectName("lblUniversalSwitchID");
    editUniversalSwitchID = edit("editUniversalSwitchID");
    lblUniversalSwitchID->setBuddy(editUniversalSwitchID);
    // The switch number keeps its room while hidden, so that the fields above
    // do not move when it appears.
    for (QWidget* w : {static_cast<QWidget*>(lblUniversalSwitchID),
                       static_cast<QWidget*>(editUniversalSwitchID)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    lblFileName = new QLabel(this);
    lblFileName->setObjectName("lblFileName");
    // Kept hidden and not placed in any layout, but Open... still sets its text to the chosen file
    // name.
    lblFileName->setVisible(false);

    auto* grid = new QGridLayout;
    // The buddy ties each caption to its field, and every row puts the caption in column 0 and the
    // field in column 1.
    auto row = [this, grid](int r, const QString& caption, QWidget* field) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(field);
        grid->addWidget(l, r, 0);
        grid->addWidget(field, r, 1);
    };
    row(0, "Video/Music:", editPath);
    grid->addWidget(bitbtnOpenFile, 0, 2);
    row(1, "Show Name:", editShowName);
    row(2, "Sequence No:", editSequenceNo);
    // The checkbox spans columns 1 and 2, under the field and the Open... button.
    grid->addWidget(chkActiveUniversalSwitch, 3, 1, 1, 2);
    grid->addWidget(lblUniversalSwitchID, 4, 0);
    grid->addWidget(editUniversalSwitchID, 4, 1);
    // Only the field column takes extra width, so the path and name fields widen while the
    // captions and the button keep their size.
    grid->setColumnStretch(1, 1);
    // The lines share the height the fixed size gives, rather than leave it
    // all as one band above the buttons.
    grid->setVerticalSpacing(16);
    // SaveCloseRow sets bitbtnSave and bitbtnClose through the pointers. It must run before the
    // tab order and the connect calls below use them.
    QHBoxLayout* buttons = SaveCloseRow(this, &bitbtnSave, &bitbtnClose);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 16);
    v->addWidget(lblTitle);
    v->addSpacing(8);
    v->addLayout(grid);
    // The stretch keeps the buttons at the bottom of the fixed-height dialog.
    v->addStretch(1);
    v->addLayout(buttons);
    // The chain starts at Open... and leaves the read-only path out.
    setTabOrder(bitbtnOpenFile, editShowName);
    setTabOrder(editShowName, editSequenceNo);
    setTabOrder(editSequenceNo, chkActiveUniversalSwitch);
    setTabOrder(chkActiveUniversalSwitch, editUniversalSwitchID);
    setTabOrder(editUniversalSwitchID, bitbtnSave);
    setTabOrder(bitbtnSave, bitbtnClose);

    // clicked is emitted only for user clicks, not for setChecked. That is why SetMode calls
    // ShowSwitchNumber itself after setting the checkbox.
    connect(chkActiveUniversalSwitch, &QCheckBox::clicked, this,
            &TfrmAddEditShow::chkActiveUniversalSwitchClick);
    connect(bitbtnOpenFile, &QPushButton::clicked, this, &TfrmAddEditShow::bitbtnOpenFileClick);
    connect(bitbtnSave, &QPushButton::clicked, this, &TfrmAddEditShow::bitbtnSaveClick);

    pblLoadFormPosition(this);
    // The same helper later numbers a new ShowID on Save. If reading fails, the warning is logged
    // and the sequence field stays empty.
    try {
        editSequenceNo->setText(pblGetMaxIndex(DBQuery1, "Show", "SequenceNo", QString()));
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Add/Edit Show: reading the next sequence number: %s", e.what());
    }
}

// Candidates are tried in order, and empty or missing folders are skipped. A relative or empty
// path contributes an empty candidate. Example: with no earlier choice and a path of
// /shows/intro.mp4, the result is /shows if that folder exists.
QString TfrmAddEditShow::MediaStartFolder() const {
    const QStringList candidates = {
        LastMediaFolder(),
        QFileInfo(editPath->text()).isAbsolute() ? QFileInfo(editPath->text()).absolutePath()
                                                 : QString(),
        QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)};
    for (const QString& folder : candidates)
        if (!folder.isEmpty() && QDir(folder).exists())
            return folder;
    return QDir::homePath();
}

void TfrmAddEditShow::ShowSwitchNumber(bool on) {
    // Hidden, the pair keeps its space because of the size policy set in the constructor.
    lblUniversalSwitchID->setVisible(on);
    editUniversalSwitchID->setVisible(on);
}

// Meant to be called once, after construction and before the dialog runs. A mode other than 1 or 2
// leaves EditMode unchanged and the title empty. In mode 1 the constructor's proposed sequence
// number stays. In mode 2, if no row matches, the fields keep what the constructor put there,
// while EditMode is still 2.
void TfrmAddEditShow::SetMode(int mode, const QString& showID) {
    try {
        QString title;
        if (mode == 1) {
            EditMode = 1;
            title = "Add Show";
            ShowSwitchNumber(false);
        } else if (mode == 2) {
            EditMode = 2;
            EditShowID = showID;
            title = "Edit Show";
            DBQuery1->Close();
            DBQuery1->SetSQL("select * from Show where ShowID=" + showID);
            DBQuery1->Open();
            if (!DBQuery1->Eof()) {
                // The name and the media path live in the Show.ini section named by the ID; the
                // database row holds only the numbers.
                editShowName->setText(ShowIniFile->ReadString(showID, "ShowName", QString()));
                editPath->setText(ShowIniFile->ReadString(showID, "URL", QString()));
                editSequenceNo->setText(DBQuery1->FieldAsString("SequenceNo"));
                // Stored as 0 or 1, the same values Save writes.
                const bool active = DBQuery1->FieldAsInteger("ActivedUniversalSwitch") == 1;
                chkActiveUniversalSwitch->setChecked(active);
                ShowSwitchNumber(active);
                // An inactive show displays 0, which is what Save writes when the box is
                // unchecked.
                editUniversalSwitchID->setText(active ? DBQuery1->FieldAsString("UniversalSwitchID")
                                                      : "0");
            }
            DBQuery1->Close();
        }
        lblTitle->setText(title);
        setWindowTitle(title);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Add/Edit Show: reading the show: %s", e.what());
        // The shared query is closed on failure too, so the next user of DBQuery1 does not find it
        // open.
        DBQuery1->Close();
    }
}

void TfrmAddEditShow::chkActiveUniversalSwitchClick() {
    ShowSwitchNumber(chkActiveUniversalSwitch->isChecked());
}

// An empty result means the dialog was cancelled, and nothing changes. Name example:
// "intro.final.mp4" has suffix "mp4" and length 15, so left(15-3-1) gives "intro.final". "clip."
// has an empty suffix but ends in a dot, so left(5-0-1) gives "clip". "README" is kept whole.
void TfrmAddEditShow::bitbtnOpenFileClick() {
    try {
        const QString path =
            GetOpenFilePath(this, "Open", MediaFilter, MediaStartFolder()).trimmed();
        if (path.isEmpty())
            return;
        editPath->setText(path);
        const QFileInfo info(path);
        // Remembered for the next MediaStartFolder in this run, whichever dialog instance asks.
        LastMediaFolder() = info.absolutePath();
        lblFileName->setText(info.fileName());
        // Everything before the last dot; a name without one is kept whole.
        const QString suffix = info.suffix();
        const QString name = info.fileName();
        editShowName->setText(suffix.isEmpty() && !name.endsWith('.')
                                  ? name
                                  : name.left(name.size() - suffix.size() - 1));
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Add/Edit Show: choosing the media file: %s", e.what());
    }
}

// Checks run in order, and the first one that fails shows a message and leaves the dialog open:
// trimmed name, media path, sequence number, then the switch number (0 to 255, only when the box
// is checked), then name uniqueness. Uniqueness is checked only when a Show Settings window was
// given.
void TfrmAddEditShow::bitbtnSaveClick() {
    try {
        const QString name = editShowName->text().trimmed();
        if (name.isEmpty()) {
            pblShowMsg(this, "Show name can not be empty!", QString());
            return;
        }
        if (editPath->text().isEmpty()) {
            pblShowMsg(this, "Video or music can not be empty!", QString());
            return;
        }
        const QString sequence = editSequenceNo->text();
        if (!pblCheckNumber(sequence, false, 0, 0, false)) {
            pblShowMsg(this, "Sequence No only can be numeric", QString());
            return;
        }
        QString active = "0";
        QString switchNo = "0";
        if (chkActiveUniversalSwitch->isChecked()) {
            active = "1";
            switchNo = editUniversalSwitchID->text();
            if (!pblCheckNumber(switchNo, true, 0, 255, false)) {
                pblShowMsg(this, "Universal switch No only can be numeric and range is 0-255",
                           QString());
                return;
            }
        }
        // Adding compares against every name; editing also passes EditShowID.
        if (EditMode == 1 && showSetup_ && showSetup_->ShowNameExists(true, name, QString())) {
            pblShowMsg(this, "Current show name has already existed!", QString());
            return;
        }
        if (EditMode == 2 && showSetup_ && showSetup_->ShowNameExists(false, name, EditShowID)) {
            pblShowMsg(this, "Current show name has already existed", QString());
            return;
        }

        // A new show takes its ID from the same next-index helper the constructor uses for
        // SequenceNo, and an edited show keeps its own ID.
        const QString id =
            EditMode == 1 ? pblGetMaxIndex(DBQuery1, "Show", "ShowID", QString()) : EditShowID;
        const QString sql = EditMode == 1
                                ? "insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,"
                                  "UniversalSwitchID) values(" +
                                      id + "," + sequence + "," + active + "," + switchNo + ")"
                                : "update show set SequenceNo=" + sequence +
                                      ",ActivedUniversalSwitch=" + active +
                                      ",UniversalSwitchID=" + switchNo + " where ShowID=" + id;
        // When the statement fails, Save returns with the dialog open and Show.ini untouched.
        if (!SaveInTransaction(this, [&] { ExecSave(DBQuery1, sql); }))
            return;
        // In edit mode a failed write leaves the updated row in place; only a new row is deleted.
        if (!ShowIniFile || !ShowIniFile->WriteString(id, "ShowName", name) ||
            !ShowIniFile->WriteString(id, "URL", editPath->text())) {
            // A show without its name and media would be a nameless row that
            // plays nothing; a new one is taken back, so Save can be tried
            // again without adding it twice.
            if (EditMode == 1)
                pblExecSQL(DBQuery1, "delete from Show where ShowID=" + id);
            // Names the file that could not be written, or the default path when no Show.ini
            // object exists.
            pblShowMsg(this,
                       "Could not write the show file " +
                           (ShowIniFile ? ShowIniFile->FileName() : QString("Database/Show.ini")) +
                           "; the show's name and media file were not saved.",
                       QString());
            return;
        }
        // DialogSaved is a shared flag, set before accept so that the caller sees it once exec
        // returns. An exception anywhere above is only logged, and the dialog stays open.
        DialogSaved = true;
        accept();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Add/Edit Show: saving the show: %s", e.what());
    }
}
