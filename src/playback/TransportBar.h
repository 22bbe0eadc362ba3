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

    IPlayer* player_;
    QToolButton* play_ = nullptr;
    QToolButton* pause_ = nullptr;
    QToolButton* stop_ = nullptr;
    QToolButton* mute_ = nullptr;
    QToolButton* fullScreen_ = nullptr;
    QSlider* seek_ = nullptr;
    QSlider* volume_ = nullptr;
    QLabel* time_ = nullptr;
    QTimer* tick_ = nullptr;
    // The slider is being moved by the bar itself, not by the user.
    bool updatingSeek_ = false;
    bool shownMuted_ = false;
};
