#include "playback/PlayerPipeline.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <gst/audio/streamvolume.h>
#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <chrono>
#include <vector>

namespace {

const char* const kGenerationMarker = "cuelark-generation";

} // namespace

bool InitGStreamer() {
    static const bool ok = [] {
        GError* error = nullptr;
        const bool done = gst_init_check(nullptr, nullptr, &error);
        if (error) {
            qCWarning(lcPlayer, "GStreamer cannot start: %s", error->message);
            g_error_free(error);
        }
        return done;
    }();
    return ok;
}

TPlayerPipeline::TPlayerPipeline(bool xOutput) {
    if (!InitGStreamer())
        return;
    playbin_ = gst_element_factory_make("playbin", nullptr);
    if (!playbin_)
        return;
    gst_object_ref_sink(playbin_);
    // Old messages stay on the bus across Null; the generation markers tell
    // which belong to what.
    g_object_set(playbin_, "auto-flush-bus", FALSE, nullptr);
    if (xOutput) {
        GstElement* bin = gst_bin_new("videoout");
        scaleCaps_ = gst_element_factory_make("capsfilter", "scalecaps");
        xsink_ = gst_element_factory_make("ximagesink", "xsink");
        if (bin && scaleCaps_ && xsink_) {
            // The widget does the expose handling; the sink must not start
            // its own event thread, which polls the display 20 times a second.
            g_object_set(xsink_, "handle-events", FALSE, "handle-expose", FALSE, nullptr);
            // The X sink draws pictures as they come, at their own size; the
            // scaler in front of it (playbin's) makes them the window's size,
            // which this filter asks for. The window changes size at any
            // moment, above all while the stream is still being set up (the
            // show goes full screen as it starts). In the default mode the
            // new size replaces the old one at once, and a stream that is
            // negotiating the old size fails ("not-negotiated"); here the old
            // size stays acceptable until the new one is agreed.
            g_object_set(scaleCaps_, "caps-change-mode", 1 /* delayed */, nullptr);
            // Ours as well as the bin's: the GUI thread and the worker may
            // still name them after the bin has been replaced.
            gst_object_ref(scaleCaps_);
            gst_object_ref(xsink_);
            gst_bin_add_many(GST_BIN(bin), scaleCaps_, xsink_, nullptr);
            gst_element_link(scaleCaps_, xsink_);
            GstPad* pad = gst_element_get_static_pad(scaleCaps_, "sink");
            gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
            gst_object_unref(pad);
            g_object_set(playbin_, "video-sink", bin, nullptr);
        } else {
            for (GstElement* e : {bin, scaleCaps_, xsink_})
                if (e)
                    gst_object_unref(e);
            xsink_ = scaleCaps_ = nullptr;
            qCWarning(lcPlayer, "The X video sink is not available; pictures are not shown");
            DropPicture();
        }
    } else {
        DropPicture();
    }
    bus_ = gst_element_get_bus(playbin_);
    gst_bus_set_sync_handler(
        bus_, [](GstBus* bus, GstMessage* message, gpointer data) {
            return GstBusSyncReply(SyncHandler(bus, message, data));
        },
        this, nullptr);
}

TPlayerPipeline::~TPlayerPipeline() {
    if (!playbin_)
        return;
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
    // What is still on the bus holds references into the pipeline.
    gst_bus_set_flushing(bus_, TRUE);
    gst_object_unref(bus_);
    gst_object_unref(playbin_);
    if (xsink_)
        gst_object_unref(xsink_);
    if (scaleCaps_)
        gst_object_unref(scaleCaps_);
}

void TPlayerPipeline::DropPicture() {
    if (GstElement* sink = gst_element_factory_make("fakesink", nullptr)) {
        g_object_set(sink, "sync", TRUE, nullptr);
        g_object_set(playbin_, "video-sink", sink, nullptr);
    }
    droppedPicture_ = true;
}

int TPlayerPipeline::busFd() const {
    if (!bus_)
        return -1;
    GPollFD fd{};
    gst_bus_get_pollfd(bus_, &fd);
    return fd.fd;
}

GstMessage* TPlayerPipeline::PopMessage() {
    return bus_ ? gst_bus_pop(bus_) : nullptr;
}

