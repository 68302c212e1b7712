// The program's MIDI output on a real JACK server, to controllers the test
// plugs in as JACK clients.
#include "platform/JackMidiOutput.h"
#include "AnswersWithin.h"
#include "HeldSemaphoreOpen.h"
#include "support/JackMidiDevice.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
bool arrives(tavreltest::JackMidiDevice& device, const std::vector<int>& message)
{
    for (int i = 0; i < 250; ++i)
    {
        const auto got = device.received();
        if (std::find(got.begin(), got.end(), message) != got.end())
            return true;
        juce::Thread::sleep(4);
    }
    return false;
}

} // namespace

// At quit the program's MIDI clients close one after the other; each close
// makes the server tell the clients left, and the next client's notice thread
// takes note of it inside the JACK library's lock common to the whole
// process. Closing a client cancels its notice thread wherever it stands, so a
// close that came while the thread was in there (a busy machine slows that
// thread down) left the lock taken for good: the close hung, and so would
// every later open or close (the quit stalled until its watchdog ended it).
// Here the output's notice thread is held inside that lock (taking note of a
// client joining, the JACK package's metronome in a process of its own) when
// the output goes: its end must not hang, and the library must still open
// and close a client afterwards.
TEST(JackMidiOutput, ItsEndWhileItsNoticeThreadIsInsideTheLibrarysLockLeavesTheLibraryFree)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    TAVREL_SKIP_WITHOUT_JACK(server);
    if (! juce::File("/usr/bin/jack_metro").existsAsFile())
        GTEST_SKIP() << "no jack_metro (Debian's jackd2)";

    // Never freed when its end hangs: the hung thread still uses it.
    auto* output = new JackMidiOutput();
    output->listDestinations(); // its client opens: the only one of this process
    heldmapping::held = false;
    heldmapping::holding = true;
    heldmapping::thread = heldmapping::anyThread;
    juce::ChildProcess metronome;
    ASSERT_TRUE(metronome.start(
        juce::StringArray { "/usr/bin/jack_metro", "-n", heldmapping::joiningName, "-b", "60" }, 0));
    bool heldInside = false;
    for (int i = 0; i < 1000 && ! heldInside; ++i)
    {
        heldInside = heldmapping::held.load();
        juce::Thread::sleep(5);
    }
    EXPECT_TRUE(heldInside) << "the output's notice thread never took note of the joining client";

    const bool ended = answersWithin([output] { delete output; }, 8000);
    heldmapping::holding = false;
    heldmapping::thread = 0;
    EXPECT_TRUE(ended) << "the output's end hung in its client's close";

    auto openedAndClosed = std::make_shared<std::atomic<bool>>(false);
    EXPECT_TRUE(answersWithin(
        [openedAndClosed] {
            if (auto* another = jack_client_open("tavreltest-another", JackNoStartServer, nullptr))
                *openedAndClosed = jack_client_close(another) == 0;
        },
        10000))
        << "a client opened after the output's end hangs";
    EXPECT_TRUE(openedAndClosed->load());
    metronome.kill();
}

// A controller is sent its set-up messages the moment its port is opened:
// none may go out before the connection carries them. Each open moves the
// output to the other controller and sends at once. A loaded machine makes
// the server drop late cycles (an xrun), and with them whatever they
// carried: a round lost while the server reported one is the server's loss,
// not the output's, and is counted apart.
TEST(JackMidiOutput, WhatIsSentRightAfterOpeningArrives)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    TAVREL_SKIP_WITHOUT_JACK(server);
    tavreltest::JackMidiDevice first("Controle A"), second("Controle B");
    ASSERT_TRUE(first.ok() && second.ok());
    first.addInput("in");
    second.addInput("in");

    JackMidiOutput output;
    EXPECT_FALSE(output.isOpen());
    const auto destinations = output.listDestinations();
    ASSERT_TRUE(destinations.contains("Controle A:in") && destinations.contains("Controle B:in"))
        << destinations.joinIntoString(", ");

    juce::StringArray lost, lostInXruns;
    for (int round = 0; round < 200; ++round)
    {
        auto& device = round % 2 == 0 ? first : second;
        const int xrunsBefore = first.xruns();
        ASSERT_TRUE(output.open(round % 2 == 0 ? "Controle A:in" : "Controle B:in"));
        ASSERT_TRUE(output.isOpen());
        const std::uint8_t message[] = { 0xB0, (std::uint8_t) (round >> 7), (std::uint8_t) (round & 0x7f) };
        ASSERT_TRUE(output.send(message, 3));
        if (! arrives(device, { 0xB0, round >> 7, round & 0x7f }))
            (first.xruns() != xrunsBefore ? lostInXruns : lost).add(juce::String(round));
    }
    EXPECT_TRUE(lost.isEmpty()) << "lost in rounds " << lost.joinIntoString(" ");
    EXPECT_LT(lostInXruns.size(), 20) << "lost in rounds with an xrun " << lostInXruns.joinIntoString(" ");
    EXPECT_FALSE(output.open("Controle C:in")) << "no such port";
}
