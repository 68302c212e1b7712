#include "MidiTestSupport.h"
#include "midi/MidiInputOpener.h"

#include <gtest/gtest.h>

// The machine's inputs are opened through the framework; on a machine without
// MIDI devices nothing opens and nothing fails.
TEST(MidiInputOpener, OpensEveryPresentInputThroughTheFramework)
{
    miditest::Rig rig;
    int announced = 0;
    MidiInputOpener opener(rig.engine, [&](juce::MidiInput* in, bool opened) {
        if (opened)
        {
            rig.engine.getInputPath().registerInput(in);
            ++announced;
        }
        else
            rig.engine.getInputPath().unregisterInput(in);
    });
    const auto present = MidiInputOpener::listInputs();
    const int open = opener.openAll();
    EXPECT_EQ(open, announced);
    EXPECT_LE(open, (int) present.size());
    EXPECT_EQ(opener.openAll(), open); // already open inputs are not opened twice
    opener.closeAll();
    EXPECT_EQ(opener.openCount(), 0);
    if (present.empty())
        GTEST_SKIP() << "no MIDI inputs on this machine";
}
