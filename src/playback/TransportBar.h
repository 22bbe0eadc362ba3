#pragma once
// The player's transport bar: play, pause, stop, the position with its time,
// mute, volume and full screen. It knows the player only through the player
// interface; the player calls Refresh() when something the bar shows has
// changed, and the bar moves its position once a quarter second while the
// media plays (never while nothing plays).
//
// Object names, for tests and style sheets: bitbtnPlay, bitbtnPause,
// bitbtnStop, trkSeek, lblTime, bitbtnMute, trkVolume, bitbtnFullScreen.
#include <QWidget>

class IPlayer;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;

class TTransportBar : public QWidget {
    Q_OBJECT
  public:
    TTransportBar(IPlayer* player, QWidget* parent = nullptr);

    void Refresh();

  private:
    void UpdateTime();
    void FitTimeLabel(qint64 durationMs);

    IPlayer* m_player;
    QToolButton* m_play = nullptr;
    QToolButton* m_pause = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_mute = nullptr;
    QToolButton* m_fullScreen = nullptr;
    QSlider* m_seek = nullptr;
    QSlider* m_volume = nullptr;
    QLabel* m_time = nullptr;
    QTimer* m_tick = nullptr;
    // The slider is being moved by the bar itself, not by the user.
    bool m_updatingSeek = false;
    bool m_shownMuted = false;
};
