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
    TVideoSurface(bool native, QWidget* parent) : QWidget(parent), m_native(native) {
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
        return m_native ? nullptr : QWidget::paintEngine();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_native) {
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
    bool m_native;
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
    m_pipeline = std::make_shared<TPlayerPipeline>(x);
    m_worker = std::make_unique<TPlayerWorker>();
    if (m_pipeline->busFd() >= 0) {
        m_busNotifier = new QSocketNotifier(m_pipeline->busFd(), QSocketNotifier::Read, this);
        connect(m_busNotifier, &QSocketNotifier::activated, this, &TPlayerWidget::OnBusReadable);
    }
    m_startWatch = new QTimer(this);
    m_startWatch->setSingleShot(true);
    m_startWatch->setInterval(kStartLimitMs);
    connect(m_startWatch, &QTimer::timeout, this, &TPlayerWidget::StartTimedOut);
    BuildWidget();
    SetVolume(m_volume);
}

void TPlayerWidget::SetStartLimitMs(int ms) {
    m_startWatch->setInterval(ms);
}

// A media that cannot be played may stall where its failure is not passed
// on: an MP4 file cut short, whose demuxer gives up while the decoding bin
// is still setting it up, leaves the pipeline loading for good. Rather than
// a show stuck in Transitioning, the start fails as any other does.
void TPlayerWidget::StartTimedOut() {
    if (m_machine.loaded() || m_machine.failed() || m_machine.state() == psStopped)
        return;
    qCWarning(lcPlayer, "%s did not start within %d ms; giving it up", qPrintable(MediaName(m_url)),
             m_startWatch->interval());
    Apply(m_machine.Fail(tr("The media did not start in time.").toStdString()));
}

TPlayerWidget::~TPlayerWidget() {
    if (m_video) {
        m_video->onGone = nullptr;
        m_video->onExpose = nullptr;
        m_video->onWinIdChange = nullptr;
    }
    delete m_busNotifier;
    m_busNotifier = nullptr;
    // The pipeline goes down on the worker, whatever it takes: the last
    // reference travels with the last step so it is released there.
    m_worker->Post([pipeline = std::move(m_pipeline)]() mutable { pipeline.reset(); });
    m_worker.reset();
    delete m_root.data();
}

void TPlayerWidget::BuildWidget() {
    m_root = new QWidget;
    m_root->setObjectName(QStringLiteral("PlayerWidget"));
    m_root->setAttribute(Qt::WA_StyledBackground);
    m_root->setStyleSheet(QString::fromLatin1(kStyleSheet));
    m_root->setWindowTitle(tr("Player"));

    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("vidPlayer"));
    area->setAttribute(Qt::WA_StyledBackground);
    area->setStyleSheet(QStringLiteral("#vidPlayer { background: black; }"));
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    area->setAccessibleName(tr("Video"));
    m_videoStack = new QStackedLayout(area);
    m_videoStack->setContentsMargins(0, 0, 0, 0);

    const bool native = m_pipeline->drawsPicture();
    m_video = new TVideoSurface(native, area);
    m_video->setObjectName(QStringLiteral("surfVideo"));
    m_message = new QLabel(area);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #d7dbe0; background: black; padding: 12px;"));
    QFont big = m_message->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    m_message->setFont(big);
    m_videoStack->addWidget(m_video);
    m_videoStack->addWidget(m_message);
    m_videoStack->setCurrentWidget(m_message);

    if (native) {
        m_video->onExpose = [this] {
            SyncPictureSize();
            if (m_machine.loaded())
                m_worker->Post([p = m_pipeline] { p->Expose(); });
        };
        m_video->onWinIdChange = [this] { SyncWindowHandle(); };
        m_video->onGone = [this] {
            // A later media plays without a picture rather than in a window
            // the sink would open by itself.
            m_windowHandle = 0;
            m_worker->Post([p = m_pipeline] { p->SetWindow(0); });
        };
    }

    m_bar = new TTransportBar(this, m_root);

    auto* column = new QVBoxLayout(m_root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(area, 1);
    column->addWidget(m_bar);

    m_fullScreen = new TFullScreen(m_root, area, m_bar, this);
    connect(m_fullScreen, &TFullScreen::Switched, this, [this] {
        // Qt may give the surface a new window as it moves between windows.
        SyncWindowHandle();
        SyncPictureSize();
        // The picture is drawn again at once, not when the next frame comes
        // (a paused media has none coming).
        if (m_machine.loaded())
            m_worker->Post([p = m_pipeline] { p->Expose(); });
        Refresh();
    });
}

