#pragma once
// The play state the program sees, worked out from what is asked of the
// player and what its pipeline reports. Plain C++ (no Qt, no GStreamer), so
// every rule can be driven by a sequence of events in a test:
// - a new media, or play after a stop, is Transitioning until the pipeline
//   plays, then Playing;
// - a media that cannot be played is Stopped, once;
// - the end of the media is Media Ended, then Stopped, and the pipeline then
//   rests;
// - pause and stop take effect at once; the pipeline follows.
//
// Every request that makes the pipeline's earlier messages stale (new media,
// stop, end, failure) takes a new generation. The pipeline marks where the
// messages of each generation begin; until the marker of the current one has
// come by, whatever the pipeline says is about media the program has since
// stopped or replaced, and is passed over.
#include <string>
#include <vector>

class TPlayStateMachine {
  public:
    // The player's own numbering (the same as the player interface's).
    enum State : int {
        Stopped = 1,
        Paused = 2,
        Playing = 3,
        MediaEnded = 8,
        Transitioning = 9,
    };

    // What the pipeline is asked to do.
    enum class Step {
        Load,   // from Null: the current media, then play it
        Resume, // play the media loaded
        Pause,  // pause the media loaded
        Rest,   // to Ready: stopped or at its end, nothing runs
        Clear,  // to Null: failed or no media at all
    };
    struct Action {
        Step step;
        int generation; // the marker to post with it (0: none)
        bool operator==(const Action&) const = default;
    };

    // What one event led to. The caller carries out the steps in order and
    // reports the states in order.
    struct Output {
        std::vector<Action> steps;
        std::vector<int> states;
        bool loaded = false;          // the media has just prerolled
        bool seekLanded = false;      // a seek or the preroll is complete
        bool durationChanged = false; // the media's length is (newly) known
        bool failed = false;          // the media just failed: show failure
        std::string failure;          // the pipeline's reason, may be empty
    };

    // Requests.
    Output SetMedia(bool hasMedia); // a new URL; a media starts by itself
    Output Play();
    Output Pause();
    Output Stop();

    // What the pipeline reports, in the order it posted it.
    enum class Report {
        ReachedPaused,  // the top-level pipeline is paused (prerolled)
        ReachedPlaying, // the top-level pipeline plays
        AsyncDone,
        DurationChanged,
        EndOfStream,
        Error,
    };
    Output Marker(int generation);
    Output Pipeline(Report report, const std::string& reason = {});

    int state() const { return state_; }
    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }
    int generation() const { return generation_; }

    // The media cannot be played, whatever the pipeline says (no media
    // framework at all).
    Output Fail(const std::string& reason);

  private:
    Output Load();
    void Enter(Output& out, int state);

    int state_ = Stopped;
    bool hasMedia_ = false;
    bool failed_ = false;
    bool loaded_ = false;
    int generation_ = 0;
    int pipelineGeneration_ = 0;
};
