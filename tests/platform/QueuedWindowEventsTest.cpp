#include "platform/QueuedWindowEvents.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "support/WindowCloseRequest.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <thread>

namespace
{
class CloseCounter : public juce::DocumentWindow
{
public:
    CloseCounter() : juce::DocumentWindow("close-counter", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(false);
        setSize(240, 120);
        setVisible(true);
    }
    void closeButtonPressed() override { ++closes; }
    int closes = 0;
};
} // namespace

// A close request that reaches the framework's connection while the message
// thread makes one of the framework's own round trips (here the XSync that
// ends every window removal, as when the splash goes) is read into Xlib's
// queue; the framework's loop waits on the socket only and never looks
// there, so the request sits unanswered. The pump hands it on.
TEST(QueuedWindowEvents, CloseRequestReadDuringARoundTripStillArrives)
{
    if (! tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";

    CloseCounter window;
    tavreltest::pumpFor(300);
    ASSERT_NE(window.getPeer(), nullptr);
    ASSERT_TRUE(tavreltest::sendWindowCloseRequest((unsigned long) window.getPeer()->getNativeHandle()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // on the framework's socket now

    {
        juce::Component passing;
        passing.setSize(20, 20);
        passing.addToDesktop(0);
        passing.removeFromDesktop();
    }
    ASSERT_GT(tavrelplatform::QueuedWindowEvents::queuedCount(), 0) << "the request should wait in Xlib's queue";

    tavreltest::pumpFor(500);
    EXPECT_EQ(window.closes, 0) << "the framework's loop alone does not see queued events";

    tavrelplatform::QueuedWindowEvents pump;
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return window.closes == 1; }, 2000));
    EXPECT_EQ(tavrelplatform::QueuedWindowEvents::queuedCount(), 0);
}
