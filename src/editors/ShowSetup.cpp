#include "editors/ShowSetup.h"

#include "commands/Lookup.h"
#include "editors/AddEditShow.h"
#include "editors/CommandPane.h"
#include "editors/EditorWidgets.h"
#include "editors/ModifyCurTimePoint.h"
#include "model/PublicVariable.h"
#include "platform/BusyCursor.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Player.h"
#include "platform/WindowState.h"
#include "playback/PlayerFactory.h"
#include "store/Database.h"
#include "store/EditorSave.h"
#include "store/Helpers.h"
#include "store/IniFile.h"
#include "ui/FormPosition.h"
#include "ui/MediaCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

const QString TfrmShowSetup::PlaceholderMediaPath = "c:\\1.avi";

namespace {
QTreeWidget* ReportList(const char* name, const QString& accessibleName, QWidget* parent) {
    auto* lsv = new QTreeWidget(parent);
    lsv->setObjectName(name);
    lsv->setAccessibleName(accessibleName);
    lsv->setRootIsDecorated(false);
    lsv->setItemsExpandable(false);
    lsv->setUniformRowHeights(true);
    lsv->setAllColumnsShowFocus(true);
    lsv->setSelectionMode(QAbstractItemView::SingleSelection);
    lsv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsv->header()->setSectionsClickable(false);
    lsv->header()->setStretchLastSection(false);
    lsv->setContextMenuPolicy(Qt::CustomContextMenu);
    KeepSelectionVisible(lsv);
    ShowCutTextsAsTips(lsv);
    return lsv;
}

void SetColumns(QTreeWidget* lsv, const QStringList& captions) {
    lsv->clear();
    lsv->setColumnCount(static_cast<int>(captions.size()));
    lsv->setHeaderLabels(captions);
}

QTreeWidgetItem* SelectedRow(const QTreeWidget* lsv) {
    const QList<QTreeWidgetItem*> rows = lsv->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

void SelectRow(QTreeWidget* lsv, QTreeWidgetItem* item) {
    lsv->setCurrentItem(item);
    item->setSelected(true);
    lsv->scrollToItem(item);
}
} // namespace

TfrmShowSetup::TfrmShowSetup(QWidget* parent) : QDialog(parent) {
    setObjectName("frmShowSetup");
    setWindowTitle("Show Settings");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    CurrentShowID.clear();
    CurrentTimePointID.clear();
    BuildComponents();
    pblLoadFormPosition(this);
    SetupColumns();
    LoadShowList(true);
    MaximiseWindow(this);
}

TfrmShowSetup::~TfrmShowSetup() {
    StopPlayer(true);
}

void TfrmShowSetup::BuildComponents() {
    QFont arial("Arial");
    arial.setPixelSize(13);
    setFont(arial);
    resize(1024, 734);

    // 1. Show list
    auto* grpShow = new QGroupBox("1.Show List", this);
    grpShow->setObjectName("grpShow");
    bitbtnAddShow = Button("Add Show...", "bitbtnAddShow", grpShow);
    bitbtnEditShow = Button("Edit Show...", "bitbtnEditShow", grpShow);
    bitbtnDeleteShow = Button("Delete Show", "bitbtnDeleteShow", grpShow);
    lblCurShow = ValueLabel("lblCurShow", grpShow, Qt::blue);
    lblTotalShow = new QLabel(grpShow);
    lblTotalShow->setObjectName("lblTotalShow");
    lsvShow = ReportList("lsvShow", "Shows", grpShow);
    {
        auto* v = new QVBoxLayout(grpShow);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(bitbtnAddShow);
        buttons->addWidget(bitbtnEditShow);
        buttons->addWidget(bitbtnDeleteShow);
        buttons->addStretch(1);
        v->addLayout(buttons);
        auto* labels = new QHBoxLayout;
        labels->addWidget(CaptionLabel("Current Show:", lblCurShow, grpShow));
        labels->addWidget(lblCurShow, 1);
        labels->addWidget(CaptionLabel("Total:", lblTotalShow, grpShow));
        labels->addWidget(lblTotalShow);
        v->addLayout(labels);
        v->addWidget(lsvShow, 1);
    }

    // 2. Time points and the player
    auto* grpTimePoint = new QGroupBox("2.Time Point of Current Show", this);
    grpTimePoint->setObjectName("grpTimePoint");
    lblCurTimePoint = ValueLabel("lblCurTimePoint", grpTimePoint, Qt::blue);
    lblTotalTimePoint = new QLabel(grpTimePoint);
    lblTotalTimePoint->setObjectName("lblTotalTimePoint");
    chkOnsiteOutput = new QCheckBox("On-site Preview Current Time Point", grpTimePoint);
    chkOnsiteOutput->setObjectName("chkOnsiteOutput");
    bitbtnEditTimePoint = Button("Edit Time Point...", "bitbtnEditTimePoint", grpTimePoint);
    bitbtnDeleteTimePoint = Button("Delete Time Point", "bitbtnDeleteTimePoint", grpTimePoint);
    panPlayer = new QWidget(grpTimePoint);
    panPlayer->setObjectName("panPlayer");
    panPlayer->setMinimumSize(320, 240);
    wmp = NewPlayer(this);
    {
        auto* l = new QVBoxLayout(panPlayer);
        l->setContentsMargins(0, 0, 0, 0);
        if (QWidget* w = wmp->Widget()) {
            MarkMediaPlayer(w);
            l->addWidget(w);
        }
    }
    bitbtnPauseAndAddTimePoint =
        Button("Pause  and Add Time Point", "bitbtnPauseAndAddTimePoint", grpTimePoint);
    bitbtnPauseAndAddTimePoint->setStyleSheet(
        "color: olive; font-weight: bold; font-style: italic;");
    lsvTimePoint = ReportList("lsvTimePoint", "Time points", grpTimePoint);
    lsvTimePoint->setAlternatingRowColors(true);
    {
        auto* h = new QHBoxLayout(grpTimePoint);
        auto* playerColumn = new QVBoxLayout;
        playerColumn->addWidget(panPlayer, 1);
        playerColumn->addWidget(bitbtnPauseAndAddTimePoint);
        h->addLayout(playerColumn, 3);
        auto* listColumn = new QVBoxLayout;
        auto* labels = new QHBoxLayout;
        labels->addWidget(CaptionLabel("Current Time Point:", lblCurTimePoint, grpTimePoint));
        labels->addWidget(lblCurTimePoint, 1);
        labels->addWidget(CaptionLabel("Total:", lblTotalTimePoint, grpTimePoint));
        labels->addWidget(lblTotalTimePoint);
        listColumn->addLayout(labels);
        listColumn->addWidget(chkOnsiteOutput);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(bitbtnEditTimePoint);
        buttons->addWidget(bitbtnDeleteTimePoint);
        buttons->addStretch(1);
        listColumn->addLayout(buttons);
        listColumn->addWidget(lsvTimePoint, 1);
        h->addLayout(listColumn, 2);
    }

    // 3. Commands of the current time point
    auto* grpCommands = new QGroupBox("3.Commands of Current Time Point of Current Show", this);
    grpCommands->setObjectName("grpCommands");
    CommandPane = new TCommandPane(
        grpCommands, {"Copy Checked CMD",
                      "Delete Checked CMD",
                      [](int n) {
                          return "Are you sure you want to delete checked commands (Total:" +
                                 QString::number(n) + ")?";
                      },
                      {0.6, 0.9, 1.0, 0.7, 0.7, 1.7, 1.2, 1.2, 1.2, 1.2}});
    {
        auto* v = new QVBoxLayout(grpCommands);
        auto* bar = new QHBoxLayout;
        bar->addWidget(CaptionLabel("Total:", CommandPane->lblTotalCMD, grpCommands));
        bar->addWidget(CommandPane->lblTotalCMD);
        bar->addStretch(1);
        for (QPushButton* b : {CommandPane->bitbtnSelectAll, CommandPane->bitbtnDeselectAll,
                               CommandPane->bitbtnCopySelectedCMD, CommandPane->bitbtnPasteCMD,
                               CommandPane->bitbtnAddCMD, CommandPane->bitbtnModifyCommand,
                               CommandPane->bitbtnDeleteCommand})
            bar->addWidget(b);
        v->addLayout(bar);
        v->addWidget(CommandPane->lsvCommands, 1);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(grpShow, 2);
    top->addWidget(grpTimePoint, 3);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addWidget(grpCommands, 1);

    // Popup menus run the click actions of the buttons they name.
    popmenuShow = new QMenu(this);
    popmenuShow->setObjectName("popmenuShow");
    popmenuShow->addAction("Add Show...", bitbtnAddShow, &QPushButton::click);
    popmenuShow->addAction("Edit Show...", bitbtnEditShow, &QPushButton::click);
    popmenuShow->addAction("Delete Show", bitbtnDeleteShow, &QPushButton::click);
    popmenuTimePoint = new QMenu(this);
    popmenuTimePoint->setObjectName("popmenuTimePoint");
    popmenuTimePoint->addAction("Edit Current Time Point...", bitbtnEditTimePoint,
                                &QPushButton::click);
    popmenuTimePoint->addAction("Delete Current Time Point", bitbtnDeleteTimePoint,
                                &QPushButton::click);
    popmenuTimePoint->addSeparator();
    popmenuTimePoint->addAction("Edit checked Commands of Current Time Point...",
                                CommandPane->bitbtnModifyCommand, &QPushButton::click);
    connect(lsvShow, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The right button selected the row: the menu acts on that show.
        if (SelectedShowID() != CurrentShowID)
            lsvShowClick();
        popmenuShow->popup(lsvShow->viewport()->mapToGlobal(pos));
    });
    connect(lsvTimePoint, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // As with the shows: the menu acts on the time point it was opened on.
        if (QTreeWidgetItem* row = lsvTimePoint->itemAt(pos)) {
            SelectRow(lsvTimePoint, row);
            if (!TimePointOpen())
                OpenTimePoint();
        }
        popmenuTimePoint->popup(lsvTimePoint->viewport()->mapToGlobal(pos));
    });

