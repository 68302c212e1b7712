// A client told of its server's shutdown holds back every new JACK client of
// the process until its notification thread has ended and a pause has passed.
#include "platform/JackShutdownGate.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace
{
// Waits until the gate opens; the time it took, or -1 past the limit.
double msUntilOpen(double limitMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! JackShutdownGate::mayOpenClient())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > limitMs)
            return -1.0;
        juce::Thread::sleep(10);
    }
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

TEST(JackShutdownGate, OpensOnlyAPauseAfterTheNotifyingThreadHasEnded)
{
    ASSERT_GE(msUntilOpen(15000.0), 0.0);

    std::atomic<bool> noted { false }, leave { false };
    std::thread notifier([&] {
        JackShutdownGate::noteShutdownOnThisThread();
        JackShutdownGate::noteShutdownOnThisThread(); // the second callback on the same thread
        noted.store(true);
        while (! leave.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (! noted.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Still inside its callbacks: closed however long it lasts (below the limit).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(JackShutdownGate::mayOpenClient());

    leave.store(true);
    notifier.join();
    EXPECT_FALSE(JackShutdownGate::mayOpenClient()) << "the thread has just ended: the pause is still running";
    const auto waited = msUntilOpen(5000.0);
    EXPECT_GE(waited, JackShutdownGate::pauseMs * 0.8);
    EXPECT_LE(waited, JackShutdownGate::pauseMs + 1000.0);
    EXPECT_TRUE(JackShutdownGate::mayOpenClient());
}