// The picture follows the window; the scaler keeps its proportions with
// black borders.
void TPlayerWidget::SyncPictureSize() {
    if (!m_video || !m_pipeline->drawsPicture())
        return;
    const qreal ratio = m_video->devicePixelRatioF();
    m_pipeline->SetPictureSize(qMax(1, qRound(m_video->width() * ratio)),
                               qMax(1, qRound(m_video->height() * ratio)));
}

// The sink draws into the surface's X window; when Qt gives the surface a
// new one, the sink follows.
void TPlayerWidget::SyncWindowHandle() {
    if (!m_video || !m_pipeline->drawsPicture())
        return;
    const quintptr handle = m_video->winId();
    if (handle == m_windowHandle)
        return;
    m_windowHandle = handle;
    m_worker->Post([p = m_pipeline, handle] { p->SetWindow(handle); });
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
            m_seeking = false;
            m_pendingSeek = -1.0;
            m_lastPosition = 0.0;
            m_durationMs = 0;
            const std::string uri = MediaUrl(m_url).toEncoded().toStdString();
            m_worker->Post([p = m_pipeline, uri, generation] { p->Load(uri, generation); });
            m_startWatch->start();
            ShowMessage(QString());
            break;
        }
        case Step::Resume:
            m_worker->Post([p = m_pipeline] { p->Resume(); });
            break;
        case Step::Pause:
            m_worker->Post([p = m_pipeline] { p->Pause(); });
            break;
        case Step::Rest:
            m_startWatch->stop();
            m_seeking = false;
            m_pendingSeek = -1.0;
            m_worker->Post([p = m_pipeline, generation] { p->Rest(generation); });
            break;
        case Step::Clear:
            m_startWatch->stop();
            m_seeking = false;
            m_worker->Post([p = m_pipeline, generation] { p->Clear(generation); });
            break;
        }
    }
    if (out.failed) {
        QString text = tr("Cannot play %1").arg(MediaName(m_url));
        if (!out.failure.empty())
            text += QLatin1Char('\n') + QString::fromStdString(out.failure);
        qCWarning(lcPlayer, "%s", qPrintable(QString(text).replace(QLatin1Char('\n'), ": ")));
        ShowMessage(text);
    }
    if (out.loaded)
        OnLoaded();
    if (out.seekLanded)
        m_seeking = false;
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
    while (m_pipeline) {
        GstMessage* message = m_pipeline->PopMessage();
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
        Apply(m_machine.Marker(generation));
        return;
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED: {
        if (!m_pipeline->IsFromPlaybin(message))
            return;
        GstState oldState, newState, pending;
        gst_message_parse_state_changed(message, &oldState, &newState, &pending);
        if (newState == GST_STATE_PAUSED)
            Apply(m_machine.Pipeline(Report::ReachedPaused));
        else if (newState == GST_STATE_PLAYING)
            Apply(m_machine.Pipeline(Report::ReachedPlaying));
        return;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        Apply(m_machine.Pipeline(Report::DurationChanged));
        return;
    case GST_MESSAGE_ASYNC_DONE:
        // The media has prerolled, or a seek has landed; while a seek is in
        // flight, only its own counts.
        if (m_seeking && TPlayerPipeline::SeqnumOf(message) != m_seekSeqnum)
            return;
        Apply(m_machine.Pipeline(Report::AsyncDone));
        return;
    case GST_MESSAGE_EOS:
        Apply(m_machine.Pipeline(Report::EndOfStream));
        return;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const std::string reason = error ? error->message : "";
        if (error)
            g_error_free(error);
        g_free(debug);
        Apply(m_machine.Pipeline(Report::Error, reason));
        return;
    }
    default:
        return;
    }
}

void TPlayerWidget::OnLoaded() {
    m_startWatch->stop();
    SyncPictureSize();
    if (m_pipeline->drawsPicture())
        m_worker->Post([p = m_pipeline] { p->Expose(); });
    UpdateDuration();
    if (m_pendingSeek >= 0.0) {
        const double seconds = m_pendingSeek;
        m_pendingSeek = -1.0;
        SetCurrentPosition(seconds);
    }
}

void TPlayerWidget::ShowMessage(const QString& text) {
    m_messageText = text;
    // A long path has no blanks to wrap at: each folder may start a line.
    if (m_message)
        m_message->setText(QString(text).replace(QLatin1Char('/'), QStringLiteral("/\u200B")));
    ApplyVideoArea();
}