    connect(bitbtnAddShow, &QPushButton::clicked, this, &TfrmShowSetup::bitbtnAddShowClick);
    connect(bitbtnEditShow, &QPushButton::clicked, this, &TfrmShowSetup::bitbtnEditShowClick);
    connect(bitbtnDeleteShow, &QPushButton::clicked, this, &TfrmShowSetup::bitbtnDeleteShowClick);
    connect(bitbtnPauseAndAddTimePoint, &QPushButton::clicked, this,
            &TfrmShowSetup::bitbtnPauseAndAddTimePointClick);
    connect(bitbtnEditTimePoint, &QPushButton::clicked, this,
            &TfrmShowSetup::bitbtnEditTimePointClick);
    connect(bitbtnDeleteTimePoint, &QPushButton::clicked, this,
            &TfrmShowSetup::bitbtnDeleteTimePointClick);
    connect(CommandPane->bitbtnAddCMD, &QPushButton::clicked, this,
            &TfrmShowSetup::bitbtnAddCMDClick);
    connect(CommandPane->bitbtnModifyCommand, &QPushButton::clicked, this,
            &TfrmShowSetup::bitbtnModifyCommandClick);
    connect(CommandPane->bitbtnDeleteCommand, &QPushButton::clicked, this,
            &TfrmShowSetup::bitbtnDeleteCommandClick);
    connect(CommandPane->bitbtnCopySelectedCMD, &QPushButton::clicked, this,
            &TfrmShowSetup::bitbtnCopySelectedCMDClick);
    connect(CommandPane->bitbtnPasteCMD, &QPushButton::clicked, this,
            &TfrmShowSetup::bitbtnPasteCMDClick);
    connect(chkOnsiteOutput, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            PreviewTimePoint();
    });

    connect(lsvShow, &QTreeWidget::itemClicked, this, &TfrmShowSetup::lsvShowClick);
    connect(lsvShow, &QTreeWidget::itemDoubleClicked, bitbtnEditShow, &QPushButton::click);
    connect(lsvTimePoint, &QTreeWidget::itemClicked, this, &TfrmShowSetup::OpenTimePoint);
    connect(lsvTimePoint, &QTreeWidget::itemDoubleClicked, CommandPane->bitbtnModifyCommand,
            &QPushButton::click);
    // From the keyboard: Return (and Space in the show list) opens the show or
    // time point under the cursor, and the arrow keys open the time point they
    // move to. They only move through the shows: opening one loads its media
    // and may send its commands on site.
    lsvShow->installEventFilter(this);
    lsvTimePoint->installEventFilter(this);

    setTabOrder(bitbtnAddShow, bitbtnEditShow);
    setTabOrder(bitbtnEditShow, bitbtnDeleteShow);
    setTabOrder(bitbtnDeleteShow, lsvShow);
    setTabOrder(lsvShow, panPlayer);
    setTabOrder(bitbtnPauseAndAddTimePoint, chkOnsiteOutput);
    setTabOrder(chkOnsiteOutput, bitbtnEditTimePoint);
    setTabOrder(bitbtnEditTimePoint, bitbtnDeleteTimePoint);
    setTabOrder(bitbtnDeleteTimePoint, lsvTimePoint);
    setTabOrder(lsvTimePoint, CommandPane->bitbtnSelectAll);
}

