#include "app/MainCuelark.h"

#include "ui/FormPosition.h"
#include "app/DatabaseStartUp.h"
#include "app/Settings_Address.h"
#include "app/Unattended.h"
#include "playback/ReceiveStep.h"
#include "bus/BusTraffic.h"
#include "bus/Packet.h"
#include "commands/Dispatch.h"
#include "platform/Log.h"
#include "platform/Pause.h"
#include "bus/Socket.h"
#include "ui/BusMonitor.h"
#include "ui/MediaCheck.h"
#include "bus/ThreadUDPReceive.h"
#include "commands/Lookup.h"
#include "editors/About.h"
#include "editors/PlaySetup.h"
#include "editors/ShowSetup.h"
#include "platform/Artwork.h"
#include "platform/FaultReport.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Player.h"
#include "platform/WindowState.h"
#include "playback/PlayerFactory.h"
#include "playback/PlayerStateLists.h"
#include "playback/PlayerWidget.h"
#include "model/PublicVariable.h"
#include "playback/RunShow.h"
#include "playback/ShowModel.h"
#include "store/Database.h"
#include "store/Helpers.h"
#include "store/IniFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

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

void TfrmMainCuelark::FormCreate() {
    try {
        setWindowTitle("Cuelark V1.2");
        QApplication::setApplicationDisplayName(QString());
        QApplication::setApplicationName("Cuelark");
        PlayingShowID = -1;
        AppClosing = false;
        ShowDataChanged = false;
        CurrentShowIndex = -1;
        pblLoadFormPosition(this);

        WatchFaults();
        const QString dbProblem = OpenDatabaseAtStartUp(pblAppPath("Database/DB.sqlite"));
        if (!dbProblem.isEmpty())
            throw EDatabaseError(dbProblem.toStdString());
        OpenIniFiles();
        SetupShowListColumns();
        RefreshShowList(lsvShow, lblTotal);
        CheckMedia();
        LoadUniversalSwitchStatuses();
        LoadCommandTypes();
        LoadSecurityAlarmTypes();
        LoadSecurityModes();
        LoadCurtainStatuses();
        LoadSystemSettings(wmp, this);

        SetListProgressHook([this](const QString& name, int sent, int total) {
            ShowListProgress(name, sent, total);
        });
        if (pblInitUDP(LocalIPString, UDPPort, true)) {
            SetStatusText(0, ReadyPortText(), QString(), QString(), QString());
            StartReceiveThread();
            AddTrayIcon();
            MaximiseWindow(this);
            timerRunShow->setInterval(100);
            startedUp_ = true;
            SyncRunShowTimer();
            Unattended = new TUnattended(this);
            Unattended->Start();
        } else {
            AppClosing = true;
            startedUp_ = false;
        }
    } catch (const std::exception& e) {
        // The window opens with what was done so far, and says it is deaf.
        startedUp_ = !AppClosing;
        NotOnTheBus(QString::fromUtf8(e.what()));
    } catch (...) {
        startedUp_ = !AppClosing;
        NotOnTheBus(QStringLiteral("unexpected error"));
    }
}

void TfrmMainCuelark::SetStatusText(int kind, const QString& text, const QString& subnetText,
                                    const QString& deviceText, const QString& addressText) {
    switch (kind) {
    case 0:
        statusPanels[0]->setText(text);
        break;
    case 1:
        statusPanels[1]->setText("Subnet ID:" + subnetText + " " + "Device ID:" + deviceText);
        break;
    case 2:
        statusPanels[2]->setText("IP:" + addressText);
        break;
    case 3:
        // A note about the settings in use (an address the machine lacks).
        SetPanelText(3, text);
        break;
    default:
        break;
    }
}

void TfrmMainCuelark::SetPanelText(int panel, const QString& text) {
    statusPanels[panel]->setText(text);
    // The panels after the first three show only while they have something
    // to say, so that what they say fits beside the others.
    statusPanels[panel]->setVisible(!text.isEmpty());
}

QString TfrmMainCuelark::StatusText(int panel) const {
    return panel >= 0 && panel < PanelCount ? statusPanels[panel]->text() : QString();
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

void TfrmMainCuelark::AddTrayIcon() {
    if (!trayIcon) {
        trayIcon = new QSystemTrayIcon(AppIcon(), this);
        trayIcon->setToolTip("Cuelark");
        connect(trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    try {
                        if (reason == QSystemTrayIcon::Context) {
                            trayMenuPos_ = QCursor::pos();
                            if (wmp && wmp->PlayState() == IPlayer::psPlaying) {
                                // The player reports the pause later; the Pause
                                // list goes out then, and the menu after it.
                                trayMenuPending_ = true;
                                wmp->Pause();
                                QTimer::singleShot(TrayMenuWaitMs, this,
                                                   &TfrmMainCuelark::ShowPendingTrayMenu);
                            } else {
                                popmenuIcon->popup(trayMenuPos_);
                            }
                        } else if (reason == QSystemTrayIcon::Trigger) {
                            BringToFront();
                        }
                    } catch (...) {
                    }
                });
    }
    trayIcon->show();
}

