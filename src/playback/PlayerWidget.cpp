#include "playback/PlayerWidget.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSlider>
#include <QSocketNotifier>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <gst/audio/streamvolume.h>
#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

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

// A show's media is normally a file path; anything with a scheme and "//" is
// taken as an address as it stands. Nothing here touches the file system: a
// hung network share must not hold the GUI thread.
QUrl MediaUrl(const QString& text) {
    const QUrl url(text);
    if (text.contains(QLatin1String("://")) && url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}

QString MediaName(const QString& text) {
    if (text.contains(QLatin1String("://")))
        return text;
    const QString name = QFileInfo(text).fileName();
    return name.isEmpty() ? text : name;
}

QString FormatTime(qint64 ms) {
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

enum class Glyph { Play, Pause, Stop, Speaker, SpeakerMuted, FullScreen };

// The transport bar draws its own light glyphs: the style's media icons are
// dark and vanish on the control-room background.
QIcon MakeIcon(Glyph glyph) {
    const int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0xe6, 0xe6, 0xe6);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (glyph) {
    case Glyph::Play: {
        QPainterPath path;
        path.moveTo(10, 7);
        path.lineTo(25, 16);
        path.lineTo(10, 25);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::Pause:
        p.drawRect(9, 7, 5, 18);
        p.drawRect(18, 7, 5, 18);
        break;
    case Glyph::Stop:
        p.drawRect(9, 9, 14, 14);
        break;
    case Glyph::Speaker:
    case Glyph::SpeakerMuted: {
        QPainterPath path;
        path.moveTo(5, 12);
        path.lineTo(10, 12);
        path.lineTo(16, 6);
        path.lineTo(16, 26);
        path.lineTo(10, 20);
        path.lineTo(5, 20);
        path.closeSubpath();
        p.drawPath(path);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        if (glyph == Glyph::Speaker) {
            p.drawArc(QRectF(14, 10, 8, 12), -60 * 16, 120 * 16);
            p.drawArc(QRectF(14, 6, 14, 20), -60 * 16, 120 * 16);
        } else {
            p.drawLine(20, 12, 27, 20);
            p.drawLine(27, 12, 20, 20);
        }
        break;
    }
    case Glyph::FullScreen:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::SquareCap));
        p.drawPolyline(QPolygonF({{6, 12}, {6, 6}, {12, 6}}));
        p.drawPolyline(QPolygonF({{20, 6}, {26, 6}, {26, 12}}));
        p.drawPolyline(QPolygonF({{26, 20}, {26, 26}, {20, 26}}));
        p.drawPolyline(QPolygonF({{12, 26}, {6, 26}, {6, 20}}));
        break;
    }
    return QIcon(pixmap);
}