void TfrmShowSetup::SizeColumns() {
    const double showFactors[] = {2, 6, 3, 3, 3, 15};
    const double timePointFactors[] = {4, 4, 2};
    ::SizeColumns(lsvShow, showFactors);
    ::SizeColumns(lsvTimePoint, timePointFactors);
    CommandPane->SetupColumns();
}

void TfrmShowSetup::CheckMedia() {
    // The name column carries the mark; the media is the last column.
    CheckShowMedia(lsvShow, 1, [](QTreeWidgetItem* item) { return item->text(5); });
}

void TfrmShowSetup::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        CheckMedia();
}

void TfrmShowSetup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Column widths follow the lists' widths, which the layout settles only
    // once the window is shown.
    if (!columnsSized_) {
        columnsSized_ = true;
        SizeColumns();
    }
}

bool TfrmShowSetup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool open = key == Qt::Key_Return || key == Qt::Key_Enter ||
                          (key == Qt::Key_Space && watched == lsvShow);
        if (open) {
            auto* lsv = static_cast<QTreeWidget*>(watched);
            if (QTreeWidgetItem* current = lsv->currentItem())
                SelectRow(lsv, current);
            if (watched == lsvShow)
                lsvShowClick();
            else if (watched == lsvTimePoint)
                OpenTimePoint();
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // On release, so the row opened is the one the key moved to.
        if (watched == lsvTimePoint && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            OpenTimePoint();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmShowSetup::SetupColumns() {
    SetColumns(lsvShow, {"Show ID", "Show Name", "Activate Universal Switch", "Universal Switch ID",
                         "Sequence No", "URL"});
    SetColumns(lsvTimePoint, {"Time Point", "Remark", "ID"});
    SizeColumns();
    CommandPane->Clear();
    lblCurShow->clear();
    lblCurTimePoint->clear();
}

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
        lblTotalShow->setText(QString::number(DBQuery1->RecordCount()));
        QTreeWidgetItem* remembered = nullptr;
        for (; !DBQuery1->Eof(); DBQuery1->Next()) {
            const QString id = DBQuery1->FieldAsString("ShowID");
            const bool active = DBQuery1->FieldAsInteger("ActivedUniversalSwitch") == 1;
            auto* item = new QTreeWidgetItem(
                lsvShow, QStringList{id, ShowIniFile->ReadString(id, "ShowName", QString()),
                                     active ? "Yes" : "No",
                                     active ? DBQuery1->FieldAsString("UniversalSwitchID") : "N/A",
                                     DBQuery1->FieldAsString("SequenceNo"),
                                     ShowIniFile->ReadString(id, "URL", QString())});
            if (id == CurrentShowID)
                remembered = item;
        }
        DBQuery1->Close();
        CheckMedia();
        if (!keepNoSelection && remembered)
            SelectRow(lsvShow, remembered);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: loading the show list: %s", e.what());
        DBQuery1->Close();
    }
}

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
        PlayerMediaPath = CurrentShowURL;
        if (wmp)
            wmp->SetURL(CurrentShowURL);
        LoadTimePoints(CurrentShowID);
        OpenTimePoint();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: opening the show: %s", e.what());
    }
}

