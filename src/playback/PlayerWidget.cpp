#include "playback/PlayerWidget.h"

#include "platform/Log.h"

#include "playback/FullScreen.h"
#include "playback/PlayerPipeline.h"
#include "playback/TransportBar.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QSocketNotifier>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <gst/gst.h>

#include <functional>

static_assert(int(TPlayStateMachine::Stopped) == IPlayer::psStopped &&
              int(TPlayStateMachine::Paused) == IPlayer::psPaused &&
              int(TPlayStateMachine::Playing) == IPlayer::psPlaying &&
              int(TPlayStateMachine::MediaEnded) == IPlayer::psMediaEnded &&
              int(TPlayStateMachine::Transitioning) == IPlayer::psTransitioning);

// The area the picture is drawn into. With the X sink it is a native window
// that Qt never paints (the sink does); otherwise a black widget.
class TVideoSurface : public QWidget {
  public:
    TVideoSurface(bool native, QWidget* parent) : QWidget(parent), native_(native) {
        if (native) {
            setAttribute(Qt::WA_NativeWindow);
            setAttribute(Qt::WA_PaintOnScreen);
            setAttribute(Qt::WA_NoSystemBackground);
            setAttribute(Qt::WA_OpaquePaintEvent);
        }
    }
    ~TVideoSurface() override {
        if (onGone)
            onGone();
    }

    // Exposed or resized: the sink must draw its picture again.
    std::function<void()> onExpose;
    // The native window changed or is going.
    std::function<void()> onWinIdChange;
    std::function<void()> onGone;

    QPaintEngine* paintEngine() const override {
        return native_ ? nullptr : QWidget::paintEngine();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!native_) {
            QPainter(this).fillRect(rect(), Qt::black);
            return;
        }
        if (onExpose)
            onExpose();
    }
    void resizeEvent(QResizeEvent*) override {
        if (onExpose)
            onExpose();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WinIdChange && onWinIdChange)
            onWinIdChange();
        return QWidget::event(e);
    }

  private:
    bool native_;
};

