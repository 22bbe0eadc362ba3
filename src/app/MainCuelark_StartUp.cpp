// The main window's start-up and exit: opening the database, the settings
// and the socket, the receive thread and the tray icon; hiding on the close
// box, and the exit sequence.
#include "app/MainCuelark.h"

#include "app/DatabaseStartUp.h"
#include "app/Unattended.h"
#include "bus/Socket.h"
#include "bus/ThreadUDPReceive.h"
#include "commands/Dispatch.h"
#include "commands/Lookup.h"
#include "model/PublicVariable.h"
#include "platform/Artwork.h"
#include "platform/Messages.h"
#include "platform/Player.h"
#include "platform/WindowState.h"
#include "playback/PlayerFactory.h"
#include "playback/ReceiveStep.h"
#include "playback/ShowModel.h"
#include "store/Database.h"
#include "store/Helpers.h"
#include "store/IniFile.h"
#include "ui/FormPosition.h"
#include "platform/Log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

// Sets up the window in a fixed order. The fault reporter comes first, so failures during start-up
// reach the fault panel. The database opens before the ini files and the lists are read. The
// settings load before pblInitUDP, because they fill LocalIPString and UDPPort.
void TfrmMainCuelark::FormCreate() {
    try {
        setWindowTitle("Cuelark V1.2");
        QApplication::setApplicationDisplayName(QString());
        QApplication::setApplicationName("Cuelark");
        // The -1 values mean no show is playing and none is selected; PlayingItem and
        // ShowPlayStatus test for them.
        PlayingShowID = -1;
        AppClosing = false;
        ShowDataChanged = false;
        CurrentShowIndex = -1;
        pblLoadFormPosition(this);

        WatchFaults();
        const QString dbProblem = OpenDatabaseAtStartUp(pblAppPath("Database/DB.sqlite"));
        // A non-empty problem text becomes an exception, so none of the steps below run and the
        // catch shows that text as the reason the program is off the bus.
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

        // List sending reports its progress into the last-sent panel; ShutDown clears this hook
        // before the window goes.
        SetListProgressHook([this](const QString& name, int sent, int total) {
            ShowListProgress(name, sent, total);
        });
        // A failed socket ends start-up without a fault text: startedUp_ is false, which
        // CuelarkMain reads to return exit code 1.
        if (pblInitUDP(LocalIPString, UDPPort, true)) {
            SetStatusText(0, ReadyPortText(), QString(), QString(), QString());
            StartReceiveThread();
            AddTrayIcon();
            MaximiseWindow(this);
            // The tick refreshes the position and the next time point about ten times a second;
            // SyncRunShowTimer starts it only once startedUp_ is true.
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
        // AppClosing is set only on the socket-failure path, where nothing after it throws, so
        // here startedUp_ comes out true and CuelarkMain still shows the window.
        startedUp_ = !AppClosing;
        NotOnTheBus(QStringLiteral("unexpected error"));
    }
}

void TfrmMainCuelark::AddTrayIcon() {
    // NotOnTheBus and FormCreate can both call this; the guard keeps one icon with one connection,
    // while show() runs on every call.
    if (!trayIcon) {
        trayIcon = new QSystemTrayIcon(AppIcon(), this);
        trayIcon->setToolTip("Cuelark");
        connect(trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // An exception escaping this slot would reach Qt's event loop; it is stopped
                    // and logged here instead.
                    try {
                        if (reason == QSystemTrayIcon::Context) {
                            trayMenuPos_ = QCursor::pos();
                            if (wmp && wmp->PlayState() == IPlayer::psPlaying) {
                                // The player reports the pause later; the Pause
                                // list goes out then, and the menu after it.
                                trayMenuPending_ = true;
                                wmp->Pause();
                                // Whichever comes first, the player's change away from playing
                                // (wmpPlayStateChange) or this timer, shows the menu;
                                // trayMenuPending_ turns the second into nothing.
                                QTimer::singleShot(TrayMenuWaitMs, this,
                                                   &TfrmMainCuelark::ShowPendingTrayMenu);
                            } else {
                                popmenuIcon->popup(trayMenuPos_);
                            }
                        } else if (reason == QSystemTrayIcon::Trigger) {
                            BringToFront();
                        }
                    } catch (const std::exception& e) {
                        qCWarning(lcShow, "The tray icon's menu: %s", e.what());
                    }
                });
    }
    trayIcon->show();
}

