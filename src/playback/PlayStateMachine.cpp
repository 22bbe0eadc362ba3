#include "playback/PlayStateMachine.h"

void TPlayStateMachine::Enter(Output& out, int state) {
    if (state == m_state)
        return;
    m_state = state;
    out.states.push_back(state);
}

TPlayStateMachine::Output TPlayStateMachine::Load() {
    Output out;
    m_failed = false;
    m_loaded = false;
    out.steps.push_back({Step::Load, ++m_generation});
    Enter(out, Transitioning);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::SetMedia(bool hasMedia) {
    m_hasMedia = hasMedia;
    if (hasMedia)
        return Load();
    Output out;
    m_failed = false;
    m_loaded = false;
    out.steps.push_back({Step::Clear, ++m_generation});
    Enter(out, Stopped);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::Play() {
    switch (m_state) {
    case Playing:
    case Transitioning:
        return {};
    case Paused: {
        if (!m_hasMedia)
            return {};
        Output out;
        out.steps.push_back({Step::Resume, 0});
        // Loaded media plays at once; media still loading is Transitioning
        // until the pipeline says it plays.
        Enter(out, m_loaded ? Playing : Transitioning);
        return out;
    }
    default:
        // Stopped, ended or failed: from the start, and afresh (a file that
        // was missing may be there now).
        if (!m_hasMedia)
            return {};
        return Load();
    }
}

TPlayStateMachine::Output TPlayStateMachine::Pause() {
    // Pausing a stopped player would load and show the media; it has nothing to pause.
    if (m_state != Playing && m_state != Transitioning)
        return {};
    Output out;
    out.steps.push_back({Step::Pause, 0});
    Enter(out, Paused);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::Stop() {
    if (m_state == Stopped)
        return {};
    Output out;
    m_loaded = false;
    out.steps.push_back({Step::Rest, ++m_generation});
    Enter(out, Stopped);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::Fail(const std::string& reason) {
    if (m_failed)
        return {};
    Output out;
    m_failed = true;
    m_loaded = false;
    out.steps.push_back({Step::Clear, ++m_generation});
    out.failed = true;
    out.failure = reason;
    Enter(out, Stopped);
    return out;
}

TPlayStateMachine::Output TPlayStateMachine::Marker(int generation) {
    m_pipelineGeneration = generation;
    return {};
}

TPlayStateMachine::Output TPlayStateMachine::Pipeline(Report report,
                                                      const std::string& reason) {
    if (m_pipelineGeneration != m_generation)
        return {};
    Output out;
    switch (report) {
    case Report::ReachedPaused:
    case Report::ReachedPlaying:
        if (!m_loaded) {
            m_loaded = true;
            out.loaded = true;
        }
        if (report == Report::ReachedPlaying && m_state == Transitioning)
            Enter(out, Playing);
        return out;
    case Report::AsyncDone:
        out.seekLanded = true;
        return out;
    case Report::DurationChanged:
        out.durationChanged = true;
        return out;
    case Report::EndOfStream:
        if (m_state != Playing && m_state != Transitioning)
            return out;
        m_loaded = false;
        // Leaving Playing at the end lets the pipeline's threads rest.
        out.steps.push_back({Step::Rest, ++m_generation});
        Enter(out, MediaEnded);
        Enter(out, Stopped);
        return out;
    case Report::Error:
        return Fail(reason);
    }
    return out;
}
