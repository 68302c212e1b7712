#include "app/QuitFlow.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Records what the flow asks of the application.
struct FakeHost : QuitFlow::Host
{
    int updates = 0, cancels = 0, pollStarts = 0, pollStops = 0, closings = 0, deletions = 0, quits = 0;
    bool hasMain = true;
    bool mainIdle = true;
    bool polling = false;

    void triggerQuitUpdate() override { ++updates; }
    void cancelQuitUpdate() override { ++cancels; }
    void startQuitPolling(int) override { ++pollStarts; polling = true; }
    void stopQuitPolling() override { ++pollStops; polling = false; }
    bool hasMainComponent() override { return hasMain; }
    void beginClosingMainComponent() override { ++closings; }
    bool isMainComponentIdle() override { return mainIdle; }
    void deleteMainWindow() override { ++deletions; hasMain = false; }
    void quitFramework() override { ++quits; }
};

struct Fixture
{
    FakeHost host;
    OperationCounter counter { static_cast<QuitFlow::Host*>(&host), &QuitFlow::operationsDrained };
    juce::uint32 now = 1000;
    QuitFlow flow { host, counter, 10000, [this] { return now; } };

    // Runs the pending update (the framework coalesces them into one call).
    void deliverUpdate()
    {
        if (host.updates > delivered)
        {
            delivered = host.updates;
            flow.handleAsyncUpdate();
        }
    }
    int delivered = 0;
};
} // namespace

TEST(QuitFlow, NothingInFlightDeletesTheWindowAndQuits)
{
    Fixture f;
    f.flow.requestQuit();
    EXPECT_EQ(f.host.closings, 1);
    EXPECT_EQ(f.host.updates, 1); // drained at once by beginClosing
    f.deliverUpdate();
    EXPECT_EQ(f.host.deletions, 1);
    EXPECT_EQ(f.host.quits, 1);
    EXPECT_FALSE(f.flow.isQuitPending());
    // The gate reopened after the window went.
    EXPECT_FALSE(f.counter.isClosing());
    EXPECT_FALSE(f.counter.isDrainNotified());
}

TEST(QuitFlow, RepeatedRequestsStartOneFlow)
{
    Fixture f;
    ASSERT_TRUE(f.counter.tryEnter());
    f.flow.requestQuit();
    f.flow.requestQuit();
    EXPECT_EQ(f.host.closings, 1);
    EXPECT_TRUE(f.flow.isQuitPending());
}

TEST(QuitFlow, WaitsForTheOperationInFlightThenExits)
{
    Fixture f;
    ASSERT_TRUE(f.counter.tryEnter());
    f.flow.requestQuit();
    EXPECT_FALSE(f.counter.tryEnter()); // refused after the quit request
    EXPECT_EQ(f.host.updates, 0);

    f.flow.timerCallback(); // still in flight: keep polling
    EXPECT_EQ(f.host.deletions, 0);

    // The operation ends on another thread: the drain triggers the update.
    std::thread([&] { f.counter.leave(); }).join();
    EXPECT_EQ(f.host.updates, 1);
    f.deliverUpdate();
    EXPECT_EQ(f.host.deletions, 1);
    EXPECT_EQ(f.host.quits, 1);
}

TEST(QuitFlow, WaitsUntilTheMainComponentIsIdle)
{
    Fixture f;
    f.host.mainIdle = false;
    f.flow.requestQuit();
    f.deliverUpdate();
    EXPECT_EQ(f.host.deletions, 0);
    EXPECT_TRUE(f.host.polling);

    f.flow.timerCallback();
    EXPECT_EQ(f.host.deletions, 0);

    f.host.mainIdle = true;
    f.flow.timerCallback(); // ready: stop polling and run the update
    EXPECT_FALSE(f.host.polling);
    f.deliverUpdate();
    EXPECT_EQ(f.host.deletions, 1);
    EXPECT_EQ(f.host.quits, 1);
}

// An operation that never ends no longer keeps the program up for ever: the
// wait gives up after its bound, logs it, and quits without deleting the
// window (shutdown keeps it alive instead of tearing it down under the operation).
TEST(QuitFlow, GivesUpAfterTheUpperBoundAndLogs)
{
    tavreltest::LogCapture logs;
    Fixture f;
    ASSERT_TRUE(f.counter.tryEnter());
    f.flow.requestQuit();

    f.now += 9999;
    f.flow.timerCallback();
    EXPECT_EQ(f.host.quits, 0);

    f.now += 1;
    f.flow.timerCallback();
    EXPECT_EQ(f.host.quits, 1);
    EXPECT_EQ(f.host.deletions, 0);
    EXPECT_FALSE(f.host.polling);
    EXPECT_FALSE(f.flow.isQuitPending());
    EXPECT_EQ(logs.count("SHUTDOWN: operacoes em andamento nao terminaram em 10 s (em_andamento=1)"), 1);

    // The late leave does not start anything again.
    f.counter.leave();
    f.deliverUpdate();
    EXPECT_EQ(f.host.quits, 1);
    EXPECT_EQ(f.host.deletions, 0);
}

TEST(QuitFlow, TimerWithoutAQuitStopsItself)
{
    Fixture f;
    f.host.polling = true;
    f.flow.timerCallback();
    EXPECT_FALSE(f.host.polling);
    EXPECT_EQ(f.host.quits, 0);
}

TEST(QuitFlow, WithoutAMainWindowOnlyTheCounterMatters)
{
    Fixture f;
    f.host.hasMain = false;
    f.host.mainIdle = false; // not asked without a main component
    f.flow.requestQuit();
    EXPECT_EQ(f.host.closings, 0);
    f.deliverUpdate();
    EXPECT_EQ(f.host.quits, 1);
}