bool TPlayerPipeline::IsMarker(GstMessage* message, int* n) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_APPLICATION)
        return false;
    const GstStructure* s = gst_message_get_structure(message);
    return s && gst_structure_has_name(s, kGenerationMarker) &&
           gst_structure_get_int(s, "number", n);
}

bool TPlayerPipeline::IsFromPlaybin(GstMessage* message) const {
    return GST_MESSAGE_SRC(message) == GST_OBJECT(playbin_);
}

bool TPlayerPipeline::QueryPosition(int64_t* ns) const {
    gint64 value = 0;
    if (!playbin_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &value) || value < 0)
        return false;
    *ns = value;
    return true;
}

bool TPlayerPipeline::QueryDuration(int64_t* ns) const {
    gint64 value = 0;
    if (!playbin_ || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &value) ||
        value <= 0)
        return false;
    *ns = value;
    return true;
}

void TPlayerPipeline::SetPictureSize(int width, int height) {
    if (!scaleCaps_)
        return;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height",
                                        G_TYPE_INT, height, "pixel-aspect-ratio",
                                        GST_TYPE_FRACTION, 1, 1, nullptr);
    GstCaps* old = nullptr;
    g_object_get(scaleCaps_, "caps", &old, nullptr);
    if (!old || !gst_caps_is_equal(old, caps))
        g_object_set(scaleCaps_, "caps", caps, nullptr);
    if (old)
        gst_caps_unref(old);
    gst_caps_unref(caps);
}

// Runs on GStreamer's threads: the sink asks for its window while it
// negotiates and must have it before it draws.
int TPlayerPipeline::SyncHandler(GstBus*, GstMessage* message, void* data) {
    auto* self = static_cast<TPlayerPipeline*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        self->failed_ = true;
    if (!gst_is_video_overlay_prepare_window_handle_message(message))
        return GST_BUS_PASS;
    if (const uintptr_t handle = self->windowHandle_.load())
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)), handle);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void TPlayerPipeline::Mark(int generation) {
    gst_bus_post(bus_, gst_message_new_application(
                            GST_OBJECT(playbin_),
                            gst_structure_new(kGenerationMarker, "number", G_TYPE_INT, generation,
                                              nullptr)));
}

// A state change that fails at once may leave no message behind; the GUI
// thread must hear of it all the same.
void TPlayerPipeline::SetState(int state) {
    if (gst_element_set_state(playbin_, GstState(state)) == GST_STATE_CHANGE_FAILURE) {
        GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE,
                                            "The media could not be started.");
        gst_bus_post(bus_, gst_message_new_error(GST_OBJECT(playbin_), error, nullptr));
        g_error_free(error);
    }
}

void TPlayerPipeline::Load(const std::string& uri, int generation) {
    if (!playbin_)
        return;
    gst_element_set_state(playbin_, GST_STATE_NULL);
    failed_ = false;
    Mark(generation);
    // Without a window of ours the sink would open one by itself.
    if (xsink_ && !windowHandle_ && !droppedPicture_)
        DropPicture();
    g_object_set(playbin_, "uri", uri.c_str(), nullptr);
    SetState(GST_STATE_PLAYING);
}

void TPlayerPipeline::Resume() {
    if (playbin_ && !failed_)
        SetState(GST_STATE_PLAYING);
}

void TPlayerPipeline::Pause() {
    if (playbin_ && !failed_)
        SetState(GST_STATE_PAUSED);
}

void TPlayerPipeline::Rest(int generation) {
    if (!playbin_)
        return;
    gst_element_set_state(playbin_, GST_STATE_READY);
    Mark(generation);
}

void TPlayerPipeline::Clear(int generation) {
    if (!playbin_)
        return;
    gst_element_set_state(playbin_, GST_STATE_NULL);
    Mark(generation);
}

uint32_t TPlayerPipeline::NewSeekNumber() {
    return gst_util_seqnum_next();
}

uint32_t TPlayerPipeline::SeqnumOf(GstMessage* message) {
    return GST_MESSAGE_SEQNUM(message);
}