const char* const kStyleSheet = R"(
#PlayerWidget { background: #101214; }
#panTransport { background: #1a1d21; border-top: 1px solid #2b3036; }
#lblTime { color: #d7dbe0; padding: 0 6px; }
QToolButton { background: #262a30; border: 1px solid #343a42; border-radius: 4px; padding: 3px; }
QToolButton:hover { background: #323841; }
QToolButton:pressed, QToolButton:checked { background: #1f5fa8; border-color: #2f7fd8; }
QToolButton:disabled { background: #1c1f23; border-color: #24282d; }
QSlider::groove:horizontal { height: 4px; background: #3a4048; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #2f7fd8; border-radius: 2px; }
QSlider::handle:horizontal { background: #e6e6e6; width: 12px; margin: -5px 0; border-radius: 6px; }
QSlider::handle:horizontal:disabled { background: #5a6068; }
)";

constexpr int kTickMs = 250;
const char* const kGenerationMarker = "cuelark-generation";

bool InitGStreamer() {
    static const bool ok = [] {
        GError* error = nullptr;
        const bool done = gst_init_check(nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
        return done;
    }();
    return ok;
}

// The X sink draws into a window of ours; anywhere else (offscreen, another
// platform) the picture is decoded and dropped in time, so the media still
// plays at its own pace.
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

// What the GUI thread and the worker share. The GUI thread only queries it
// (position, duration) and sets the caps of the scaler, which never wait on
// the pipeline; everything that may wait is a worker step.
struct TPlayerWidget::Pipeline {
    GstElement* playbin = nullptr;
    GstElement* xsink = nullptr;     // the X sink when there is one
    GstElement* scaleCaps = nullptr; // the picture's size in the window
    GstBus* bus = nullptr;
    // The window the X sink draws into; read by the sink's own threads when
    // it asks for a window.
    std::atomic<guintptr> windowHandle{0};
    // The current media has failed; set from GStreamer's threads the moment
    // the error is posted. Pause and play then leave the pipeline alone: a
    // state change up from a failed load would open the media again, and an
    // unreadable media may block that for good.
    std::atomic<bool> failed{false};
    bool droppedPicture = false;

    Pipeline() {
        if (!InitGStreamer())
            return;
        playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin)
            return;
        gst_object_ref_sink(playbin);
        // Old messages stay on the bus across Null; the generation markers
        // tell which belong to what.
        g_object_set(playbin, "auto-flush-bus", FALSE, nullptr);
        if (UseXSink()) {
            GstElement* bin = gst_bin_new("videoout");
            scaleCaps = gst_element_factory_make("capsfilter", "scalecaps");
            xsink = gst_element_factory_make("ximagesink", "xsink");
            if (bin && scaleCaps && xsink) {
                // The widget does the expose handling; the sink must not start
                // its own event thread, which polls the display 20 times a second.
                g_object_set(xsink, "handle-events", FALSE, "handle-expose", FALSE, nullptr);
                // Ours as well as the bin's: the GUI thread and the worker
                // may still name them after the bin has been replaced.
                gst_object_ref(scaleCaps);
                gst_object_ref(xsink);
                gst_bin_add_many(GST_BIN(bin), scaleCaps, xsink, nullptr);
                gst_element_link(scaleCaps, xsink);
                GstPad* pad = gst_element_get_static_pad(scaleCaps, "sink");
                gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
                gst_object_unref(pad);
                g_object_set(playbin, "video-sink", bin, nullptr);
            } else {
                for (GstElement* e : {bin, scaleCaps, xsink})
                    if (e)
                        gst_object_unref(e);
                xsink = scaleCaps = nullptr;
                DropPicture();
            }
        } else {
            DropPicture();
        }
        bus = gst_element_get_bus(playbin);
        gst_bus_set_sync_handler(bus, &Pipeline::SyncHandler, this, nullptr);
    }

    ~Pipeline() {
        if (!playbin)
            return;
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(playbin);
        if (xsink)
            gst_object_unref(xsink);
        if (scaleCaps)
            gst_object_unref(scaleCaps);
    }

    void DropPicture() {
        if (GstElement* sink = gst_element_factory_make("fakesink", nullptr)) {
            g_object_set(sink, "sync", TRUE, nullptr);
            g_object_set(playbin, "video-sink", sink, nullptr);
        }
        droppedPicture = true;
    }

    // Runs on GStreamer's threads: the sink asks for its window while it
    // negotiates and must have it before it draws.
    static GstBusSyncReply SyncHandler(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<Pipeline*>(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            self->failed = true;
        if (!gst_is_video_overlay_prepare_window_handle_message(message))
            return GST_BUS_PASS;
        if (const guintptr handle = self->windowHandle.load())
            gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)),
                                                handle);
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    // Pause and play of the media loaded.
    void Resume(GstState state) {
        if (!failed)
            SetState(state);
    }

    void Mark(int generation) {
        gst_bus_post(
            bus, gst_message_new_application(GST_OBJECT(playbin),
                                             gst_structure_new(kGenerationMarker, "number",
                                                               G_TYPE_INT, generation, nullptr)));
    }

    // A state change that fails at once may leave no message behind; the GUI
    // thread must hear of it all the same.
    void SetState(GstState state) {
        if (gst_element_set_state(playbin, state) == GST_STATE_CHANGE_FAILURE) {
            GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE,
                                                "The media could not be started.");
            gst_bus_post(bus, gst_message_new_error(GST_OBJECT(playbin), error, nullptr));
            g_error_free(error);
        }
    }
};

struct TPlayerWidget::WorkQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> steps;
    bool finish = false;

    static void Run(const std::shared_ptr<WorkQueue>& queue) {
        for (;;) {
            std::function<void()> step;
            {
                std::unique_lock lock(queue->mutex);
                queue->wake.wait(lock, [&] { return queue->finish || !queue->steps.empty(); });
                if (queue->steps.empty())
                    return;
                step = std::move(queue->steps.front());
                queue->steps.pop_front();
            }
            step();
        }
    }
};

TPlayerWidget::TPlayerWidget(QObject* parent) : IPlayer(parent) {
    if (UseXSink()) {
        // The video window is native; its neighbours need not be.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    }
    m_pipeline = std::make_shared<Pipeline>();
    m_queue = std::make_shared<WorkQueue>();
    // The worker ends by itself once the player is gone and its last steps
    // (taking the pipeline down) are done; nobody waits for it.
    std::thread(&WorkQueue::Run, m_queue).detach();

    m_tick = new QTimer(this);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &TPlayerWidget::UpdateTime);

    if (m_pipeline->bus) {
        GPollFD fd{};
        gst_bus_get_pollfd(m_pipeline->bus, &fd);
        m_busNotifier = new QSocketNotifier(fd.fd, QSocketNotifier::Read, this);
        connect(m_busNotifier, &QSocketNotifier::activated, this, &TPlayerWidget::OnBusReadable);
    }
    BuildWidget();
    SetVolume(m_volume);
    qApp->installEventFilter(this);
    UpdateTransport();
}

TPlayerWidget::~TPlayerWidget() {
    qApp->removeEventFilter(this);
    if (m_video) {
        m_video->onGone = nullptr;
        m_video->onExpose = nullptr;
        m_video->onWinIdChange = nullptr;
    }
    delete m_busNotifier;
    m_busNotifier = nullptr;
    // The pipeline goes down on the worker, whatever it takes; the last
    // reference travels with the last step so it is released there.
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->steps.emplace_back(
            [pipeline = std::move(m_pipeline)]() mutable { pipeline.reset(); });
        m_queue->finish = true;
    }
    m_queue->wake.notify_one();
    delete m_root.data();
}

void TPlayerWidget::Post(std::function<void(Pipeline&)> task) {
    if (!m_pipeline || !m_pipeline->playbin)
        return;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->steps.emplace_back(
            [pipeline = m_pipeline, task = std::move(task)] { task(*pipeline); });
    }
    m_queue->wake.notify_one();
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

    const bool native = m_pipeline->xsink != nullptr;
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
            // The picture follows the window; the scaler keeps its proportions
            // with black borders.
            if (!m_video || !m_pipeline)
                return;
            const qreal ratio = m_video->devicePixelRatioF();
            const int w = qMax(1, qRound(m_video->width() * ratio));
            const int h = qMax(1, qRound(m_video->height() * ratio));
            GstCaps* caps =
                gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, w, "height", G_TYPE_INT, h,
                                    "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
            GstCaps* old = nullptr;
            g_object_get(m_pipeline->scaleCaps, "caps", &old, nullptr);
            if (!old || !gst_caps_is_equal(old, caps))
                g_object_set(m_pipeline->scaleCaps, "caps", caps, nullptr);
            if (old)
                gst_caps_unref(old);
            gst_caps_unref(caps);
            if (m_loaded)
                Post([](Pipeline& p) { gst_video_overlay_expose(GST_VIDEO_OVERLAY(p.xsink)); });
        };
        m_video->onWinIdChange = [this] { SyncWindowHandle(); };
        m_video->onGone = [this] {
            // A later media plays without a picture rather than in a window
            // the sink would open by itself.
            m_windowHandle = 0;
            Post([](Pipeline& p) { p.windowHandle = 0; });
        };
    }

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("panTransport"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);

    auto makeButton = [bar](const char* name, Glyph glyph, const QString& tip) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QLatin1String(name));
        button->setIcon(MakeIcon(glyph));
        button->setIconSize(QSize(18, 18));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_play = makeButton("bitbtnPlay", Glyph::Play, tr("Play"));
    m_pause = makeButton("bitbtnPause", Glyph::Pause, tr("Pause"));
    m_stop = makeButton("bitbtnStop", Glyph::Stop, tr("Stop"));
    m_mute = makeButton("bitbtnMute", Glyph::Speaker, tr("Mute"));
    m_mute->setCheckable(true);
    m_fullScreen = makeButton("bitbtnFullScreen", Glyph::FullScreen, tr("Full screen"));
    m_fullScreen->setCheckable(true);

    m_seek = new QSlider(Qt::Horizontal, bar);
    m_seek->setObjectName(QStringLiteral("trkSeek"));
    m_seek->setRange(0, 0);
    m_seek->setSingleStep(1000);
    m_seek->setPageStep(10000);
    m_seek->setToolTip(tr("Position"));
    m_seek->setAccessibleName(tr("Position"));

    m_time = new QLabel(FormatTime(0) + QStringLiteral(" / ") + FormatTime(0), bar);
    m_time->setObjectName(QStringLiteral("lblTime"));
    m_time->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    m_volumeSlider = new QSlider(Qt::Horizontal, bar);
    m_volumeSlider->setObjectName(QStringLiteral("trkVolume"));
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setValue(m_volume);
    m_volumeSlider->setFixedWidth(90);
    m_volumeSlider->setToolTip(tr("Volume"));
    m_volumeSlider->setAccessibleName(tr("Volume"));

    row->addWidget(m_play);
    row->addWidget(m_pause);
    row->addWidget(m_stop);
    row->addWidget(m_seek, 1);
    row->addWidget(m_time);
    row->addWidget(m_mute);
    row->addWidget(m_volumeSlider);
    row->addWidget(m_fullScreen);

    auto* column = new QVBoxLayout(m_root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(area, 1);
    column->addWidget(bar);

    connect(m_play, &QToolButton::clicked, this, &TPlayerWidget::Play);
    connect(m_pause, &QToolButton::clicked, this, &TPlayerWidget::Pause);
    connect(m_stop, &QToolButton::clicked, this, &TPlayerWidget::Stop);
    connect(m_mute, &QToolButton::toggled, this, &TPlayerWidget::SetMute);
    connect(m_fullScreen, &QToolButton::clicked, this, [this] { SetFullScreen(!FullScreen()); });
    connect(m_volumeSlider, &QSlider::valueChanged, this, &TPlayerWidget::SetVolume);
    // While the knob is dragged only the time follows it; the media seeks on release.
    connect(m_seek, &QSlider::sliderMoved, this, [this](int ms) {
        m_time->setText(FormatTime(ms) + " / " + FormatTime(m_seek->maximum()));
    });
    connect(m_seek, &QSlider::sliderReleased, this,
            [this] { SetCurrentPosition(m_seek->value() / 1000.0); });
    connect(m_seek, &QSlider::valueChanged, this, [this](int ms) {
        if (!m_updatingSeek && !m_seek->isSliderDown())
            SetCurrentPosition(ms / 1000.0);
    });
}

