#pragma once
// The embedded media player: a GStreamer playbin behind the player interface,
// with a video area and a transport bar of its own.
//
// Everything on the bus runs on the GUI thread, so this player never lets
// that thread wait for the pipeline: whatever may block runs in order on the
// player's worker thread (PlayerPipeline.h); the pipeline's messages come
// back to the GUI thread through a socket notifier on its bus; the position
// is a query that returns at once.
//
// The parts: the pipeline and its worker (PlayerPipeline), the play state
// worked out from requests and pipeline messages (PlayStateMachine), the
// transport bar (TransportBar) and full screen (FullScreen). This class
// wires them together. Every state change is reported once, queued on the
// GUI thread.
//
// Object names, for tests and style sheets: the transport bar's (see
// TransportBar.h); the video area is vidPlayer, the picture surfVideo, the
// message lblMessage.
#include "platform/Player.h"
#include "playback/PlayStateMachine.h"

#include <QPointer>
#include <memory>

class QLabel;
class QSocketNotifier;
class QStackedLayout;
class QTimer;
class TFullScreen;
class TPlayerPipeline;
class TPlayerWorker;
class TTransportBar;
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
    double Duration() const override;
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
    // Full screen's controls; for tests.
    TFullScreen* FullScreenControl() const { return fullScreen_; }
    // How long a media may take from its start to its first picture or
    // sound before it counts as failed; for tests.
    void SetStartLimitMs(int ms);

  private:
    void BuildWidget();
    void Apply(const TPlayStateMachine::Output& out);
    void SyncWindowHandle();
    void SyncPictureSize();
    void OnBusReadable();
    void OnMessage(_GstMessage* message);
    void OnLoaded();
    void StartTimedOut();
    void ShowMessage(const QString& text);
    void ApplyVideoArea();
    void UpdateDuration();
    void Refresh();

    std::shared_ptr<TPlayerPipeline> pipeline_;
    std::unique_ptr<TPlayerWorker> worker_;
    TPlayStateMachine machine_;
    QSocketNotifier* busNotifier_ = nullptr;
    // Runs from each start until the media has loaded: some media stall
    // while loading without a word from the pipeline (see StartTimedOut).
    QTimer* startWatch_ = nullptr;

    QPointer<QWidget> root_;
    QPointer<TVideoSurface> video_;
    QPointer<TTransportBar> bar_;
    TFullScreen* fullScreen_ = nullptr;
    QStackedLayout* videoStack_ = nullptr;
    QLabel* message_ = nullptr;

    QString url_;
    QString messageText_;
    int volume_ = 50;
    bool muted_ = false;
    double pendingSeek_ = -1.0;
    bool seeking_ = false;
    // The seek in flight: its ASYNC_DONE carries this number. Others (the
    // end of a pause's state change, say) do not say that it has landed.
    uint32_t seekSeqnum_ = 0;
    // The X window the sink draws into, as last handed to the pipeline.
    quintptr windowHandle_ = 0;
    mutable double lastPosition_ = 0.0;
    qint64 durationMs_ = 0;
};
