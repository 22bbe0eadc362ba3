#include "app/MainCuelark.h"

#include "app/Settings_Address.h"
#include "bus/ThreadUDPReceive.h"
#include "editors/About.h"
#include "editors/PlaySetup.h"
#include "editors/ShowSetup.h"
#include "model/PublicVariable.h"
#include "platform/Artwork.h"
#include "platform/FaultReport.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Player.h"
#include "playback/PlayerFactory.h"
#include "playback/PlayerWidget.h"
#include "playback/ShowModel.h"
#include "store/Helpers.h"
#include "ui/BusMonitor.h"
#include "ui/FormPosition.h"
#include "ui/MediaCheck.h"
#include "platform/Log.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QFont Font(const QString& family, int pixels, bool bold) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel* TitleLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(QString("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

// A layout that fills its panel edge to edge.
template <typename Layout> Layout* Flush(QWidget* panel) {
    auto* layout = new Layout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QWidget* Panel(QWidget* parent, const QString& name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    return panel;
}
} // namespace

TfrmMainCuelark::TfrmMainCuelark(IPlayer* player, QWidget* parent)
    : QMainWindow(parent), wmp(player) {
    setObjectName("frmMainCuelark");
    if (!wmp)
        wmp = NewPlayer(this);
    else if (!wmp->parent())
        wmp->setParent(this);
    BuildComponents();
    FormCreate();
}

TfrmMainCuelark::~TfrmMainCuelark() {
    SetFaultReporter({});
    // Releasing, not exiting: the settings file is written by Exit only, so a
    // start that failed leaves it as the user wrote it.
    ShutDown(false);
    // The receive thread hands its steps to this window: it must be gone
    // before the window is. A stop request wakes it at once, so this is
    // short, and the event loop has already ended.
    if (ReceiveThread) {
        ReceiveThread->requestInterruption();
        ReceiveThread->wait();
    }
}