// The sink draws into the surface's X window. Qt may give the surface a new
// window (it moved between windows for full screen); the sink follows.
void TPlayerWidget::SyncWindowHandle() {
    if (!m_video || !m_pipeline || !m_pipeline->xsink)
        return;
    const quintptr handle = m_video->winId();
    if (handle == m_windowHandle)
        return;
    m_windowHandle = handle;
    Post([handle](Pipeline& p) {
        p.windowHandle = handle;
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(p.xsink), handle);
    });
}

// Loads the current URL from the start and plays it.
void TPlayerWidget::Load() {
    SyncWindowHandle();
    m_failed = false;
    m_loaded = false;
    m_seeking = false;
    m_pendingSeek = -1.0;
    m_lastPosition = 0.0;
    m_durationMs = 0;
    const int generation = ++m_generation;
    const QByteArray uri = MediaUrl(m_url).toEncoded();
    Post([generation, uri](Pipeline& p) {
        gst_element_set_state(p.playbin, GST_STATE_NULL);
        p.failed = false;
        p.Mark(generation);
        if (p.xsink && !p.windowHandle && !p.droppedPicture)
            p.DropPicture();
        g_object_set(p.playbin, "uri", uri.constData(), nullptr);
        p.SetState(GST_STATE_PLAYING);
    });
    ShowMessage(QString());
    SetState(psTransitioning);
    UpdateDuration();
    if (!m_pipeline->playbin)
        OnError(tr("The media framework is not available."));
}

