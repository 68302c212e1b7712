// The program's MIDI output on a real JACK server, to controllers the test
// plugs in as JACK clients.
#include "platform/JackMidiOutput.h"
#include "support/JackMidiDevice.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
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