void TfrmShowSetup::LoadTimePoints(const QString& showID) {
    try {
        lblCurTimePoint->clear();
        CommandPane->Clear();
        DBQuery2->Close();
        DBQuery2->SetSQL("select * from TimePoint where ShowID=" + showID +
                         " order by SecondOfTimePoint");
        DBQuery2->Open();
        lsvTimePoint->clear();
        lblTotalTimePoint->setText(QString::number(DBQuery2->RecordCount()));
        QTreeWidgetItem* remembered = nullptr;
        for (; !DBQuery2->Eof(); DBQuery2->Next()) {
            const QString id = DBQuery2->FieldAsString("TimePointID");
            auto* item = new QTreeWidgetItem(
                lsvTimePoint,
                QStringList{TimePointCaption(DBQuery2->FieldAsInteger("SecondOfTimePoint")),
                            DBQuery2->FieldAsString("Remark"), id});
            if (id == CurrentTimePointID)
                remembered = item;
        }
        DBQuery2->Close();
        if (remembered)
            SelectRow(lsvTimePoint, remembered);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: loading the time points: %s", e.what());
        DBQuery2->Close();
    }
}

bool TfrmShowSetup::TakeSelectedTimePoint() {
    QTreeWidgetItem* show = SelectedRow(lsvShow);
    QTreeWidgetItem* point = SelectedRow(lsvTimePoint);
    if (!show || !point || show->text(0) != CurrentShowID)
        return false;
    lblCurTimePoint->setText(point->text(0));
    CurrentTimePointRemark = point->text(1);
    CurrentTimePointID = point->text(2);
    CurrentTimePointCaption = point->text(0);
    LoadCommands(show->text(0), CurrentTimePointID);
    return true;
}