void TPlayerWidget::OnBusReadable() {
    if (!m_pipeline)
        return;
    // Everything waiting, in order; the notifier fires again for later ones.
    while (GstMessage* message = gst_bus_pop(m_pipeline->bus)) {
        OnMessage(message);
        gst_message_unref(message);
        if (!m_pipeline)
            return;
    }
}

void TPlayerWidget::OnMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_APPLICATION: {
        const GstStructure* s = gst_message_get_structure(message);
        int number = 0;
        if (s && gst_structure_has_name(s, kGenerationMarker) &&
            gst_structure_get_int(s, "number", &number))
            m_busGeneration = number;
        return;
    }
    default:
        break;
    }
    // What the pipeline says about media the program has since stopped or
    // replaced is of no interest.
    if (m_busGeneration != m_generation)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED: {
        if (GST_MESSAGE_SRC(message) != GST_OBJECT(m_pipeline->playbin))
            return;
        GstState oldState, newState, pending;
        gst_message_parse_state_changed(message, &oldState, &newState, &pending);
        if (newState == GST_STATE_PAUSED || newState == GST_STATE_PLAYING)
            OnLoaded();
        if (newState == GST_STATE_PLAYING && m_state == psTransitioning)
            SetState(psPlaying);
        return;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        UpdateDuration();
        return;
    case GST_MESSAGE_ASYNC_DONE:
        // A seek has landed (or the media has prerolled).
        m_seeking = false;
        UpdateTime();
        return;
    case GST_MESSAGE_EOS:
        OnEnded();
        return;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString reason = error ? QString::fromUtf8(error->message) : QString();
        if (error)
            g_error_free(error);
        g_free(debug);
        OnError(reason);
        return;
    }
    default:
        return;
    }
}