void TfrmMainCuelark::StartReceiveThread() {
    try {
        // requestInterruption only asks the old thread to stop and does not wait for it; the new
        // thread takes its place at once.
        if (ReceiveThread)
            ReceiveThread->requestInterruption();
        auto* thread = new TthreadUDPReceive(this, [this] {
            // After each received step, the last-sent panel is refreshed, because answering may
            // have sent a frame.
            ReceiveStep(lsvShow, wmp);
            ShowLastSent();
        });
        ReceiveThread = thread;
        thread->start(QThread::NormalPriority);
    } catch (const std::exception& e) {
        qCWarning(lcBus, "The receive thread did not start: %s", e.what());
    }
}

void TfrmMainCuelark::BringToFront() {
    // A minimised window comes back maximised, as MaximiseWindow leaves it at start-up; the
    // activation that follows makes changeEvent check the media again.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
    raise();
    activateWindow();
}

void TfrmMainCuelark::closeEvent(QCloseEvent* event) {
    // ExitWithoutAsking sets shutDown_ before calling close(), so only then is the close accepted.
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

void TfrmMainCuelark::ExitCommand() {
    // Any answer but Yes leaves the program running.
    if (pblInquire(this, "Are you sure you want to exit?", QString()) != QMessageBox::Yes)
        return;
    ExitWithoutAsking();
}

void TfrmMainCuelark::ExitWithoutAsking() {
    // ShutDown comes first so closeEvent accepts. quit() is needed because CuelarkMain turned off
    // quitting when the last window closes.
    ShutDown(true);
    close();
    QApplication::quit();
}

void TfrmMainCuelark::ShutDown(bool saveSettings) {
    // The flag is set first, so a second call (a signal arriving during Exit) returns at once.
    if (shutDown_)
        return;
    shutDown_ = true;
    try {
        // The progress hook and the tick go first, so that nothing updates the panels while the
        // rest is torn down.
        SetListProgressHook({});
        timerRunShow->stop();
        if (Unattended)
            Unattended->Stop();
        if (ReceiveThread)
            ReceiveThread->requestInterruption();
        AppClosing = true;
        if (saveSettings && wmp && SystemIniFile) {
            SystemIniFile->WriteString("IP", "MUTE", wmp->Mute() ? "1" : "0");
            // The volume is kept to its low eight bits, which is how LoadSystemSettings reads it
            // back.
            SystemIniFile->WriteString("IP", "VOL", QString::number(wmp->Volume() & 0xFF));
        }
        if (trayIcon)
            trayIcon->hide();
        ShutDownPlayer();
    } catch (const std::exception& e) {
        qCWarning(lcShow, "Shutting down: %s", e.what());
    }
}

void TfrmMainCuelark::ShutDownPlayer() {
    if (!wmp)
        return;
    StopPlayerIfActive(wmp);
    IPlayer* player = wmp;
    // wmp is cleared before the delete, so handlers that test wmp (the tick, ShowPlayStatus,
    // MarkPlayingShow) find no player.
    wmp = nullptr;
    delete player;
}

void TfrmMainCuelark::ShowPendingTrayMenu() {
    if (!trayMenuPending_)
        return;
    // This is reached from both the timer and the state change; clearing the flag lets only the
    // first one show the menu.
    trayMenuPending_ = false;
    popmenuIcon->popup(trayMenuPos_);
}
