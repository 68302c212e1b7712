#include "studio/PianoVisualState.h"

#include <gtest/gtest.h>

#include <atomic>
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

// The MIDI input path and the engine's block processing write one record at
// once while a painter reads it: the input path plays channel 1 through
// noteEvent, the engine plays channel 2 through pedalEvent and works the
// pedal on all channels. No bit of either channel is lost, the strike counts
// are exact, and once both are done and the pedal is up nothing sounds.
TEST(PianoVisualState, TwoWritersAndAReaderShareTheRecord)
{
    auto s = makePianoVisualState();
    constexpr int rounds = 3000;
    std::atomic<bool> writing { true };
    std::atomic<uint32_t> painted { 0 };
    std::thread painter([s, &writing, &painted] {
        uint32_t seen = 0;
        while (writing.load())
            for (size_t n = 21; n <= 108; ++n)
                seen += s->heldChannels[n].load(std::memory_order_relaxed)
                        + s->soundingChannels[n].load(std::memory_order_relaxed)
                        + s->noteOnCounts[n].load(std::memory_order_relaxed) + s->sustainChannels.load();
        painted = seen;
    });
    std::thread inputPath([s] {
        for (int rep = 0; rep < rounds; ++rep)
        {
            const int note = 36 + rep % 24; // below the shared key
            s->noteEvent(M::noteOn(1, note, (juce::uint8) 100));
            s->noteEvent(M::noteOn(1, 60, (juce::uint8) 90)); // the shared key
            s->noteEvent(M::noteOff(1, note));
            s->noteEvent(M::noteOff(1, 60));
        }
    });
    std::thread engine([s] {
        for (int rep = 0; rep < rounds; ++rep)
        {
            const int note = 61 + rep % 24; // above the shared key
            s->globalSustain.store(rep % 7 == 0 ? 1 : 0);
            s->updateSustainIndicator();
            s->pedalEvent(M::controllerEvent(2, 64, rep % 2 == 0 ? 127 : 0), false);
            s->pedalEvent(M::noteOn(2, note, (juce::uint8) 100), false);
            s->pedalEvent(M::noteOn(2, 60, (juce::uint8) 80), false);
            s->pedalEvent(M::noteOff(2, note), false);
            s->pedalEvent(M::noteOn(2, 60, (juce::uint8) 0), false);
        }
        s->globalSustain.store(0);
        s->pedalEvent(M::controllerEvent(2, 64, 0), false);
    });
    inputPath.join();
    engine.join();
    writing = false;
    painter.join();

    // Every key is up on both channels: held bits were changed only by their
    // own channel's writer, each change one read-modify-write.
    for (size_t n = 0; n < 128; ++n)
        EXPECT_EQ(s->heldChannels[n].load(), 0u) << n;
    EXPECT_EQ(s->noteOnCounts[60].load(), 2u * rounds);
    uint32_t strikes = 0;
    for (size_t n = 0; n < 128; ++n)
        strikes += s->noteOnCounts[n].load();
    EXPECT_EQ(strikes, 4u * rounds);

    // A release racing with the pedal may leave a note sounding until the
    // pedal's next lift (the writers share no lock); one more press and lift
    // on the quiet record ends every such note.
    s->pedalEvent(M::controllerEvent(1, 64, 127), false);
    EXPECT_TRUE(s->isSustainShown());
    s->pedalEvent(M::controllerEvent(1, 64, 0), false);
    EXPECT_FALSE(s->isSustainShown());
    for (size_t n = 0; n < 128; ++n)
        EXPECT_EQ(s->soundingChannels[n].load(), 0u) << n;
}

// The pedal as the engine sees it: with the pedal down a released key keeps
// sounding while a held one is still held; lifting it ends only the released
// one, on every channel.
TEST(PianoVisualState, PedalFormSustainsEveryChannelAndKeepsHeldKeys)
{
    auto s = makePianoVisualState();
    s->pedalEvent(M::noteOn(3, 40, (juce::uint8) 100), false);
    s->pedalEvent(M::noteOn(9, 52, (juce::uint8) 100), false);
    s->pedalEvent(M::controllerEvent(1, 64, 100), false);
    EXPECT_EQ(s->sustainChannels.load(), 0xFFFFu);
    s->pedalEvent(M::noteOff(3, 40), false);
    EXPECT_TRUE(s->isSounding(40));
    EXPECT_FALSE(s->isKeyDown(40));
    s->pedalEvent(M::controllerEvent(1, 64, 10), false);
    EXPECT_FALSE(s->isSounding(40));
    EXPECT_TRUE(s->isSounding(52));
    EXPECT_EQ(s->soundingChannels[52].load(), 1u << 8);

    // Controller 121 lifts the pedal too.
    s->pedalEvent(M::controllerEvent(1, 64, 127), false);
    s->pedalEvent(M::noteOff(9, 52), false);
    EXPECT_TRUE(s->isSounding(52));
    s->pedalEvent(M::controllerEvent(4, 121, 0), false);
    EXPECT_EQ(s->pedalDown.load(), 0);
    EXPECT_FALSE(s->isSounding(52));

    // Channel bits outside 1..16 do not exist; a two-strike key counts two.
    s->noteEvent(M::noteOn(16, 100, (juce::uint8) 1));
    s->noteEvent(M::noteOn(16, 100, (juce::uint8) 1));
    EXPECT_EQ(s->heldChannels[100].load(), 1u << 15);
    EXPECT_EQ(s->noteOnCounts[100].load(), 2u);
}