void TPlayerWidget::OnLoaded() {
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_video && m_video->onExpose)
        m_video->onExpose();
    UpdateDuration();
    if (m_pendingSeek >= 0.0) {
        const double seconds = m_pendingSeek;
        m_pendingSeek = -1.0;
        SetCurrentPosition(seconds);
    }
    UpdateTime();
}

void TPlayerWidget::OnEnded() {
    if (m_state != psPlaying && m_state != psTransitioning)
        return;
    m_loaded = false;
    m_seeking = false;
    const int generation = ++m_generation;
    // Leaving Playing at the end lets the pipeline's threads rest.
    Post([generation](Pipeline& p) {
        gst_element_set_state(p.playbin, GST_STATE_READY);
        p.Mark(generation);
    });
    SetState(psMediaEnded);
    SetState(psStopped);
}

void TPlayerWidget::OnError(const QString& reason) {
    if (m_failed)
        return;
    m_failed = true;
    m_loaded = false;
    m_seeking = false;
    const int generation = ++m_generation;
    Post([generation](Pipeline& p) {
        gst_element_set_state(p.playbin, GST_STATE_NULL);
        p.Mark(generation);
    });
    QString text = tr("Cannot play %1").arg(MediaName(m_url));
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    ShowMessage(text);
    SetState(psStopped);
}

void TPlayerWidget::SetState(int state) {
    if (state == m_state)
        return;
    m_state = state;
    if (state == psPlaying)
        m_tick->start();
    else
        m_tick->stop();
    ApplyVideoArea();
    UpdateTransport();
    UpdateTime();
    // Listeners react to a change by calling back into the player (sending
    // lists, switching to full screen); they must never run inside it.
    QMetaObject::invokeMethod(
        this, [this, state] { emit PlayStateChange(state); }, Qt::QueuedConnection);
}

void TPlayerWidget::ShowMessage(const QString& text) {
    m_messageText = text;
    if (m_message)
        m_message->setText(text);
    ApplyVideoArea();
}

QString TPlayerWidget::Message() const {
    return m_messageText;
}

// The picture while there is media to show, otherwise black or the message.
void TPlayerWidget::ApplyVideoArea() {
    if (!m_root || !m_video)
        return;
    const bool picture =
        !m_failed && (m_state == psPlaying || m_state == psPaused || m_state == psTransitioning);
    m_videoStack->setCurrentWidget(picture ? static_cast<QWidget*>(m_video.data()) : m_message);
    // A surface shown again may have been laid out while hidden; the sink
    // learns its size now.
    if (picture && m_video->onExpose)
        m_video->onExpose();
}

// The transport bar lives and dies with the view, which a host may delete first.
void TPlayerWidget::UpdateTransport() {
    if (!m_root)
        return;
    const bool hasMedia = !m_url.isEmpty();
    m_play->setEnabled(hasMedia && m_state != psPlaying);
    m_pause->setEnabled(m_state == psPlaying || m_state == psTransitioning);
    m_stop->setEnabled(m_state != psStopped);
    m_seek->setEnabled(hasMedia && !m_failed);
}

