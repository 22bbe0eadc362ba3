#pragma once
// The player's GStreamer side: a playbin with its video output, and the one
// worker thread on which everything that may block runs (state changes, a
// new URI, a flushing seek, volume). The GUI thread only posts steps and
// reads what returns at once (position, duration); messages come back on the
// pipeline's bus, which the player watches from the GUI thread.
//
// Video output: with an X display, the X video sink draws into a window of
// the player's, behind a scaler whose target size follows that window;
// elsewhere (offscreen) the picture is decoded and dropped in time, so the
// media still plays at its own pace. Sound goes to the first audio sink that
// opens; with no audio device at all, it is dropped in time as well.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct _GstBus;
struct _GstElement;
struct _GstMessage;

// True when GStreamer is up (it is started on first use).
bool InitGStreamer();

class TPlayerPipeline {
  public:
    // xOutput: draw the picture with the X video sink (an X display is there).
    explicit TPlayerPipeline(bool xOutput);
    ~TPlayerPipeline();
    TPlayerPipeline(const TPlayerPipeline&) = delete;
    TPlayerPipeline& operator=(const TPlayerPipeline&) = delete;

    bool ok() const { return playbin_ != nullptr; }
    // The picture goes to a window of ours.
    bool drawsPicture() const { return xsink_ != nullptr; }
    // The bus's file descriptor, readable while messages wait; -1 without one.
    int busFd() const;
    // The next waiting message (the caller unrefs it), or null.
    _GstMessage* PopMessage();
    // A number for a seek, unique in the process; safe on any thread.
    static uint32_t NewSeekNumber();
    static uint32_t SeqnumOf(_GstMessage* message);
    // The marker that generation `n`'s messages begin here, if `message` is one.
    static bool IsMarker(_GstMessage* message, int* n);
    // True when the message comes from the playbin itself.
    bool IsFromPlaybin(_GstMessage* message) const;

    // Return at once; safe on the GUI thread.
    bool QueryPosition(int64_t* ns) const;
    bool QueryDuration(int64_t* ns) const;
    // The size the scaler makes the picture; taken up by the stream without
    // failing it, whatever it is doing at the moment.
    void SetPictureSize(int width, int height);

    // Worker steps: these may block.
    void Load(const std::string& uri, int generation);
    void Resume();
    void Pause();
    void Rest(int generation);  // to Ready
    void Clear(int generation); // to Null
    // A flushing seek; the pipeline's ASYNC_DONE for it carries `seqnum`
    // (from NewSeekNumber()), which tells it from those of state changes.
    void Seek(int64_t ns, uint32_t seqnum);
    void SetVolume(double cubic);
    void SetMute(bool mute);
    void SetWindow(uintptr_t handle);
    void Expose();

  private:
    void DropPicture();
    void Mark(int generation);
    void SetState(int state);
    static int SyncHandler(_GstBus*, _GstMessage* message, void* data);

    _GstElement* playbin_ = nullptr;
    _GstElement* xsink_ = nullptr;
    _GstElement* scaleCaps_ = nullptr;
    _GstBus* bus_ = nullptr;
    // The window the X sink draws into; read by the sink's own threads when
    // it asks for one.
    std::atomic<uintptr_t> windowHandle_{0};
    // The current media has failed; set from GStreamer's threads the moment
    // the error is posted. Pause and play then leave the pipeline alone: a
    // state change up from a failed load would open the media again, and an
    // unreadable media may block that for good.
    std::atomic<bool> failed_{false};
    bool droppedPicture_ = false;
};

// One thread that runs steps in the order posted. The thread belongs to the
// worker; a worker that goes while a step still blocks (a media on a hung
// network share) leaves its thread to finish by itself, and the program
// joins every such thread before it ends (JoinPlayerWorkers).
class TPlayerWorker {
  public:
    TPlayerWorker();
    ~TPlayerWorker();
    TPlayerWorker(const TPlayerWorker&) = delete;
    TPlayerWorker& operator=(const TPlayerWorker&) = delete;

    void Post(std::function<void()> step);

    struct Queue;

  private:
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

// Joins the threads of workers that are gone, waiting at most `ms` in all.
// A thread still blocked then is left to the end of the process, with a
// warning. Returns the number left.
int JoinPlayerWorkers(int ms);