namespace {

// Local files load in well under a second; a network share may take a few.
constexpr int kStartLimitMs = 15000;

// A show's media is normally a file path; anything with a scheme and "//" is
// taken as an address as it stands. Nothing here touches the file system: a
// hung network share must not hold the GUI thread.
QUrl MediaUrl(const QString& text) {
    const QUrl url(text);
    if (text.contains(QLatin1String("://")) && url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}

// The media as messages name it: an address as it stands, a file by its
// full path (so that whoever reads the message knows where to look).
QString MediaName(const QString& text) {
    if (text.contains(QLatin1String("://")) || text.isEmpty())
        return text;
    return QFileInfo(text).absoluteFilePath();
}

const char* const kStyleSheet = R"(
#PlayerWidget { background: #101214; }
#panTransport { background: #1a1d21; border-top: 1px solid #2b3036; }
#lblTime { color: #d7dbe0; }
QToolButton { background: #262a30; border: 1px solid #343a42; border-radius: 4px; padding: 3px; }
QToolButton:hover { background: #323841; }
QToolButton:pressed, QToolButton:checked { background: #1f5fa8; border-color: #2f7fd8; }
QToolButton:disabled { background: #1c1f23; border-color: #24282d; }
QSlider::groove:horizontal { height: 4px; background: #3a4048; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #2f7fd8; border-radius: 2px; }
QSlider::handle:horizontal { background: #e6e6e6; width: 12px; margin: -5px 0; border-radius: 6px; }
QSlider::handle:horizontal:disabled { background: #5a6068; }
)";

// The X sink draws into a window of ours; anywhere else (offscreen, another
// platform) the picture is decoded and dropped in time.
bool UseXSink() {
    static const bool x = [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !InitGStreamer())
            return false;
        GstElementFactory* factory = gst_element_factory_find("ximagesink");
        if (!factory)
            return false;
        gst_object_unref(factory);
        return true;
    }();
    return x;
}

} // namespace

TPlayerWidget::TPlayerWidget(QObject* parent) : IPlayer(parent) {
    const bool x = UseXSink();
    if (x) {
        // The video window is native; its neighbours need not be.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    }
    pipeline_ = std::make_shared<TPlayerPipeline>(x);
    worker_ = std::make_unique<TPlayerWorker>();
    if (pipeline_->busFd() >= 0) {
        busNotifier_ = new QSocketNotifier(pipeline_->busFd(), QSocketNotifier::Read, this);
        connect(busNotifier_, &QSocketNotifier::activated, this, &TPlayerWidget::OnBusReadable);
    }
    startWatch_ = new QTimer(this);
    startWatch_->setSingleShot(true);
    startWatch_->setInterval(kStartLimitMs);
    connect(startWatch_, &QTimer::timeout, this, &TPlayerWidget::StartTimedOut);
    BuildWidget();
    SetVolume(volume_);
}

void TPlayerWidget::SetStartLimitMs(int ms) {
    startWatch_->setInterval(ms);
}

// A media that cannot be played may stall where its failure is not passed
// on: an MP4 file cut short, whose demuxer gives up while the decoding bin
// is still setting it up, leaves the pipeline loading for good. Rather than
// a show stuck in Transitioning, the start fails as any other does.
void TPlayerWidget::StartTimedOut() {
    if (machine_.loaded() || machine_.failed() || machine_.state() == psStopped)
        return;
    qCWarning(lcPlayer, "%s did not start within %d ms; giving it up", qPrintable(MediaName(url_)),
             startWatch_->interval());
    Apply(machine_.Fail(tr("The media did not start in time.").toStdString()));
}

TPlayerWidget::~TPlayerWidget() {
    if (video_) {
        video_->onGone = nullptr;
        video_->onExpose = nullptr;
        video_->onWinIdChange = nullptr;
    }
    delete busNotifier_;
    busNotifier_ = nullptr;
    // The pipeline goes down on the worker, whatever it takes: the last
    // reference travels with the last step so it is released there.
    worker_->Post([pipeline = std::move(pipeline_)]() mutable { pipeline.reset(); });
    worker_.reset();
    delete root_.data();
}

void TPlayerWidget::BuildWidget() {
    root_ = new QWidget;
    root_->setObjectName(QStringLiteral("PlayerWidget"));
    root_->setAttribute(Qt::WA_StyledBackground);
    root_->setStyleSheet(QString::fromLatin1(kStyleSheet));
    root_->setWindowTitle(tr("Player"));

    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("vidPlayer"));
    area->setAttribute(Qt::WA_StyledBackground);
    area->setStyleSheet(QStringLiteral("#vidPlayer { background: black; }"));
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    area->setAccessibleName(tr("Video"));
    videoStack_ = new QStackedLayout(area);
    videoStack_->setContentsMargins(0, 0, 0, 0);

    const bool native = pipeline_->drawsPicture();
    video_ = new TVideoSurface(native, area);
    video_->setObjectName(QStringLiteral("surfVideo"));
    message_ = new QLabel(area);
    message_->setObjectName(QStringLiteral("lblMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #d7dbe0; background: black; padding: 12px;"));
    QFont big = message_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    message_->setFont(big);
    videoStack_->addWidget(video_);
    videoStack_->addWidget(message_);
    videoStack_->setCurrentWidget(message_);

    if (native) {
        video_->onExpose = [this] {
            SyncPictureSize();
            if (machine_.loaded())
                worker_->Post([p = pipeline_] { p->Expose(); });
        };
        video_->onWinIdChange = [this] { SyncWindowHandle(); };
        video_->onGone = [this] {
            // A later media plays without a picture rather than in a window
            // the sink would open by itself.
            windowHandle_ = 0;
            worker_->Post([p = pipeline_] { p->SetWindow(0); });
        };
    }

    bar_ = new TTransportBar(this, root_);

    auto* column = new QVBoxLayout(root_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(area, 1);
    column->addWidget(bar_);

    fullScreen_ = new TFullScreen(root_, area, bar_, this);
    connect(fullScreen_, &TFullScreen::Switched, this, [this] {
        // Qt may give the surface a new window as it moves between windows.
        SyncWindowHandle();
        SyncPictureSize();
        // The picture is drawn again at once, not when the next frame comes
        // (a paused media has none coming).
        if (machine_.loaded())
            worker_->Post([p = pipeline_] { p->Expose(); });
        Refresh();
    });
}

// The picture follows the window; the scaler keeps its proportions with
// black borders.
void TPlayerWidget::SyncPictureSize() {
    if (!video_ || !pipeline_->drawsPicture())
        return;
    const qreal ratio = video_->devicePixelRatioF();
    pipeline_->SetPictureSize(qMax(1, qRound(video_->width() * ratio)),
                               qMax(1, qRound(video_->height() * ratio)));
}

// The sink draws into the surface's X window; when Qt gives the surface a
// new one, the sink follows.
void TPlayerWidget::SyncWindowHandle() {
    if (!video_ || !pipeline_->drawsPicture())
        return;
    const quintptr handle = video_->winId();
    if (handle == windowHandle_)
        return;
    windowHandle_ = handle;
    worker_->Post([p = pipeline_, handle] { p->SetWindow(handle); });
}

// Carries out what the state machine decided: the pipeline's steps in
// order, then what the window shows, then the reports.
void TPlayerWidget::Apply(const TPlayStateMachine::Output& out) {
    using Step = TPlayStateMachine::Step;
    for (const auto& action : out.steps) {
        const int generation = action.generation;
        switch (action.step) {
        case Step::Load: {
            SyncWindowHandle();
            seeking_ = false;
            pendingSeek_ = -1.0;
            lastPosition_ = 0.0;
            durationMs_ = 0;
            const std::string uri = MediaUrl(url_).toEncoded().toStdString();
            worker_->Post([p = pipeline_, uri, generation] { p->Load(uri, generation); });
            startWatch_->start();
            ShowMessage(QString());
            break;
        }
        case Step::Resume:
            worker_->Post([p = pipeline_] { p->Resume(); });
            break;
        case Step::Pause:
            worker_->Post([p = pipeline_] { p->Pause(); });
            break;
        case Step::Rest:
            startWatch_->stop();
            seeking_ = false;
            pendingSeek_ = -1.0;
            worker_->Post([p = pipeline_, generation] { p->Rest(generation); });
            break;
        case Step::Clear:
            startWatch_->stop();
            seeking_ = false;
            worker_->Post([p = pipeline_, generation] { p->Clear(generation); });
            break;
        }
    }
    if (out.failed) {
        QString text = tr("Cannot play %1").arg(MediaName(url_));
        if (!out.failure.empty())
            text += QLatin1Char('\n') + QString::fromStdString(out.failure);
        qCWarning(lcPlayer, "%s", qPrintable(QString(text).replace(QLatin1Char('\n'), ": ")));
        ShowMessage(text);
    }
    if (out.loaded)
        OnLoaded();
    if (out.seekLanded)
        seeking_ = false;
    if (out.durationChanged || out.loaded || !out.steps.empty())
        UpdateDuration();
    if (!out.states.empty() || out.seekLanded) {
        ApplyVideoArea();
        Refresh();
    }
    for (const int state : out.states) {
        // Listeners react to a change by calling back into the player
        // (sending lists, switching to full screen); they must never run
        // inside it.
        QMetaObject::invokeMethod(
            this, [this, state] { emit PlayStateChange(state); }, Qt::QueuedConnection);
    }
}

void TPlayerWidget::OnBusReadable() {
    // Everything waiting, in order; the notifier fires again for later ones.
    while (pipeline_) {
        GstMessage* message = pipeline_->PopMessage();
        if (!message)
            return;
        OnMessage(message);
        gst_message_unref(message);
    }
}

void TPlayerWidget::OnMessage(GstMessage* message) {
    using Report = TPlayStateMachine::Report;
    int generation = 0;
    if (TPlayerPipeline::IsMarker(message, &generation)) {
        Apply(machine_.Marker(generation));
        return;
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED: {
        if (!pipeline_->IsFromPlaybin(message))
            return;
        GstState oldState, newState, pending;
        gst_message_parse_state_changed(message, &oldState, &newState, &pending);
        if (newState == GST_STATE_PAUSED)
            Apply(machine_.Pipeline(Report::ReachedPaused));
        else if (newState == GST_STATE_PLAYING)
            Apply(machine_.Pipeline(Report::ReachedPlaying));
        return;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        Apply(machine_.Pipeline(Report::DurationChanged));
        return;
    case GST_MESSAGE_ASYNC_DONE:
        // The media has prerolled, or a seek has landed; while a seek is in
        // flight, only its own counts.
        if (seeking_ && TPlayerPipeline::SeqnumOf(message) != seekSeqnum_)
            return;
        Apply(machine_.Pipeline(Report::AsyncDone));
        return;
    case GST_MESSAGE_EOS:
        Apply(machine_.Pipeline(Report::EndOfStream));
        return;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const std::string reason = error ? error->message : "";
        if (error)
            g_error_free(error);
        g_free(debug);
        Apply(machine_.Pipeline(Report::Error, reason));
        return;
    }
    default:
        return;
    }
}

void TPlayerWidget::OnLoaded() {
    startWatch_->stop();
    SyncPictureSize();
    if (pipeline_->drawsPicture())
        worker_->Post([p = pipeline_] { p->Expose(); });
    UpdateDuration();
    if (pendingSeek_ >= 0.0) {
        const double seconds = pendingSeek_;
        pendingSeek_ = -1.0;
        SetCurrentPosition(seconds);
    }
}

void TPlayerWidget::ShowMessage(const QString& text) {
    messageText_ = text;
    // A long path has no blanks to wrap at: each folder may start a line.
    if (message_)
        message_->setText(QString(text).replace(QLatin1Char('/'), QStringLiteral("/\u200B")));
    ApplyVideoArea();
}

QString TPlayerWidget::Message() const {
    return messageText_;
}

// The picture while there is media to show, otherwise black or the message.
void TPlayerWidget::ApplyVideoArea() {
    if (!root_ || !video_)
        return;
    const int state = machine_.state();
    const bool picture =
        !machine_.failed() && (state == psPlaying || state == psPaused || state == psTransitioning);
    videoStack_->setCurrentWidget(picture ? static_cast<QWidget*>(video_.data()) : message_);
    // A surface shown again may have been laid out while hidden; the sink
    // learns its size now.
    if (picture)
        SyncPictureSize();
}

// The bar lives and dies with the view, which a host may delete first.
void TPlayerWidget::Refresh() {
    if (bar_)
        bar_->Refresh();
}

void TPlayerWidget::UpdateDuration() {
    int64_t ns = 0;
    if (machine_.loaded() && pipeline_->QueryDuration(&ns))
        durationMs_ = ns / GST_MSECOND;
    else if (!machine_.loaded())
        durationMs_ = 0;
    Refresh();
}

QString TPlayerWidget::URL() const {
    return url_;
}

void TPlayerWidget::SetURL(const QString& url) {
    if (url == url_)
        return;
    url_ = url;
    if (url.isEmpty()) {
        ShowMessage(QString());
        Apply(machine_.SetMedia(false));
        Refresh();
        return;
    }
    // A new media starts by itself, as the show list expects.
    Apply(machine_.SetMedia(true));
    if (!pipeline_->ok())
        Apply(machine_.Fail(tr("The media framework is not available.").toStdString()));
}

int TPlayerWidget::PlayState() const {
    return machine_.state();
}

void TPlayerWidget::Play() {
    Apply(machine_.Play());
    if (machine_.state() == psTransitioning && !pipeline_->ok())
        Apply(machine_.Fail(tr("The media framework is not available.").toStdString()));
}

void TPlayerWidget::Pause() {
    Apply(machine_.Pause());
}

void TPlayerWidget::Stop() {
    Apply(machine_.Stop());
}

double TPlayerWidget::CurrentPosition() const {
    const int state = machine_.state();
    if (machine_.failed() || (state != psPlaying && state != psPaused) || !machine_.loaded())
        return 0.0;
    // Until a seek lands the pipeline still reports where it was.
    if (seeking_)
        return lastPosition_;
    int64_t ns = 0;
    if (pipeline_->QueryPosition(&ns))
        lastPosition_ = double(ns) / GST_SECOND;
    // Mid-seek the pipeline has no answer; the last one stands.
    return lastPosition_;
}

void TPlayerWidget::SetCurrentPosition(double seconds) {
    if (machine_.failed() || url_.isEmpty())
        return;
    if (!(seconds > 0.0)) // also NaN
        seconds = 0.0;
    seconds = qMin(seconds, 1e9);
    if (machine_.state() == psStopped)
        return;
    if (!machine_.loaded()) {
        pendingSeek_ = seconds;
        return;
    }
    lastPosition_ = seconds;
    seeking_ = true;
    const int64_t target = int64_t(seconds * GST_SECOND);
    const uint32_t seqnum = TPlayerPipeline::NewSeekNumber();
    seekSeqnum_ = seqnum;
    worker_->Post([p = pipeline_, target, seqnum] { p->Seek(target, seqnum); });
    Refresh();
}

double TPlayerWidget::Duration() const {
    return durationMs_ / 1000.0;
}

int TPlayerWidget::Volume() const {
    return volume_;
}

void TPlayerWidget::SetVolume(int volume) {
    volume_ = qBound(0, volume, 100);
    const double level = volume_ / 100.0;
    worker_->Post([p = pipeline_, level] { p->SetVolume(level); });
    Refresh();
}

bool TPlayerWidget::Mute() const {
    return muted_;
}

void TPlayerWidget::SetMute(bool mute) {
    muted_ = mute;
    worker_->Post([p = pipeline_, mute] { p->SetMute(mute); });
    Refresh();
}

bool TPlayerWidget::FullScreen() const {
    return fullScreen_ && root_ && fullScreen_->IsOn();
}

void TPlayerWidget::SetFullScreen(bool on) {
    if (fullScreen_ && root_)
        fullScreen_->Set(on);
}

QWidget* TPlayerWidget::Widget() {
    return root_.data();
}