void TPlayerWidget::UpdateTime() {
    if (!m_root)
        return;
    const qint64 positionMs = qint64(CurrentPosition() * 1000.0);
    if (!m_seek->isSliderDown()) {
        m_updatingSeek = true;
        m_seek->setValue(int(qMin<qint64>(positionMs, m_seek->maximum())));
        m_updatingSeek = false;
    }
    m_time->setText(FormatTime(positionMs) + QStringLiteral(" / ") + FormatTime(m_durationMs));
}

void TPlayerWidget::UpdateDuration() {
    gint64 duration = 0;
    if (m_loaded && m_pipeline && m_pipeline->playbin &&
        gst_element_query_duration(m_pipeline->playbin, GST_FORMAT_TIME, &duration) && duration > 0)
        m_durationMs = duration / GST_MSECOND;
    else if (!m_loaded)
        m_durationMs = 0;
    if (!m_root)
        return;
    m_updatingSeek = true;
    m_seek->setRange(0, int(std::clamp<qint64>(m_durationMs, 0, std::numeric_limits<int>::max())));
    m_updatingSeek = false;
    UpdateTime();
}

QString TPlayerWidget::URL() const {
    return m_url;
}

void TPlayerWidget::SetURL(const QString& url) {
    if (url == m_url)
        return;
    m_url = url;
    if (url.isEmpty()) {
        m_failed = false;
        m_loaded = false;
        m_seeking = false;
        m_durationMs = 0;
        const int generation = ++m_generation;
        Post([generation](Pipeline& p) {
            gst_element_set_state(p.playbin, GST_STATE_NULL);
            p.Mark(generation);
        });
        ShowMessage(QString());
        SetState(psStopped);
        UpdateDuration();
    } else {
        // A new media starts by itself, as the show list expects.
        Load();
    }
    UpdateTransport();
}

int TPlayerWidget::PlayState() const {
    return m_state;
}

void TPlayerWidget::Play() {
    if (m_url.isEmpty())
        return;
    switch (m_state) {
    case psPlaying:
    case psTransitioning:
        return;
    case psPaused:
        Post([](Pipeline& p) { p.Resume(GST_STATE_PLAYING); });
        // Resuming loaded media plays at once; media still loading is still
        // Transitioning until the pipeline says it plays.
        SetState(m_loaded ? psPlaying : psTransitioning);
        return;
    default:
        // Stopped, ended or failed: from the start, and afresh (a file that
        // was missing may be there now).
        Load();
        return;
    }
}

void TPlayerWidget::Pause() {
    // Pausing a stopped player would load and show the media; it has nothing to pause.
    if (m_state != psPlaying && m_state != psTransitioning)
        return;
    Post([](Pipeline& p) { p.Resume(GST_STATE_PAUSED); });
    SetState(psPaused);
    UpdateTime();
}

void TPlayerWidget::Stop() {
    if (m_state == psStopped)
        return;
    m_loaded = false;
    m_seeking = false;
    m_pendingSeek = -1.0;
    const int generation = ++m_generation;
    Post([generation](Pipeline& p) {
        gst_element_set_state(p.playbin, GST_STATE_READY);
        p.Mark(generation);
    });
    SetState(psStopped);
}

double TPlayerWidget::CurrentPosition() const {
    if (m_failed || (m_state != psPlaying && m_state != psPaused) || !m_loaded)
        return 0.0;
    // Until a seek lands the pipeline still reports where it was.
    if (m_seeking)
        return m_lastPosition;
    gint64 position = 0;
    if (m_pipeline && m_pipeline->playbin &&
        gst_element_query_position(m_pipeline->playbin, GST_FORMAT_TIME, &position) &&
        position >= 0)
        m_lastPosition = double(position) / GST_SECOND;
    // Mid-seek the pipeline has no answer; the last one stands.
    return m_lastPosition;
}

void TPlayerWidget::SetCurrentPosition(double seconds) {
    if (m_failed || m_url.isEmpty())
        return;
    if (!(seconds > 0.0)) // also NaN
        seconds = 0.0;
    seconds = qMin(seconds, 1e9);
    if (m_state == psStopped)
        return;
    if (!m_loaded) {
        m_pendingSeek = seconds;
        return;
    }
    m_lastPosition = seconds;
    m_seeking = true;
    const gint64 target = gint64(seconds * GST_SECOND);
    Post([target](Pipeline& p) {
        gst_element_seek_simple(p.playbin, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target);
    });
    UpdateTime();
}

