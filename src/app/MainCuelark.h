#pragma once
// The main window: the embedded player on the left, the show list on the
// right, the status bar, the tray icon with its menu, and the start-up and
// exit sequences.
// MainCuelark.cpp builds the window and runs its menu commands; start-up
// and exit are in MainCuelark_StartUp.cpp, the status bar and the playing
// show in MainCuelark_ShowStatus.cpp.
#include "app/Settings.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <array>

class IPlayer;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TthreadUDPReceive;
class TUnattended;

class TfrmMainCuelark : public QMainWindow, public TStatusSink {
    Q_OBJECT
  public:
    // player: the player to embed; the real GStreamer player when null.
    explicit TfrmMainCuelark(IPlayer* player = nullptr, QWidget* parent = nullptr);
    ~TfrmMainCuelark() override;

    // False when the socket could not be opened: the program then ends
    // without showing this window.
    bool StartedUp() const { return startedUp_; }
    // False when start-up stopped before the socket was open: the window
    // runs, but neither sends nor receives (and says so).
    bool OnTheBus() const { return startedUp_ && notOnTheBus_.isEmpty(); }
    // Why the program is not on the bus; empty when it is.
    const QString& NotOnTheBusReason() const { return notOnTheBus_; }

    void SetStatusText(int kind, const QString& text, const QString& subnetText,
                       const QString& deviceText, const QString& addressText) override;
    QString StatusText(int panel) const;

    void SetupShowListColumns();
    void AddTrayIcon();
    void StartReceiveThread();
    void ShutDownPlayer();

    // Menu commands.
    void ShowSettingsCommand();
    void PlaySetupCommand();
    // Shows the bus monitor (not modal).
    void BusMonitorCommand();
    void AddressSettingsCommand();
    void AboutCommand();
    // The schedule and the [Unattended] settings (app/MainCuelark_Unattended.cpp).
    void ScheduleCommand();
    void UnattendedSettingsCommand();
    // The invisible "Creat Positioin Files" button (Ctrl+Shift+F12).
    void CreatePositionFilesCommand();
    void ExitCommand();
    // Ends the program without asking (the session is ending, or SIGTERM).
    void ExitWithoutAsking();
    // Shows the window again, from the tray or from a second start.
    void BringToFront();

    void StartSelectedShow();
    void timerRunShowTimer();
    void wmpPlayStateChange(int newState);
    // Runs the run-show timer while the player plays, and only then.
    void SyncRunShowTimer();

    QWidget* panLeft = nullptr;
    IPlayer* wmp = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* panRight = nullptr;
    QWidget* panLogo = nullptr;
    QLabel* imgLogo = nullptr;
    QWidget* panList = nullptr;
    QWidget* panTitle = nullptr;
    QLabel* lblTotal = nullptr;
    QTreeWidget* lsvShow = nullptr;
    // The status bar: 0 the port, 1 the own address, 2 the local address,
    // 3 a note about the settings in use, then the playing show, the next
    // time point, the last command sent, and the latest fault run past.
    enum { PanelShow = 4, PanelNext = 5, PanelLastSent = 6, PanelFault = 7, PanelCount = 8 };
    std::array<QLabel*, PanelCount> statusPanels{};
    QMenu* popmenuIcon = nullptr;
    QMenu* popmenuShowList = nullptr;
    QTimer* timerRunShow = nullptr;
    QPushButton* btnCreatePositionFiles = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;

    QPointer<TthreadUDPReceive> ReceiveThread;
    // The schedule, the show on launch and at the end, the address watch;
    // made once start-up has succeeded.
    TUnattended* Unattended = nullptr;
    int CurrentShowIndex = -1;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildComponents();
    QMenu* BuildMenu(const QString& firstCaption);
    void FormCreate();
    // Stops the timer, the receive thread and the player; with saveSettings
    // also writes the player's volume and mute (the exit sequence).
    void ShutDown(bool saveSettings);

    // Right-click on the tray icon while playing: the menu waits for the
    // player's report of the pause (at most this long), so that the Pause
    // list has gone out before it shows.
    static constexpr int TrayMenuWaitMs = 1000;
    void ShowPendingTrayMenu();
    bool trayMenuPending_ = false;
    QPoint trayMenuPos_;

    // The status panels of the show: its state and position, the next time
    // point, the last command. Called by the tick and on every state change.
    void ShowPlayStatus();
    // The playing show's mark in the list: on state changes and list loads,
    // not on every tick.
    void MarkPlayingShow();
    QTreeWidgetItem* PlayingItem() const;
    // again: sets the mark even when the item has it (another mark took the icon).
    void MarkPlayingItem(QTreeWidgetItem* item, bool playing, bool again = false);
    void LogPlayState(int state);
    void ShowLastSent();
    // Marks the shows whose media file is missing (looked at off the GUI thread).
    void CheckMedia();
    void SetPanelText(int panel, const QString& text);
    void ShowListProgress(const QString& name, int sent, int total);
    uint64_t lastSentShown_ = UINT64_MAX;

    bool startedUp_ = false;
    bool shutDown_ = false;

    // Start-up faults and the faults reported while running
    // (MainCuelark_Faults.cpp).
    void NotOnTheBus(const QString& reason);
    void WatchFaults();
    void ShowFault(const QString& text);
    QString notOnTheBus_;
};