QString TPlayerWidget::Message() const {
    return m_messageText;
}

// The picture while there is media to show, otherwise black or the message.
void TPlayerWidget::ApplyVideoArea() {
    if (!m_root || !m_video)
        return;
    const int state = m_machine.state();
    const bool picture =
        !m_machine.failed() && (state == psPlaying || state == psPaused || state == psTransitioning);
    m_videoStack->setCurrentWidget(picture ? static_cast<QWidget*>(m_video.data()) : m_message);
    // A surface shown again may have been laid out while hidden; the sink
    // learns its size now.
    if (picture)
        SyncPictureSize();
}

// The bar lives and dies with the view, which a host may delete first.
void TPlayerWidget::Refresh() {
    if (m_bar)
        m_bar->Refresh();
}

void TPlayerWidget::UpdateDuration() {
    int64_t ns = 0;
    if (m_machine.loaded() && m_pipeline->QueryDuration(&ns))
        m_durationMs = ns / GST_MSECOND;
    else if (!m_machine.loaded())
        m_durationMs = 0;
    Refresh();
}

QString TPlayerWidget::URL() const {
    return m_url;
}

void TPlayerWidget::SetURL(const QString& url) {
    if (url == m_url)
        return;
    m_url = url;
    if (url.isEmpty()) {
        ShowMessage(QString());
        Apply(m_machine.SetMedia(false));
        Refresh();
        return;
    }
    // A new media starts by itself, as the show list expects.
    Apply(m_machine.SetMedia(true));
    if (!m_pipeline->ok())
        Apply(m_machine.Fail(tr("The media framework is not available.").toStdString()));
}

int TPlayerWidget::PlayState() const {
    return m_machine.state();
}

void TPlayerWidget::Play() {
    Apply(m_machine.Play());
    if (m_machine.state() == psTransitioning && !m_pipeline->ok())
        Apply(m_machine.Fail(tr("The media framework is not available.").toStdString()));
}

void TPlayerWidget::Pause() {
    Apply(m_machine.Pause());
}

void TPlayerWidget::Stop() {
    Apply(m_machine.Stop());
}

double TPlayerWidget::CurrentPosition() const {
    const int state = m_machine.state();
    if (m_machine.failed() || (state != psPlaying && state != psPaused) || !m_machine.loaded())
        return 0.0;
    // Until a seek lands the pipeline still reports where it was.
    if (m_seeking)
        return m_lastPosition;
    int64_t ns = 0;
    if (m_pipeline->QueryPosition(&ns))
        m_lastPosition = double(ns) / GST_SECOND;
    // Mid-seek the pipeline has no answer; the last one stands.
    return m_lastPosition;
}

void TPlayerWidget::SetCurrentPosition(double seconds) {
    if (m_machine.failed() || m_url.isEmpty())
        return;
    if (!(seconds > 0.0)) // also NaN
        seconds = 0.0;
    seconds = qMin(seconds, 1e9);
    if (m_machine.state() == psStopped)
        return;
    if (!m_machine.loaded()) {
        m_pendingSeek = seconds;
        return;
    }
    m_lastPosition = seconds;
    m_seeking = true;
    const int64_t target = int64_t(seconds * GST_SECOND);
    const uint32_t seqnum = TPlayerPipeline::NewSeekNumber();
    m_seekSeqnum = seqnum;
    m_worker->Post([p = m_pipeline, target, seqnum] { p->Seek(target, seqnum); });
    Refresh();
}

double TPlayerWidget::Duration() const {
    return m_durationMs / 1000.0;
}

int TPlayerWidget::Volume() const {
    return m_volume;
}

void TPlayerWidget::SetVolume(int volume) {
    m_volume = qBound(0, volume, 100);
    const double level = m_volume / 100.0;
    m_worker->Post([p = m_pipeline, level] { p->SetVolume(level); });
    Refresh();
}

bool TPlayerWidget::Mute() const {
    return m_muted;
}

void TPlayerWidget::SetMute(bool mute) {
    m_muted = mute;
    m_worker->Post([p = m_pipeline, mute] { p->SetMute(mute); });
    Refresh();
}

bool TPlayerWidget::FullScreen() const {
    return m_fullScreen && m_root && m_fullScreen->IsOn();
}

void TPlayerWidget::SetFullScreen(bool on) {
    if (m_fullScreen && m_root)
        m_fullScreen->Set(on);
}

QWidget* TPlayerWidget::Widget() {
    return m_root.data();
}