void TfrmMainCuelark::BuildComponents() {
    setWindowIcon(AppIcon());
    resize(1024, 700);

    auto* central = new QWidget(this);
    auto* row = Flush<QHBoxLayout>(central);
    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setHandleWidth(2);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStyleSheet("QSplitter::handle { background: rgb(64,128,128); }");
    row->addWidget(Splitter1);
    setCentralWidget(central);

    panLeft = Panel(Splitter1, "panLeft");
    panLeft->setMinimumWidth(650);
    auto* leftLayout = Flush<QVBoxLayout>(panLeft);
    if (QWidget* w = wmp->Widget()) {
        MarkMediaPlayer(w);
        leftLayout->addWidget(w);
    }
    connect(wmp, &IPlayer::PlayStateChange, this, &TfrmMainCuelark::wmpPlayStateChange,
            Qt::QueuedConnection);

    panRight = Panel(Splitter1, "panRight");
    auto* rightLayout = Flush<QVBoxLayout>(panRight);

    panLogo = Panel(panRight, "panLogo");
    panLogo->setFixedHeight(79);
    auto* logoLayout = Flush<QVBoxLayout>(panLogo);
    imgLogo = new QLabel(panLogo);
    imgLogo->setObjectName("imgLogo");
    imgLogo->setScaledContents(true);
    // The picture follows the panel; it must not widen the window.
    imgLogo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imgLogo->setMinimumSize(1, 1);
    imgLogo->setStyleSheet("background: black;");
    imgLogo->setCursor(Qt::PointingHandCursor);
    imgLogo->installEventFilter(this);
    const QImage logo = LoadJpeg(pblAppPath("FormsDesignPosition/Logo.jpg"));
    if (!logo.isNull())
        imgLogo->setPixmap(QPixmap::fromImage(logo));
    logoLayout->addWidget(imgLogo);
    rightLayout->addWidget(panLogo);

    panList = Panel(panRight, "panList");
    auto* listLayout = Flush<QVBoxLayout>(panList);
    panTitle = Panel(panList, "panTitle");
    panTitle->setFixedHeight(22);
    panTitle->setAutoFillBackground(true);
    panTitle->setStyleSheet("#panTitle { background: black; }");
    auto* titleLayout = new QHBoxLayout(panTitle);
    titleLayout->setContentsMargins(6, 0, 6, 0);
    QLabel* lblShowList =
        TitleLabel("Show List", Font("Arial", 16, true), QColor(155, 155, 0), panTitle);
    lblShowList->setObjectName("lblShowList");
    titleLayout->addWidget(lblShowList);
    titleLayout->addStretch(1);
    QLabel* lblTotalCaption =
        TitleLabel("Total:", Font("Arial", 13, true), QColor(128, 128, 192), panTitle);
    lblTotalCaption->setObjectName("lblTotalCaption");
    titleLayout->addWidget(lblTotalCaption);
    lblTotal = TitleLabel("0", Font("Arial", 13, true), QColor(192, 192, 192), panTitle);
    lblTotal->setObjectName("lblTotal");
    titleLayout->addWidget(lblTotal);
    listLayout->addWidget(panTitle);

    lsvShow = new QTreeWidget(panList);
    lsvShow->setObjectName("lsvShow");
    lsvShow->setRootIsDecorated(false);
    lsvShow->setHeaderHidden(true);
    lsvShow->setSelectionMode(QAbstractItemView::SingleSelection);
    lsvShow->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsvShow->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsvShow->setFrameShape(QFrame::NoFrame);
    lsvShow->setFont(Font("Tahoma", 16, false));
    lsvShow->setCursor(Qt::PointingHandCursor);
    lsvShow->setStyleSheet("QTreeWidget { background: black; color: rgb(233,233,233); }"
                           "QTreeWidget::item:selected:!active { background: rgb(64,128,128); }");
    lsvShow->setContextMenuPolicy(Qt::CustomContextMenu);
    listLayout->addWidget(lsvShow, 1);
    rightLayout->addWidget(panList, 1);

    Splitter1->addWidget(panLeft);
    Splitter1->addWidget(panRight);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({650, 374});
    // The player panel keeps its width: the splitter cannot be dragged.
    Splitter1->handle(1)->setEnabled(false);

    // The last three (the two spare panels of the design and one more): the
    // show and its state, the next time point, and the last command sent (or
    // the progress of a list being sent). They take the width their texts
    // need, so that all of them fit a window 1024 pixels wide.
    const int widths[PanelCount] = {100, 200, 150, 100, 0, 0, 0, 0};
    statusBar()->setSizeGripEnabled(false);
    for (int i = 0; i < PanelCount; ++i) {
        statusPanels[i] = new QLabel(this);
        // At least the designed width; wider when the text needs it.
        statusPanels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(statusPanels[i]);
        if (i >= 3)
            statusPanels[i]->hide();
    }

    popmenuIcon = BuildMenu("Show Settings...");
    popmenuShowList = BuildMenu("Add/Edit Show...");
    connect(lsvShow, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popmenuShowList->popup(lsvShow->mapToGlobal(pos)); });
    connect(lsvShow, &QTreeWidget::itemSelectionChanged, this, &TfrmMainCuelark::StartSelectedShow);
    connect(lsvShow, &QTreeWidget::itemDoubleClicked, this, &TfrmMainCuelark::StartSelectedShow);

    // Writes the geometry files of the open windows; for whoever prepares
    // an installation's layouts, so it has no place on screen.
    btnCreatePositionFiles = new QPushButton("Creat Positioin Files", this);
    btnCreatePositionFiles->setObjectName("btnCreatePositionFiles");
    btnCreatePositionFiles->hide();
    connect(btnCreatePositionFiles, &QPushButton::clicked, this,
            &TfrmMainCuelark::CreatePositionFilesCommand);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), this);
    connect(shortcut, &QShortcut::activated, btnCreatePositionFiles, &QPushButton::click);

    auto* monitorKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(monitorKey, &QShortcut::activated, this, &TfrmMainCuelark::BusMonitorCommand);

    timerRunShow = new QTimer(this);
    connect(timerRunShow, &QTimer::timeout, this, &TfrmMainCuelark::timerRunShowTimer);
}