void TPlayerPipeline::Seek(int64_t ns, uint32_t seqnum) {
    if (!playbin_)
        return;
    GstEvent* seek = gst_event_new_seek(
        1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        GST_SEEK_TYPE_SET, ns, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    gst_event_set_seqnum(seek, seqnum);
    if (!gst_element_send_event(playbin_, seek)) {
        // Refused (nothing to seek in yet, say): no ASYNC_DONE will come for
        // it, and the player must not wait for one.
        qCWarning(lcPlayer, "The media refused a seek to %lld ms", static_cast<long long>(ns / GST_MSECOND));
        GstMessage* done = gst_message_new_async_done(GST_OBJECT(playbin_), GST_CLOCK_TIME_NONE);
        gst_message_set_seqnum(done, seqnum);
        gst_bus_post(bus_, done);
    }
}

void TPlayerPipeline::SetVolume(double cubic) {
    if (playbin_)
        gst_stream_volume_set_volume(GST_STREAM_VOLUME(playbin_), GST_STREAM_VOLUME_FORMAT_CUBIC,
                                     cubic);
}

void TPlayerPipeline::SetMute(bool mute) {
    if (playbin_)
        g_object_set(playbin_, "mute", gboolean(mute), nullptr);
}

void TPlayerPipeline::SetWindow(uintptr_t handle) {
    windowHandle_ = handle;
    if (xsink_ && handle)
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(xsink_), handle);
}

void TPlayerPipeline::Expose() {
    if (xsink_ && windowHandle_)
        gst_video_overlay_expose(GST_VIDEO_OVERLAY(xsink_));
}

// ---------------------------------------------------------------------------

struct TPlayerWorker::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> steps;
    bool finish = false;
    bool done = false;

    void Run() {
        for (;;) {
            std::function<void()> step;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return finish || !steps.empty(); });
                if (steps.empty()) {
                    done = true;
                    wake.notify_all();
                    return;
                }
                step = std::move(steps.front());
                steps.pop_front();
            }
            step();
        }
    }
};

namespace {

// Workers that are gone, with threads that may still be finishing their last
// steps. Only the GUI thread creates and destroys players.
struct Retired {
    std::shared_ptr<TPlayerWorker::Queue> queue;
    std::thread thread;
};

// A thread left joinable would end the process when the list goes at exit.
struct RetiredList : std::vector<Retired> {
    ~RetiredList() {
        for (Retired& w : *this)
            if (w.thread.joinable())
                w.thread.detach();
    }
};

std::vector<Retired>& RetiredWorkers() {
    static RetiredList workers;
    return workers;
}

bool IsDone(const std::shared_ptr<TPlayerWorker::Queue>& queue) {
    std::lock_guard lock(queue->mutex);
    return queue->done;
}

// Joins the threads that have finished, without waiting for the others.
void ReapFinished() {
    auto& workers = RetiredWorkers();
    for (auto it = workers.begin(); it != workers.end();) {
        if (IsDone(it->queue)) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

TPlayerWorker::TPlayerWorker() : queue_(std::make_shared<Queue>()) {
    static const bool joinedAtExit = [] {
        // As the application object goes: the pipelines are down by then
        // unless one is stuck.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { JoinPlayerWorkers(3000); });
        return true;
    }();
    Q_UNUSED(joinedAtExit);
    ReapFinished();
    thread_ = std::thread([queue = queue_] { queue->Run(); });
}

TPlayerWorker::~TPlayerWorker() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->finish = true;
    }
    queue_->wake.notify_all();
    // The GUI thread never waits here: the last steps (taking a pipeline
    // down) may take long, or block on a hung media.
    RetiredWorkers().push_back({queue_, std::move(thread_)});
    ReapFinished();
}

void TPlayerWorker::Post(std::function<void()> step) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->steps.push_back(std::move(step));
    }
    queue_->wake.notify_one();
}

int JoinPlayerWorkers(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto& workers = RetiredWorkers();
    for (Retired& w : workers) {
        std::unique_lock lock(w.queue->mutex);
        w.queue->wake.wait_until(lock, deadline, [&] { return w.queue->done; });
    }
    ReapFinished();
    for (Retired& w : workers) {
        // Blocked in the system (a file that never opens): nothing can end
        // it; the process's end will.
        qCWarning(lcPlayer, "A media player thread is still blocked at exit; leaving it to the end of the "
                 "program");
        w.thread.detach();
    }
    const int left = int(workers.size());
    workers.clear();
    return left;
}