void TfrmShowSetup::OpenTimePoint() {
    try {
        TBusyCursor busy;
        if (TakeSelectedTimePoint())
            PreviewTimePoint();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: opening the time point: %s", e.what());
    }
}

void TfrmShowSetup::LoadCommands(const QString& showID, const QString& timePointID) {
    CommandPane->Load(DBQuery3, TEditTarget::TimePoint(showID, timePointID));
}

void TfrmShowSetup::PreviewTimePoint() {
    if (!chkOnsiteOutput->isChecked() || CurrentShowID.isEmpty() || CurrentTimePointID.isEmpty())
        return;
    TCommandPane::Preview(DBQuery1, TEditTarget::TimePoint(CurrentShowID, CurrentTimePointID));
}

bool TfrmShowSetup::RequireShow() {
    if (!CurrentShowID.isEmpty())
        return true;
    pblShowMsg(this, "Please select show first!", QString());
    return false;
}

bool TfrmShowSetup::TimePointOpen() const {
    const QTreeWidgetItem* point = SelectedRow(lsvTimePoint);
    return !CurrentTimePointID.isEmpty() && point && point->text(2) == CurrentTimePointID;
}

TEditTarget TfrmShowSetup::CurrentTarget() const {
    if (CurrentShowID.isEmpty() || !TimePointOpen())
        return {};
    return TEditTarget::TimePoint(CurrentShowID, CurrentTimePointID);
}

