// A window of the program wakes it only while something listens to its frames
// or waits to be drawn: the framework's frame timer (100 Hz under Xvfb) rests
// otherwise, and the queued-event pump needs neither a timer nor frames.
#include "platform/QueuedWindowEvents.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "support/ThreadSleeps.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Times the framework's timer thread has gone to sleep (a wake-up each).
long long timerThreadSleeps()
{
    return tavreltest::sleepsOfThreadNamed("JUCE Timer");
}

double timerWakeUpsPerSecond(int ms)
{
    const auto before = timerThreadSleeps();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    tavreltest::pumpFor(ms);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return (double) (timerThreadSleeps() - before) / seconds;
}

struct CountingWindow : juce::Component
{
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::darkblue);
    }
    int paints = 0;
};
} // namespace

TEST(IdleWindowFrames, FramesRunOnlyWhileListenedToOrWhilePainting)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";

    tavrelplatform::QueuedWindowEvents pump;
    CountingWindow window;
    window.setSize(300, 200);
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return window.paints > 0; }, 3000));
    // The paint image is given back 3 s after the last paint; then nothing
    // runs: the timer thread wakes only for its own 100 ms housekeeping
    // (frames alone would be 100 a second, and about three wake-ups each).
    tavreltest::pumpFor(3600);
    ASSERT_GE(timerThreadSleeps(), 0) << "no framework timer thread";
    EXPECT_LT(timerWakeUpsPerSecond(1500), 40.0);

    // A listener gets frames at once, and holds them.
    int frames = 0;
    {
        juce::VBlankAttachment listening(&window, [&] { ++frames; });
        tavreltest::pumpFor(500);
        EXPECT_GE(frames, 15) << "frames should come 60 or 100 times a second";
        EXPECT_GT(timerWakeUpsPerSecond(500), 60.0);
    }

    // A repaint asked of a resting window is drawn.
    const int paintsBefore = window.paints;
    window.repaint();
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return window.paints > paintsBefore; }, 1000));
    window.removeFromDesktop();
}
