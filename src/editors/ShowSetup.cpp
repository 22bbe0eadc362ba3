/*
 * Builds the Show Settings window from three panes: the shows, the current show's time points
 * beside a media player, and the current time point's commands in a TCommandPane. Buttons, context
 * menus, double clicks and keys are all routed to the window's click handlers; each menu action
 * clicks the button it names. Column widths are first sized when the window is first shown,
 * because they follow the lists' laid-out widths. Media is checked again each time the window
 * becomes active. The player is stopped and freed both in done and in the destructor.
 */
#include "editors/ShowSetup.h"

#include "editors/CommandPane.h"
#include "editors/EditorWidgets.h"
#include "model/PublicVariable.h"
#include "platform/Player.h"
#include "platform/WindowState.h"
#include "playback/PlayerFactory.h"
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

const QString TfrmShowSetup::PlaceholderMediaPath = "c:\\1.avi";

namespace {
// Builds a read-only list of whole rows with one selectable row. Its headers cannot be clicked,
// and it requests a custom context menu so the window's own menu opens instead.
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

// Clears the rows as well as the headers. The column count is taken from the captions.
void SetColumns(QTreeWidget* lsv, const QStringList& captions) {
    lsv->clear();
    lsv->setColumnCount(static_cast<int>(captions.size()));
    lsv->setHeaderLabels(captions);
}
} // namespace

// The widgets must exist before the saved position is applied and the columns are set up. The
// columns must exist before the show list is loaded into them. No show or time point is current
// when loading starts.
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

// Frees the player, even when the window is destroyed without done running.
TfrmShowSetup::~TfrmShowSetup() {
    StopPlayer(true);
}

void TfrmShowSetup::BuildComponents() {
    QFont arial("Arial");
    arial.setPixelSize(13);
    setFont(arial);
    // This is the default size; the constructor applies the saved form position afterwards.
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
    // When the player has no widget, panPlayer stays empty.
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
    // The pane takes its button captions, a delete-confirmation text built from the checked count
    // n, and a list of ten factors.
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

    // The show pane and the time-point pane share the top row in the ratio 2 : 3. The commands
    // pane takes the lower half.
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
    // A right click below the last row selects nothing, but still opens the menu.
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
    // Only turning the box on previews; turning it off does nothing here.
    connect(chkOnsiteOutput, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            PreviewTimePoint();
    });

    connect(lsvShow, &QTreeWidget::itemClicked, this, &TfrmShowSetup::lsvShowClick);
    // A double click on a show edits it, and a double click on a time point edits its checked
    // commands.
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

// Six factors for the six show columns and three for the three time-point columns, matching
// SetupColumns.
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

// The media is checked again each time the window becomes active.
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
        // Return and Enter open the current row in either list; Space does so only in the show
        // list. The key is consumed so that the list does not act on it as well.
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

// Also empties the command pane and both current labels, so nothing from a previous show is left
// showing.
void TfrmShowSetup::SetupColumns() {
    SetColumns(lsvShow, {"Show ID", "Show Name", "Activate Universal Switch", "Universal Switch ID",
                         "Sequence No", "URL"});
    SetColumns(lsvTimePoint, {"Time Point", "Remark", "ID"});
    SizeColumns();
    CommandPane->Clear();
    lblCurShow->clear();
    lblCurTimePoint->clear();
}

void TfrmShowSetup::PausePlayerIfPlaying() {
    if (wmp && wmp->PlayState() == IPlayer::psPlaying)
        wmp->Pause();
}

// wmp is set to null before the delete, so a second call — from the destructor after done —
// deletes nothing.
void TfrmShowSetup::StopPlayer(bool freePlayer) {
    StopPlayerIfActive(wmp);
    if (freePlayer && wmp) {
        IPlayer* player = wmp;
        wmp = nullptr;
        delete player;
    }
}

// The player is stopped and freed before the dialog closes.
void TfrmShowSetup::done(int result) {
    StopPlayer(true);
    QDialog::done(result);
}