QString TfrmShowSetup::SelectedShowID() const {
    const QTreeWidgetItem* show = SelectedRow(lsvShow);
    return show ? show->text(0) : QString();
}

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

void TfrmShowSetup::PausePlayerIfPlaying() {
    if (wmp && wmp->PlayState() == IPlayer::psPlaying)
        wmp->Pause();
}

void TfrmShowSetup::ForgetCurrentShow() {
    CurrentShowID.clear();
    CurrentShowName.clear();
    CurrentShowURL.clear();
    ForgetCurrentTimePoint();
}

void TfrmShowSetup::ForgetCurrentTimePoint() {
    CurrentTimePointID.clear();
    CurrentTimePointCaption.clear();
    CurrentTimePointRemark.clear();
}

void TfrmShowSetup::bitbtnAddShowClick() {
    try {
        DialogSaved = false;
        PausePlayerIfPlaying();
        TfrmAddEditShow dialog(this);
        dialog.SetMode(1);
        ExecModal(&dialog);
        if (DialogSaved) {
            ShowDataChanged = true;
            LoadShowList(false);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: adding a show: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnEditShowClick() {
    try {
        DialogSaved = false;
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
        StopPlayer(false);
        ShowDataChanged = true;
        ForgetCurrentShow();
        LoadShowList(false);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: deleting the show: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnPauseAndAddTimePointClick() {
    try {
        if (!RequireShow())
            return;
        if (!wmp || PlayerMediaPath == PlaceholderMediaPath)
            return;
        // Only into the show whose time points the window shows.
        const QString id = SelectedShowID();
        if (id.isEmpty() || id != CurrentShowID)
            return;
        if (wmp->PlayState() == IPlayer::psStopped)
            return;
        wmp->Pause();
        const QString s = QString::number(static_cast<qint64>(std::trunc(wmp->CurrentPosition())));
        if (pblIsExistData(DBQuery1, "select * from TimePoint where SecondOfTimePoint=" + s +
                                         " and ShowID=" + id))
            return;
        const QString newID =
            pblGetMaxIndex(DBQuery1, "TimePoint", "TimePointID", " where ShowID=" + id);
        if (!SaveInTransaction(this, [&] {
                ExecSave(DBQuery1, "insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
                                   "values(" +
                                       id + "," + newID + "," + s + ")");
            }))
            return;
        LoadTimePoints(id);
        ShowDataChanged = true;
        for (int i = 0; i < lsvTimePoint->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = lsvTimePoint->topLevelItem(i);
            if (row->text(2) == newID) {
                SelectRow(lsvTimePoint, row);
                OpenTimePoint();
                break;
            }
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: adding a time point: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnEditTimePointClick() {
    try {
        if (!RequireShow() || lsvTimePoint->topLevelItemCount() == 0)
            return;
        if (!TimePointOpen()) {
            pblShowMsg(this, "Please select the time point that you want to edit!", QString());
            return;
        }
        DialogSaved = false;
        TfrmModifyCurTimePoint dialog(this);
        dialog.SetTimePoint(CurrentShowID, CurrentShowName, CurrentTimePointRemark,
                            CurrentTimePointID);
        ExecModal(&dialog);
        if (DialogSaved) {
            ShowDataChanged = true;
            LoadTimePoints(CurrentShowID);
            // The time point stays open with what was saved: a second edit
            // must start from the new remark and time, not from the old ones
            // (which it would write back). Nothing is sent: only the time or
            // the remark changed, not the commands.
            TakeSelectedTimePoint();
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: editing the time point: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnDeleteTimePointClick() {
    try {
        if (!RequireShow())
            return;
        if (lsvTimePoint->topLevelItemCount() == 0) {
            pblShowMsg(this, "No time point for current show!", QString());
            return;
        }
        const QTreeWidgetItem* point = SelectedRow(lsvTimePoint);
        if (!point) {
            pblShowMsg(this, "Please select the time point that you want to delete!", QString());
            return;
        }
        const QString caption = point->text(0);
        const QString id = point->text(2);
        if (pblInquire(this,
                       "The commands of current time point will be delete too,\r\n"
                       "are you sure you want to delete current point (" +
                           caption + ")?",
                       QString()) != QMessageBox::Yes)
            return;
        if (!SaveInTransaction(this, [&] {
                ExecSave(DBQuery1, "delete from CommandsForShow where ShowID=" + CurrentShowID +
                                       " and TimePointID=" + id);
                ExecSave(DBQuery1, "delete from TimePoint where ShowID=" + CurrentShowID +
                                       " and TimePointID=" + id);
            }))
            return;
        ShowDataChanged = true;
        ForgetCurrentTimePoint();
        LoadTimePoints(CurrentShowID);
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: deleting the time point: %s", e.what());
    }
}

bool TfrmShowSetup::RequireTimePoint() {
    if (!RequireShow())
        return false;
    if (CurrentTarget().Valid())
        return true;
    // Commands must belong to a time point the user can see.
    pblShowMsg(this, "Please select the time point first!", QString());
    return false;
}

void TfrmShowSetup::bitbtnAddCMDClick() {
    try {
        if (!RequireTimePoint())
            return;
        if (CommandPane->AddCommands(CurrentTarget(), CurrentShowName, CurrentTimePointCaption)) {
            ShowDataChanged = true;
            LoadCommands(CurrentShowID, CurrentTimePointID);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: adding commands: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnModifyCommandClick() {
    try {
        if (!RequireShow())
            return;
        if (CommandPane->EditChecked(TEditTarget::TimePoint(CurrentShowID, CurrentTimePointID),
                                     CurrentShowName, CurrentTimePointCaption)) {
            ShowDataChanged = true;
            LoadCommands(CurrentShowID, CurrentTimePointID);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: editing the checked commands: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnDeleteCommandClick() {
    if (!RequireShow())
        return;
    if (CommandPane->DeleteChecked(TEditTarget::TimePoint(CurrentShowID, CurrentTimePointID))) {
        ShowDataChanged = true;
        LoadCommands(CurrentShowID, CurrentTimePointID);
    }
}

void TfrmShowSetup::bitbtnCopySelectedCMDClick() {
    try {
        if (!RequireShow())
            return;
        CommandPane->ResetCopyColour();
        if (!CurrentTarget().Valid()) {
            pblShowMsg(this, "Please select the time point first!", QString());
            return;
        }
        CommandPane->CopyChecked(CurrentTarget(), "No any command!");
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: copying the checked commands: %s", e.what());
    }
}

void TfrmShowSetup::bitbtnPasteCMDClick() {
    try {
        if (!RequireShow())
            return;
        if (CommandClipboard.empty()) {
            ShowMessageBox(MsgKind::Application, this, QApplication::applicationName(),
                           "Memory is empty,you need copy the commands first!");
            return;
        }
        if (!RequireTimePoint())
            return;
        if (CommandPane->Paste(CurrentTarget())) {
            ShowDataChanged = true;
            LoadCommands(CurrentShowID, CurrentTimePointID);
        }
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Show Settings: pasting commands: %s", e.what());
    }
}

void TfrmShowSetup::StopPlayer(bool freePlayer) {
    StopPlayerIfActive(wmp);
    if (freePlayer && wmp) {
        IPlayer* player = wmp;
        wmp = nullptr;
        delete player;
    }
}

void TfrmShowSetup::done(int result) {
    StopPlayer(true);
    QDialog::done(result);
}