QMenu* TfrmMainCuelark::BuildMenu(const QString& firstCaption) {
    auto* menu = new QMenu(this);
    menu->addAction(firstCaption, this, &TfrmMainCuelark::ShowSettingsCommand);
    menu->addAction("Play/Pause/Stop Settings...", this, &TfrmMainCuelark::PlaySetupCommand);
    menu->addAction("Bus Monitor...", this, &TfrmMainCuelark::BusMonitorCommand);
    menu->addSeparator();
    menu->addAction("Software Address and UDP Port Settings...", this,
                    &TfrmMainCuelark::AddressSettingsCommand);
    menu->addSeparator();
    menu->addAction("Schedule...", this, &TfrmMainCuelark::ScheduleCommand);
    menu->addAction("Unattended Settings...", this, &TfrmMainCuelark::UnattendedSettingsCommand);
    menu->addSeparator();
    menu->addAction("About...", this, &TfrmMainCuelark::AboutCommand);
    menu->addSeparator();
    menu->addAction("Exit", this, &TfrmMainCuelark::ExitCommand);
    return menu;
}

void TfrmMainCuelark::SetupShowListColumns() {
    lsvShow->clear();
    lsvShow->setColumnCount(2);
    lsvShow->setHeaderLabels({QString(), QString()});
    // The name column keeps the width the list has now, before the window is
    // maximised; the ShowID column then shows to the right of the names.
    // Before the window is first shown Qt has not laid out its children, so
    // the list's width is taken from the window's: what the splitter leaves
    // beside the player panel.
    const int listWidth =
        qMax(lsvShow->width(), width() - panLeft->minimumWidth() - Splitter1->handleWidth());
    const float tenth = static_cast<float>(listWidth) * 0.1f;
    lsvShow->header()->setStretchLastSection(false);
    lsvShow->setColumnWidth(0, qRound(tenth * 10.0f));
    // Room for a ShowID of five digits.
    lsvShow->setColumnWidth(1, lsvShow->fontMetrics().horizontalAdvance("000000") + 12);
}

void TfrmMainCuelark::ShowSettingsCommand() {
    try {
        ShowDataChanged = false;
        {
            TfrmShowSetup frmShowSetup(this);
            ExecModal(&frmShowSetup);
        }
        if (ShowDataChanged) {
            RefreshShowList(lsvShow, lblTotal);
            CheckMedia();
            MarkPlayingShow();
            ShowPlayStatus();
        }
    } catch (const std::exception& e) {
        qCWarning(lcStore, "Show Settings: %s", e.what());
    }
}

void TfrmMainCuelark::PlaySetupCommand() {
    // The lists are read afresh whenever they are sent: nothing to reload.
    try {
        TfrmPlaySetup frmPlaySetup(this);
        ExecModal(&frmPlaySetup);
    } catch (const std::exception& e) {
        qCWarning(lcStore, "Play/Pause/Stop Settings: %s", e.what());
    }
}
void TfrmMainCuelark::BusMonitorCommand() {
    TfrmBusMonitor::Open(this);
}

void TfrmMainCuelark::AboutCommand() {
    try {
        TfrmAbout frmAbout(this);
        ExecModal(&frmAbout);
    } catch (const std::exception& e) {
        ShowMessageBox(MsgKind::Error, this, QString(), QString::fromLocal8Bit(e.what()));
    }
}

void TfrmMainCuelark::CreatePositionFilesCommand() {
    if (pblSaveFormsPosition())
        ShowMessageBox(MsgKind::Application, this, QApplication::applicationName(),
                       "Create files successfully!)");
}

bool TfrmMainCuelark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgLogo && event->type() == QEvent::MouseButtonRelease) {
        AboutCommand();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMainCuelark::AddressSettingsCommand() {
    // An exception must not cross the event loop (that would end the
    // program): its message is shown instead.
    try {
        DialogSaved = false;
        auto* dialog = new TfrmSettings_Address(this);
        ExecModal(dialog);
        if (DialogSaved) {
            ShowOwnAddress(this);
            SetStatusText(0, ReadyPortText(), QString(), QString(), QString());
        }
    } catch (const std::exception& e) {
        ShowMessageBox(MsgKind::Error, this, QString(), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowMessageBox(MsgKind::Error, this, QString(), "Unexpected error");
    }
}
