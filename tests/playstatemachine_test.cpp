// The player's play-state rules, driven by requests and pipeline reports
// handed in directly: no GStreamer, no Qt, no timing. Each case is a
// sequence of events and the states the program must hear, in order.
#include "playback/PlayStateMachine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using M = TPlayStateMachine;
using Step = M::Step;
using Report = M::Report;

constexpr int S = M::Stopped, Pa = M::Paused, P = M::Playing, E = M::MediaEnded,
              T = M::Transitioning;

// One event: a request, a marker (the pipeline's messages of the latest
// generation begin here), or a pipeline report.
struct Event {
    enum Kind { SetMedia, NoMedia, Play, Pause, Stop, Mark, Pipe, Fail } kind;
    Report report = Report::AsyncDone;
};

Event Pipe(Report r) {
    return {Event::Pipe, r};
}
const Event kSetMedia{Event::SetMedia}, kNoMedia{Event::NoMedia}, kPlay{Event::Play},
    kPause{Event::Pause}, kStop{Event::Stop}, kMark{Event::Mark}, kFail{Event::Fail};
const Event kPaused = Pipe(Report::ReachedPaused), kPlaying = Pipe(Report::ReachedPlaying),
            kEos = Pipe(Report::EndOfStream), kError = Pipe(Report::Error);

// Hands an event in; a marker names the generation of the last step that
// carried one, as the pipeline posts it after carrying out that step.
M::Output Feed(M& m, const Event& e, int& lastMarked) {
    switch (e.kind) {
    case Event::SetMedia: return m.SetMedia(true);
    case Event::NoMedia: return m.SetMedia(false);
    case Event::Play: return m.Play();
    case Event::Pause: return m.Pause();
    case Event::Stop: return m.Stop();
    case Event::Mark: lastMarked = m.generation(); return m.Marker(lastMarked);
    case Event::Pipe: return m.Pipeline(e.report, "reason");
    case Event::Fail: return m.Fail("no framework");
    }
    return {};
}

struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<int> states; // every state reported, in order
    int finalState;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class PlayStateRules : public ::testing::TestWithParam<Case> {};

TEST_P(PlayStateRules, ReportsTheseStatesInOrder) {
    const Case& c = GetParam();
    M m;
    int marked = 0;
    std::vector<int> states;
    for (const Event& e : c.events) {
        const M::Output out = Feed(m, e, marked);
        states.insert(states.end(), out.states.begin(), out.states.end());
    }
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(m.state(), c.finalState);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayStateRules,
    ::testing::Values(
        Case{"StartsAndPlays", {kSetMedia, kMark, kPaused, kPlaying}, {T, P}, P},
        Case{"PlaysToItsEnd", {kSetMedia, kMark, kPlaying, kEos}, {T, P, E, S}, S},
        Case{"FailsOnceWhateverFollows",
             {kSetMedia, kMark, kError, kError, kPlaying, kEos},
             {T, S},
             S},
        Case{"PausedWhileLoadingPlaysWhenResumed",
             {kSetMedia, kPause, kMark, kPaused, kPlay},
             {T, Pa, P},
             P},
        Case{"ResumedBeforeLoadedWaitsForThePipeline",
             {kSetMedia, kPause, kPlay, kMark, kPlaying},
             {T, Pa, T, P},
             P},
        Case{"StopTakesEffectAtOnce", {kSetMedia, kMark, kPlaying, kStop}, {T, P, S}, S},
        Case{"PauseAndStopOfAStoppedPlayerDoNothing", {kStop, kPause}, {}, S},
        Case{"PlayWithoutMediaDoesNothing", {kNoMedia, kPlay}, {}, S},
        Case{"PlayAfterTheEndStartsAfresh",
             {kSetMedia, kMark, kPlaying, kEos, kMark, kPlay, kMark, kPlaying},
             {T, P, E, S, T, P},
             P},
        Case{"NoFrameworkFailsTheStart", {kSetMedia, kFail, kFail}, {T, S}, S},
        Case{"RepeatedReportsChangeNothing",
             {kSetMedia, kMark, kPlaying, kPlaying, kPaused},
             {T, P},
             P}),
    [](const auto& info) { return std::string(info.param.name); });

