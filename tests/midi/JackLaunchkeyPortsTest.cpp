// The Launchkey surface's JACK ports on a real JACK server: what its reopen
// attempts cost the thread that makes them.
#include "midi/surface/JackLaunchkeyPorts.h"
#include "midi/surface/LaunchkeySurface.h"
#include "support/JackMidiDevice.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace
{
struct JackSurfaceHost : public LaunchkeySurface::Host
{
    JackLaunchkeyPortMaker maker;
    juce::StringArray logLines;
    std::unique_ptr<LaunchkeyPorts> makePorts() override { return maker.makePorts(); }
    void log(const juce::String& line) override { logLines.add(line); }
};

// Stops a server for as long as it lives.
struct StoppedServer
{
    explicit StoppedServer(int serverPid) : pid(serverPid) { ::kill(pid, SIGSTOP); }
    ~StoppedServer() { resume(); }
    void resume()
    {
        if (pid > 0)
            ::kill(pid, SIGCONT);
        pid = -1;
    }
    int pid;
};

bool arrives(tavreltest::JackMidiDevice& device, const std::vector<int>& message, int count)
{
    for (int i = 0; i < 500; ++i)
    {
        const auto got = device.received();
        if (std::count(got.begin(), got.end(), message) >= count)
            return true;
        juce::Thread::sleep(4);
    }
    return false;
}
} // namespace

// With no Launchkey plugged in, a device change (a keyboard plugged in, a
// JACK client coming) makes the surface try its DAW ports again, on the
// message thread. While the server answers nothing (stopped, as a loaded
// machine's can seem for seconds), such an attempt must still return at
// once: the window would freeze for as long as it waits.
TEST(JackLaunchkeyPorts, AReopenAttemptWithNoLaunchkeyDoesNotWaitOnTheServer)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    TAVREL_SKIP_WITHOUT_JACK(server);
    ASSERT_GT(server.processId(), 0);

    JackSurfaceHost host;
    LaunchkeySurface surface(host, nullptr);
    surface.openLaunchkeyDawPort(juce::Time::getMillisecondCounter());
    ASSERT_EQ(surface.getPortState(), 0) << "no DAW port is listed";

    std::atomic<bool> returned { false };
    std::thread attempt;
    {
        StoppedServer stopped(server.processId());
        // The housekeeping tick's path: a device change, then the attempt 5 s on.
        attempt = std::thread([&] {
            surface.deviceListChanged();
            surface.tick(juce::Time::getMillisecondCounter() + 5000);
            returned.store(true);
        });
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        while (! returned.load() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep(5);
        EXPECT_TRUE(returned.load()) << "the reopen attempt waited on the stopped server for more than 2 s";
        stopped.resume();
    }
    attempt.join();
    EXPECT_EQ(surface.getReopenAttempts(), 2) << "the attempt was made";
    EXPECT_EQ(surface.getPortState(), 0);
}

// The pairs share one client: a reopen with a Launchkey plugged in connects
// the same client again, and the controller is put into DAW mode each time
// (note 12 on channel 16 at full velocity, the controller's own switch). A
// loaded machine makes the server drop late cycles (an xrun) with what they
// carried: a switch lost while the server reported one is the server's loss,
// counted apart, and the next reopen must bring it.
TEST(JackLaunchkeyPorts, EachReopenPutsAPluggedLaunchkeyInDawModeAgain)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    TAVREL_SKIP_WITHOUT_JACK(server);
    tavreltest::JackMidiDevice launchkey("Launchkey MK3 49");
    ASSERT_TRUE(launchkey.ok());
    launchkey.addInput("Launchkey MK3 49 LKMK3 DAW In");

    JackSurfaceHost host;
    LaunchkeySurface surface(host, nullptr);
    const std::vector<int> dawModeOn { 0x9F, 12, 127 };
    int switched = 0, lostInXruns = 0;
    for (int open = 1; open <= 10 && switched < 3; ++open)
    {
        const int xrunsBefore = launchkey.xruns();
        surface.openLaunchkeyDawPort(juce::Time::getMillisecondCounter());
        ASSERT_EQ(surface.getPortState(), 1) << "open " << open << ": " << host.logLines.joinIntoString(" | ");
        if (arrives(launchkey, dawModeOn, switched + 1))
            ++switched;
        else if (launchkey.xruns() != xrunsBefore)
            ++lostInXruns;
        else
            ADD_FAILURE() << "open " << open << ": the switch never came, with no late cycle ("
                          << launchkey.received().size() << " messages arrived)";
    }
    EXPECT_EQ(switched, 3) << lostInXruns << " switches lost in late cycles";
}
