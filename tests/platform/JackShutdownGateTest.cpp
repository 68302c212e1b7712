// A client told of its server's shutdown holds back every new JACK client of
// the process until its notification thread has ended and a pause has passed.
#include "platform/JackShutdownGate.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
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

// A server that was told to be closing holds new clients back until its
// socket is gone; a new server (a new socket) lets them through again.
TEST(JackShutdownGate, ClosingServerHoldsClientsUntilItsSocketIsGone)
{
    if (!juce::File("/usr/bin/jackd").existsAsFile())
        GTEST_SKIP() << "jackd2 is needed for a JACK server";
    tavreltest::JackDummyServer jack(48000, 128);
    TAVREL_SKIP_WITHOUT_JACK(jack);
    ASSERT_GE(msUntilOpen(15000.0), 0.0);

    JackShutdownGate::noteServerClosing();
    juce::Thread::sleep(300);
    EXPECT_FALSE(JackShutdownGate::mayOpenClient()) << "the server that was closing is still there";

    jack.stop();
    EXPECT_TRUE(JackShutdownGate::mayOpenClient()) << "its socket is gone";

    ASSERT_TRUE(jack.start());
    JackShutdownGate::noteServerClosing();
    EXPECT_FALSE(JackShutdownGate::mayOpenClient());
    jack.stop();
    ASSERT_TRUE(jack.start());
    EXPECT_TRUE(JackShutdownGate::mayOpenClient()) << "a new server of the same name has a socket of its own";
}

// The JACK library cancels a client's notification thread asynchronously, at
// any instruction, even inside the client's callbacks. Work held between
// holdCancellation and releaseCancellation runs to its end (a cancel landing
// in a noexcept function would end the process), and the cancel then acts.
namespace
{
std::atomic<bool> cancelHoldInside { false }, cancelHoldMayFinish { false };
std::atomic<bool> cancelHoldWorkDone { false }, cancelHoldAfterRelease { false };

void cancelHoldNoexceptWork() noexcept
{
    cancelHoldInside = true;
    while (! cancelHoldMayFinish.load())
    {
    }
    cancelHoldWorkDone = true;
}

void* cancelHoldThread(void*)
{
    int type = 0;
    ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &type); // as the library's threads run
    const auto held = JackShutdownGate::holdCancellation();
    cancelHoldNoexceptWork();
    JackShutdownGate::releaseCancellation(held);
    cancelHoldAfterRelease = true;
    return nullptr;
}
} // namespace

TEST(JackShutdownGate, ACancelDuringHeldWorkActsOnceTheWorkIsDone)
{
    pthread_t thread {};
    ASSERT_EQ(::pthread_create(&thread, nullptr, cancelHoldThread, nullptr), 0);
    while (! cancelHoldInside.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(::pthread_cancel(thread), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancelHoldMayFinish = true;
    ASSERT_EQ(::pthread_join(thread, nullptr), 0);
    EXPECT_TRUE(cancelHoldWorkDone.load());
    EXPECT_FALSE(cancelHoldAfterRelease.load()) << "the cancel did not act on release";
}