void TfrmMainCuelark::StartReceiveThread() {
    try {
        if (ReceiveThread)
            ReceiveThread->requestInterruption();
        auto* thread = new TthreadUDPReceive(this, [this] {
            ReceiveStep(lsvShow, wmp);
            ShowLastSent();
        });
        ReceiveThread = thread;
        thread->start(QThread::NormalPriority);
    } catch (...) {
    }
}

void TfrmMainCuelark::BringToFront() {
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
    raise();
    activateWindow();
}

void TfrmMainCuelark::closeEvent(QCloseEvent* event) {
    if (shutDown_) {
        event->accept();
        return;
    }
    // The close box only hides the program: shows keep playing and switches
    // keep being answered. Without a notification area there would be no way
    // back to a hidden window, so it is minimised instead.
    event->ignore();
    if (trayIcon && QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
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
            ShowPlayStatus();
        }
    } catch (...) {
    }
}

void TfrmMainCuelark::PlaySetupCommand() {
    // The lists are read afresh whenever they are sent: nothing to reload.
    try {
        TfrmPlaySetup frmPlaySetup(this);
        ExecModal(&frmPlaySetup);
    } catch (...) {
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
    } catch (...) {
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

void TfrmMainCuelark::ExitCommand() {
    if (pblInquire(this, "Are you sure you want to exit?", QString()) != QMessageBox::Yes)
        return;
    ExitWithoutAsking();
}

void TfrmMainCuelark::ExitWithoutAsking() {
    ShutDown(true);
    close();
    QApplication::quit();
}

void TfrmMainCuelark::ShutDown(bool saveSettings) {
    if (shutDown_)
        return;
    shutDown_ = true;
    try {
        SetListProgressHook({});
        timerRunShow->stop();
        if (Unattended)
            Unattended->Stop();
        if (ReceiveThread)
            ReceiveThread->requestInterruption();
        AppClosing = true;
        if (saveSettings && wmp && SystemIniFile) {
            SystemIniFile->WriteString("IP", "MUTE", wmp->Mute() ? "1" : "0");
            SystemIniFile->WriteString("IP", "VOL", QString::number(wmp->Volume() & 0xFF));
        }
        if (trayIcon)
            trayIcon->hide();
        ShutDownPlayer();
    } catch (...) {
    }
}

void TfrmMainCuelark::ShutDownPlayer() {
    if (!wmp)
        return;
    StopPlayerIfActive(wmp);
    IPlayer* player = wmp;
    wmp = nullptr;
    delete player;
}

void TfrmMainCuelark::StartSelectedShow() {
    if (wmp)
        ::StartSelectedShow(lsvShow, wmp, CurrentShowIndex);
}

void TfrmMainCuelark::timerRunShowTimer() {
    // A tick that comes while a list is being sent waits for its end; the
    // ticks that come meanwhile are one (as a timer's overdue ticks are).
    static const char tickKey = 0;
    RunAfterList(
        this,
        [this] {
            if (wmp)
                ::timerRunShowTimer(wmp, CurrentShowIndex);
            ShowPlayStatus();
        },
        &tickKey);
}

void TfrmMainCuelark::wmpPlayStateChange(int newState) {
    RunAfterList(this, [this, newState] {
        LogPlayState(newState);
        SyncRunShowTimer();
        ShowPlayStatus();
        if (wmp)
            ::wmpPlayStateChange(wmp, newState);
        if (Unattended)
            Unattended->PlayStateChanged(newState);
        if (newState != IPlayer::psPlaying)
            ShowPendingTrayMenu();
    });
}

namespace {
QString Clock(double seconds) {
    const auto s = static_cast<qint64>(seconds > 0 && std::isfinite(seconds) ? seconds : 0);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString StateName(int state) {
    switch (state) {
    case IPlayer::psPlaying: return QStringLiteral("Playing");
    case IPlayer::psPaused: return QStringLiteral("Paused");
    case IPlayer::psStopped: return QStringLiteral("Stopped");
    case IPlayer::psMediaEnded: return QStringLiteral("Ended");
    case IPlayer::psTransitioning: return QStringLiteral("Loading");
    default: return QString();
    }
}
} // namespace

void TfrmMainCuelark::LogPlayState(int state) {
    // Loading is not worth a line; the rest says where the show is.
    if (state == IPlayer::psTransitioning || StateName(state).isEmpty())
        return;
    qCInfo(lcShow, "Show %d: %s%s", PlayingShowID, qPrintable(StateName(state)),
           state == IPlayer::psMediaEnded ? " (the end of its media)" : "");
}

void TfrmMainCuelark::ShowPlayStatus() {
    if (!wmp || shutDown_)
        return;
    const int state = wmp->PlayState();
    const QTreeWidgetItem* playing = nullptr;
    for (int i = 0; i < lsvShow->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lsvShow->topLevelItem(i);
        const bool isPlaying = PlayingShowID >= 0 && item->text(1).toInt() == PlayingShowID;
        MarkPlayingItem(item, isPlaying && state == IPlayer::psPlaying);
        if (isPlaying)
            playing = item;
    }
    QString show;
    if (playing && !StateName(state).isEmpty())
        show = QStringLiteral("%1 - %2 %3 / %4")
                   .arg(playing->text(0), StateName(state), Clock(wmp->CurrentPosition()),
                        Clock(wmp->Duration()));
    SetPanelText(PanelShow, show);

    QString next;
    if (state == IPlayer::psPlaying && CurrentShowIndex >= 0 &&
        static_cast<size_t>(CurrentShowIndex) < Shows.size()) {
        const double position = wmp->CurrentPosition();
        for (const TTimePoint& tp : Shows[static_cast<size_t>(CurrentShowIndex)].TimePoints) {
            if (tp.SecondOfTimePoint > position) {
                next = QStringLiteral("Next: %1 in %2 s")
                           .arg(TimePointCaption(tp.SecondOfTimePoint))
                           .arg(static_cast<qint64>(std::ceil(tp.SecondOfTimePoint - position)));
                break;
            }
        }
    }
    SetPanelText(PanelNext, next);
    ShowLastSent();
}

namespace {
// Set on the item of the show that plays.
constexpr int PlayingMarkRole = Qt::UserRole + 43;
} // namespace

void TfrmMainCuelark::MarkPlayingItem(QTreeWidgetItem* item, bool playing, bool again) {
    if (item->data(0, PlayingMarkRole).toBool() == playing && !again)
        return;
    item->setData(0, PlayingMarkRole, playing);
    // The list's own font, bold: an item's font replaces the list's whole.
    QFont font = lsvShow->font();
    font.setBold(playing);
    item->setFont(0, font);
    if (!playing) {
        ShowMediaMark(item, 0); // a missing media file's mark, if any
        return;
    }
    item->setIcon(0, style()->standardIcon(QStyle::SP_MediaPlay));
    // Read out with the name: the mark is not only a picture.
    item->setData(0, Qt::AccessibleTextRole, item->text(0) + QStringLiteral(", playing"));
}

void TfrmMainCuelark::CheckMedia() {
    CheckShowMedia(
        lsvShow, 0,
        [](QTreeWidgetItem* item) {
            const int id = item->text(1).toInt();
            for (const TShow& show : Shows)
                if (show.ShowID == id)
                    return show.URL;
            return QString();
        },
        // The playing show's mark stays in front of the media file's.
        [this](QTreeWidgetItem* item) {
            if (item->data(0, PlayingMarkRole).toBool())
                MarkPlayingItem(item, true, true);
        });
}

void TfrmMainCuelark::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Files come and go while the program runs (a stick pulled, a share
    // gone): looked at again whenever someone comes back to the window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && startedUp_)
        CheckMedia();
}

void TfrmMainCuelark::ShowLastSent() {
    const TBusFrame* last = BusTraffic().LastSent();
    if (!last || last->sequence == lastSentShown_)
        return;
    lastSentShown_ = last->sequence;
    TPacketView packet;
    if (DecodePacket(last->bytes, &packet))
        SetPanelText(PanelLastSent,
            QStringLiteral("Last sent: 0x%1 to %2/%3")
                .arg(QString::number(packet.opcode, 16).rightJustified(4, '0').toUpper())
                .arg(packet.targetSubnet)
                .arg(packet.targetDevice));
}

void TfrmMainCuelark::ShowListProgress(const QString& name, int sent, int total) {
    if (sent < total) {
        SetPanelText(PanelLastSent,
                     QStringLiteral("Sending %1 %2/%3").arg(name).arg(sent).arg(total));
    } else {
        lastSentShown_ = UINT64_MAX;
        ShowLastSent();
    }
}

void TfrmMainCuelark::ShowPendingTrayMenu() {
    if (!trayMenuPending_)
        return;
    trayMenuPending_ = false;
    popmenuIcon->popup(trayMenuPos_);
}

// The tick does nothing unless the player plays; it runs only then, so an
// idle program never wakes.
void TfrmMainCuelark::SyncRunShowTimer() {
    const bool run =
        startedUp_ && !shutDown_ && !AppClosing && wmp && wmp->PlayState() == IPlayer::psPlaying;
    if (run && !timerRunShow->isActive())
        timerRunShow->start();
    else if (!run)
        timerRunShow->stop();
}
