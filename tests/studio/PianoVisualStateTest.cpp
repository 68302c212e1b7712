#include "studio/PianoVisualState.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using M = juce::MidiMessage;

TEST(PianoVisualState, NoteOnOffAndVelocityZero)
{
    auto s = makePianoVisualState();
    s->noteEvent(M::noteOn(1, 60, (juce::uint8) 100));
    EXPECT_TRUE(s->isKeyDown(60));
    EXPECT_EQ(s->noteOnCounts[60].load(), 1u);
    s->noteEvent(M::noteOn(1, 60, (juce::uint8) 0));
    EXPECT_FALSE(s->isKeyDown(60));
    EXPECT_FALSE(s->isSounding(60));
    s->noteEvent(M::noteOn(1, 60, (juce::uint8) 90));
    s->noteEvent(M::noteOn(1, 60, (juce::uint8) 90));
    EXPECT_EQ(s->noteOnCounts[60].load(), 3u);
}

TEST(PianoVisualState, PerChannelSustain)
{
    auto s = makePianoVisualState();
    s->noteEvent(M::noteOn(2, 60, (juce::uint8) 100));
    s->noteEvent(M::noteOn(2, 64, (juce::uint8) 100));
    s->noteEvent(M::controllerEvent(2, 64, 127));
    s->noteEvent(M::noteOff(2, 60));
    EXPECT_FALSE(s->isKeyDown(60));
    EXPECT_TRUE(s->isSounding(60));
    s->noteEvent(M::controllerEvent(2, 64, 0));
    EXPECT_FALSE(s->isSounding(60));
    EXPECT_TRUE(s->isSounding(64)); // still held

    s->noteEvent(M::controllerEvent(2, 64, 127));
    s->noteEvent(M::noteOff(2, 64));
    s->noteEvent(M::controllerEvent(2, 121, 0));
    EXPECT_FALSE(s->isSounding(64));
}

TEST(PianoVisualState, GlobalSustainAndInvertedPedal)
{
    auto s = makePianoVisualState();
    s->globalSustain = 1;
    EXPECT_EQ(s->updateSustainIndicator(), 255);
    s->pedalEvent(M::noteOn(1, 50, (juce::uint8) 100), false);
    s->pedalEvent(M::noteOff(1, 50), false);
    EXPECT_TRUE(s->isSounding(50));
    s->pedalEvent(M::controllerEvent(1, 64, 0), false); // pedal up, global on
    EXPECT_TRUE(s->isSounding(50));
    s->globalSustain = 0;
    EXPECT_EQ(s->updateSustainIndicator(), 0);
    EXPECT_FALSE(s->isSounding(50));

    s->pedalEvent(M::controllerEvent(1, 64, 0), true);
    EXPECT_EQ(s->pedalDown.load(), 1);
    EXPECT_EQ(s->sustainChannels.load(), 0xFFFFu);
    s->pedalEvent(M::controllerEvent(1, 64, 127), true);
    EXPECT_EQ(s->pedalDown.load(), 0);
    EXPECT_EQ(s->sustainChannels.load(), 0u);
}

TEST(PianoVisualState, AllNotesOffScope)
{
    auto s = makePianoVisualState();
    s->noteEvent(M::noteOn(1, 60, (juce::uint8) 100));
    s->noteEvent(M::noteOn(3, 62, (juce::uint8) 100));
    s->noteEvent(M::allNotesOff(1));
    EXPECT_FALSE(s->isKeyDown(60));
    EXPECT_TRUE(s->isKeyDown(62)); // only channel 1 cleared
    s->pedalEvent(M::allNotesOff(5), false);
    EXPECT_FALSE(s->isKeyDown(62));
    EXPECT_EQ(s->noteOnCounts[60].load(), 1u); // counts kept
}

TEST(PianoVisualState, SystemMessagesIgnored)
{
    auto s = makePianoVisualState();
    s->noteEvent(M::midiStart());
    s->noteEvent(M(0xF8));
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(s->heldChannels[(size_t) n].load(), 0u);
}

TEST(PianoVisualState, ConcurrentChannelsNeverLoseBits)
{
    auto s = makePianoVisualState();
    std::vector<std::thread> threads;
    for (int ch = 1; ch <= 8; ++ch)
        threads.emplace_back([s, ch] {
            for (int rep = 0; rep < 2000; ++rep)
            {
                s->noteEvent(M::noteOn(ch, 60, (juce::uint8) 100));
                if (rep != 1999)
                    s->noteEvent(M::noteOff(ch, 60));
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(s->heldChannels[60].load(), 0xFFu);
    EXPECT_EQ(s->noteOnCounts[60].load(), 8u * 2000u);
}