// What the pipeline says about media that has since been stopped or
// replaced must change nothing: until the marker of the current generation
// has come by, its messages are stale.
TEST(PlayStateMachine, PassesOverMessagesOfAnOlderGeneration) {
    struct StaleCase {
        const char* name;
        std::vector<Event> before; // brings the machine to where the stale message lands
        Report stale;
        int state;
        bool countsWhenCurrent; // the same message, once current, changes something
    };
    const std::vector<StaleCase> cases = {
        // The first media ends just as the second is set: its end is not the second's.
        {"end of the replaced media", {kSetMedia, kMark, kPlaying, kSetMedia}, Report::EndOfStream,
         T, true},
        // An error of the old media must not fail the new one.
        {"error of the replaced media", {kSetMedia, kMark, kPlaying, kSetMedia}, Report::Error, T, true},
        // The old media reaching Playing does not make the new one play.
        {"old media reaching Playing", {kSetMedia, kSetMedia}, Report::ReachedPlaying, T, true},
        // After Stop, a late Playing of the stopped media leaves it stopped.
        {"late Playing after a stop", {kSetMedia, kMark, kStop}, Report::ReachedPlaying, S, false},
        {"late end after a stop", {kSetMedia, kMark, kPlaying, kStop}, Report::EndOfStream, S, false},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        M m;
        int marked = 0;
        for (const Event& e : c.before)
            Feed(m, e, marked);
        ASSERT_NE(marked, m.generation()) << "the case must leave the machine awaiting a marker";
        const M::Output out = m.Pipeline(c.stale, "old");
        EXPECT_TRUE(out.states.empty());
        EXPECT_TRUE(out.steps.empty());
        EXPECT_FALSE(out.failed);
        EXPECT_FALSE(out.loaded);
        EXPECT_EQ(m.state(), c.state);

        // Once the current generation's marker is by, the same message counts.
        if (!c.countsWhenCurrent)
            continue;
        m.Marker(m.generation());
        const M::Output now = m.Pipeline(c.stale, "now");
        EXPECT_FALSE(now.states.empty() && now.steps.empty() && !now.loaded);
    }
}

// The steps the pipeline is asked to carry out, with the generations whose
// markers they post.
TEST(PlayStateMachine, AsksThePipelineForTheRightSteps) {
    M m;
    M::Output out = m.SetMedia(true);
    ASSERT_EQ(out.steps.size(), 1u);
    EXPECT_EQ(out.steps[0], (M::Action{Step::Load, 1}));

    m.Marker(1);
    out = m.Pipeline(Report::ReachedPlaying);
    EXPECT_TRUE(out.loaded);
    EXPECT_TRUE(out.steps.empty());

    out = m.Pause();
    EXPECT_EQ(out.steps, (std::vector<M::Action>{{Step::Pause, 0}}));
    out = m.Play();
    EXPECT_EQ(out.steps, (std::vector<M::Action>{{Step::Resume, 0}}));

    // The end lets the pipeline rest, under a new generation.
    out = m.Pipeline(Report::EndOfStream);
    EXPECT_EQ(out.steps, (std::vector<M::Action>{{Step::Rest, 2}}));
    EXPECT_FALSE(m.loaded());

    // A failure clears the pipeline and says why.
    out = m.Play();
    EXPECT_EQ(out.steps, (std::vector<M::Action>{{Step::Load, 3}}));
    m.Marker(3);
    out = m.Pipeline(Report::Error, "Resource not found.");
    EXPECT_EQ(out.steps, (std::vector<M::Action>{{Step::Clear, 4}}));
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.failure, "Resource not found.");
    EXPECT_TRUE(m.failed());

    // No media at all: cleared too.
    out = m.SetMedia(false);
    EXPECT_EQ(out.steps, (std::vector<M::Action>{{Step::Clear, 5}}));
    EXPECT_FALSE(m.failed());
}

} // namespace
