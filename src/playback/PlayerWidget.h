#pragma once
// The embedded media player: a GStreamer playbin behind the player interface,
// with a video area and a transport bar of its own.
//
// Everything on the bus runs on the GUI thread, so this player never lets
// that thread wait for the pipeline: the state changes that block (to Ready
// or Null, a new URI, a flushing seek, volume) run in order on a worker
// thread of the player's own; the pipeline's messages come back to the GUI
// thread through a socket notifier on the bus; the position is a query that
// returns at once. The picture is drawn by the X video sink straight into a
// native child widget; without an X display (offscreen) it is dropped in time.
//
// The play state is the player's own numbering, kept on the GUI thread:
// - a new media, or play after a stop, is Transitioning until the pipeline
//   plays, then Playing;
// - a media that cannot be played is Stopped, once, and the video area says so;
// - the end of the media is Media Ended, then Stopped (the pipeline then
//   leaves Playing and costs nothing);
// - pause and stop take effect in the state at once; the pipeline follows.
// Every change is reported once, queued on the GUI thread.
//
// Object names of the transport bar, for tests and style sheets: bitbtnPlay,
// bitbtnPause, bitbtnStop, trkSeek, lblTime, trkVolume, bitbtnMute,
// bitbtnFullScreen; the video area is vidPlayer, its message lblMessage.
#include "platform/Player.h"

#include <QElapsedTimer>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QSocketNotifier;
class QStackedLayout;
class QTimer;
class QToolButton;
class TVideoSurface;
struct _GstMessage;

class TPlayerWidget : public IPlayer {
    Q_OBJECT
  public:
    explicit TPlayerWidget(QObject* parent = nullptr);
    ~TPlayerWidget() override;

    QString URL() const override;
    void SetURL(const QString& url) override;
    int PlayState() const override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    double CurrentPosition() const override;
    void SetCurrentPosition(double seconds) override;
    // 0-100, applied on a cubic curve: equal steps sound like equal steps.
    int Volume() const override;
    void SetVolume(int volume) override;
    bool Mute() const override;
    void SetMute(bool mute) override;
    bool FullScreen() const override;
    void SetFullScreen(bool on) override;
    // Owned by the player; the host may embed it in a layout. Deleting the
    // host first is fine: the player then carries on without a picture.
    QWidget* Widget() override;

    // The text the video area shows instead of a picture; empty while none.
    QString Message() const;

    struct Pipeline;
    struct WorkQueue;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildWidget();
    // Queues a step for the worker thread; steps run in the order posted.
    void Post(std::function<void(Pipeline&)> task);
    void SyncWindowHandle();
    void Load();
    void OnBusReadable();
    void OnMessage(_GstMessage* message);
    void OnLoaded();
    void OnEnded();
    void OnError(const QString& reason);
    void SetState(int state);
    void ShowMessage(const QString& text);
    void ApplyVideoArea();
    void UpdateTransport();
    void UpdateTime();
    void UpdateDuration();
    void LeaveFullScreenWindow();
    bool IsOnVideo(QObject* watched) const;
    bool IsInPlayer(QObject* watched) const;

    std::shared_ptr<Pipeline> m_pipeline;
    std::shared_ptr<WorkQueue> m_queue;
    QSocketNotifier* m_busNotifier = nullptr;
    // Runs only while Playing: moves the position slider and the time.
    QTimer* m_tick = nullptr;

    QPointer<QWidget> m_root;
    QPointer<TVideoSurface> m_video;
    QStackedLayout* m_videoStack = nullptr;
    QLabel* m_message = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_pause = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_mute = nullptr;
    QToolButton* m_fullScreen = nullptr;
    QSlider* m_seek = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QLabel* m_time = nullptr;

    QString m_url;
    QString m_messageText;
    int m_state = psStopped;
    int m_volume = 50;
    bool m_muted = false;
    bool m_failed = false;
    // The pipeline has prerolled the current media (it can report a
    // position and be seeked).
    bool m_loaded = false;
    // Every request that makes earlier pipeline messages stale (new media,
    // stop, end, failure) takes a new number; the worker marks on the bus
    // where the messages of each number begin.
    int m_generation = 0;
    int m_busGeneration = 0;
    double m_pendingSeek = -1.0;
    bool m_seeking = false;
    // The X window the sink draws into, as last handed to the pipeline.
    quintptr m_windowHandle = 0;
    mutable double m_lastPosition = 0.0;
    qint64 m_durationMs = 0;
    bool m_updatingSeek = false;
    // Full screen of a widget that normally sits inside another window.
    bool m_fullScreenEmbedded = false;
    bool m_switchingFullScreen = false;
    // When the picture last went into or out of full screen: a double click
    // whose first click came before that was meant for the window beneath.
    QElapsedTimer m_fullScreenSwitched;
    Qt::WindowStates m_normalWindowState;
};