int TPlayerWidget::Volume() const {
    return m_volume;
}

void TPlayerWidget::SetVolume(int volume) {
    m_volume = qBound(0, volume, 100);
    const double level = m_volume / 100.0;
    Post([level](Pipeline& p) {
        gst_stream_volume_set_volume(GST_STREAM_VOLUME(p.playbin), GST_STREAM_VOLUME_FORMAT_CUBIC,
                                     level);
    });
    if (m_root && m_volumeSlider && m_volumeSlider->value() != m_volume) {
        const QSignalBlocker block(m_volumeSlider);
        m_volumeSlider->setValue(m_volume);
    }
}

bool TPlayerWidget::Mute() const {
    return m_muted;
}

void TPlayerWidget::SetMute(bool mute) {
    m_muted = mute;
    Post([mute](Pipeline& p) { g_object_set(p.playbin, "mute", gboolean(mute), nullptr); });
    if (!m_root)
        return;
    const QSignalBlocker block(m_mute);
    m_mute->setChecked(mute);
    m_mute->setIcon(MakeIcon(mute ? Glyph::SpeakerMuted : Glyph::Speaker));
}

bool TPlayerWidget::FullScreen() const {
    return m_root && m_root->isFullScreen();
}

void TPlayerWidget::SetFullScreen(bool on) {
    if (!m_root || on == FullScreen())
        return;
    m_switchingFullScreen = true;
    if (on) {
        // A player inside another window goes full screen as a window of its
        // own and returns to its place afterwards.
        m_fullScreenEmbedded = !m_root->isWindow();
        if (m_fullScreenEmbedded)
            m_root->setWindowFlag(Qt::Window, true);
        else
            m_normalWindowState = m_root->windowState();
        // Without a window manager the full-screen state is only a wish:
        // cover the screen explicitly as well.
        if (QScreen* screen = m_root->screen())
            m_root->setGeometry(screen->geometry());
        m_root->showFullScreen();
        m_root->raise();
        m_root->activateWindow();
    } else if (m_fullScreenEmbedded) {
        LeaveFullScreenWindow();
    } else {
        m_root->setWindowState(m_normalWindowState & ~Qt::WindowFullScreen);
        m_root->show();
    }
    m_switchingFullScreen = false;
    m_fullScreenSwitched.start();
    SyncWindowHandle();
    const QSignalBlocker block(m_fullScreen);
    m_fullScreen->setChecked(FullScreen());
}

void TPlayerWidget::LeaveFullScreenWindow() {
    m_fullScreenEmbedded = false;
    m_root->setWindowState(m_root->windowState() & ~Qt::WindowFullScreen);
    m_root->setWindowFlag(Qt::Window, false);
    m_root->show();
    if (QWidget* host = m_root->parentWidget()) {
        if (host->layout())
            host->layout()->activate();
    }
}

QWidget* TPlayerWidget::Widget() {
    return m_root.data();
}

bool TPlayerWidget::IsInPlayer(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && m_root && (widget == m_root || m_root->isAncestorOf(widget));
}

bool TPlayerWidget::IsOnVideo(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* area = m_video ? m_video->parentWidget() : nullptr;
    return widget && area && area->isVisible() && (widget == area || area->isAncestorOf(widget));
}

bool TPlayerWidget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && IsOnVideo(watched)) {
            // A show started by a double click in the list goes full screen
            // between its two clicks; the second then lands on the picture.
            const bool startedElsewhere =
                m_fullScreenSwitched.isValid() &&
                m_fullScreenSwitched.elapsed() < QApplication::doubleClickInterval();
            if (!startedElsewhere)
                SetFullScreen(!FullScreen());
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && FullScreen() &&
            IsInPlayer(watched)) {
            SetFullScreen(false);
            return true;
        }
        break;
    case QEvent::WindowStateChange:
        // Full screen ended by the window manager rather than by this player.
        if (watched == m_root && !m_switchingFullScreen) {
            if (m_fullScreenEmbedded && !m_root->isFullScreen())
                LeaveFullScreenWindow();
            const QSignalBlocker block(m_fullScreen);
            m_fullScreen->setChecked(FullScreen());
        }
        break;
    default:
        break;
    }
    return IPlayer::eventFilter(watched, event);
}
