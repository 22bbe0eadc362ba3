/*
 * Each request or pipeline report updates the state and the loaded and failed flags, and returns
 * an Output listing the pipeline steps and the states passed through. Enter records a state only
 * when it changes, so a repeated request reports nothing twice. Requests that make earlier
 * pipeline messages stale increase generation_, and Pipeline ignores reports until Marker has
 * delivered that same generation.
 */
#include "playback/PlayStateMachine.h"

void TPlayStateMachine::Enter(Output& out, int state) {
    if (state == state_)
        return;
    state_ = state;
    out.states.push_back(state);
}

TPlayStateMachine::Output TPlayStateMachine::Load() {
    Output out;
    failed_ = false;
    loaded_ = false;
    // The new generation goes out with the Load step, as the marker the pipeline posts back.
    out.steps.push_back({Step::Load, ++generation_});
    Enter(out, Transitioning);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::SetMedia(bool hasMedia) {
    hasMedia_ = hasMedia;
    if (hasMedia)
        return Load();
    Output out;
    failed_ = false;
    loaded_ = false;
    out.steps.push_back({Step::Clear, ++generation_});
    Enter(out, Stopped);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::Play() {
    switch (state_) {
    case Playing:
    case Transitioning:
        return {};
    case Paused: {
        if (!hasMedia_)
            return {};
        Output out;
        // Resume carries no marker, so the pipeline's messages stay current.
        out.steps.push_back({Step::Resume, 0});
        // Loaded media plays at once; media still loading is Transitioning
        // until the pipeline says it plays.
        Enter(out, loaded_ ? Playing : Transitioning);
        return out;
    }
    default:
        // Stopped, ended or failed: from the start, and afresh (a file that
        // was missing may be there now).
        if (!hasMedia_)
            return {};
        return Load();
    }
}

TPlayStateMachine::Output TPlayStateMachine::Pause() {
    // Pausing a stopped player would load and show the media; it has nothing to pause.
    if (state_ != Playing && state_ != Transitioning)
        return {};
    Output out;
    out.steps.push_back({Step::Pause, 0});
    Enter(out, Paused);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::Stop() {
    if (state_ == Stopped)
        return {};
    Output out;
    // After Rest the pipeline must preroll again, so a later Play from Stopped reloads the media.
    loaded_ = false;
    out.steps.push_back({Step::Rest, ++generation_});
    Enter(out, Stopped);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::Fail(const std::string& reason) {
    // A second failure before a new load adds nothing, so a failing media reports Stopped and its
    // reason only once.
    if (failed_)
        return {};
    Output out;
    failed_ = true;
    loaded_ = false;
    out.steps.push_back({Step::Clear, ++generation_});
    out.failed = true;
    out.failure = reason;
    Enter(out, Stopped);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::Marker(int generation) {
    pipelineGeneration_ = generation;
    return {};
}

TPlayStateMachine::Output TPlayStateMachine::Pipeline(Report report,
                                                      const std::string& reason) {
    // For example, after Stop has made generation 3, reports that follow marker 2 are dropped
    // until Marker(3) arrives.
    if (pipelineGeneration_ != generation_)
        return {};
    Output out;
    switch (report) {
    case Report::ReachedPaused:
    case Report::ReachedPlaying:
        if (!loaded_) {
            loaded_ = true;
            out.loaded = true;
        }
        // A ReachedPlaying that arrives after the user paused leaves Paused in place.
        if (report == Report::ReachedPlaying && state_ == Transitioning)
            Enter(out, Playing);
        return out;
    case Report::AsyncDone:
        out.seekLanded = true;
        return out;
    case Report::DurationChanged:
        out.durationChanged = true;
        return out;
    case Report::EndOfStream:
        if (state_ != Playing && state_ != Transitioning)
            return out;
        loaded_ = false;
        // Leaving Playing at the end lets the pipeline's threads rest.
        out.steps.push_back({Step::Rest, ++generation_});
        // Both states are reported in turn, so listeners see the end before the stop.
        Enter(out, MediaEnded);
        Enter(out, Stopped);
        return out;
    case Report::Error:
        return Fail(reason);
    }
    return out;
}
