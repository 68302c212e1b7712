// The clock the stage-keyboard session's synth layers follow: its rate, its
// phase across blocks and the restart points the clock modes put at the first
// key of a phrase, checked against numbers worked by hand.
#include "engine/voice/NordLayerSync.h"

#include <gtest/gtest.h>

namespace
{
// Every channel takes every key of its own MIDI channel (channel c listens to
// MIDI channel c + 1); `silent` channels play no new notes.
struct SyncTestGate : NordLayerSync::ChannelGate
{
    std::uint32_t silent = 0;
    bool accepts(int c, int midiChannel, int) const noexcept override { return midiChannel == c + 1; }
    bool isPlaying(int c) const noexcept override { return (silent & (1u << c)) == 0; }
};

NordLayerSync::Session syncTestSession(int clockMode, int tempo = 120)
{
    NordLayerSync::Session s;
    s.active = true;
    s.gainMask = 0b111;
    s.syncMask = 0b011;
    s.tempo = tempo;
    s.clockMode = clockMode;
    return s;
}

struct SyncTestEvent
{
    int position;
    juce::MidiMessage message;
};

juce::MidiBuffer syncTestMidi(std::initializer_list<SyncTestEvent> events)
{
    juce::MidiBuffer m;
    for (const auto& e : events)
        m.addEvent(e.message, e.position);
    return m;
}
} // namespace

TEST(NordLayerSync, BeatsPerSampleIsTheClampedTempoOverSixtyTimesTheRate)
{
    struct Case { int tempo; double fs, expected; };
    for (const auto c : { Case { 120, 48000.0, 120.0 / 2880000.0 }, Case { 20, 44100.0, 30.0 / 2646000.0 },
                          Case { 400, 96000.0, 300.0 / 5760000.0 }, Case { 300, 48000.0, 300.0 / 2880000.0 } })
    {
        NordLayerSync sync;
        SyncTestGate gate;
        sync.beginBlock(syncTestSession(0, c.tempo), c.fs, nullptr, 512, gate);
        EXPECT_DOUBLE_EQ(sync.beatsPerSample(), c.expected) << c.tempo;
        // The next block starts where this one ended.
        sync.beginBlock(syncTestSession(0, c.tempo), c.fs, nullptr, 512, gate);
        EXPECT_DOUBLE_EQ(sync.basePhase(), 512.0 * c.expected);
        EXPECT_DOUBLE_EQ(sync.phaseAt(100), 612.0 * c.expected);
    }
}

// 120 beats a minute at 48 kHz: a beat is 24000 samples.
TEST(NordLayerSync, ClockModesRestartAtTheFirstKeyOfAPhrase)
{
    const auto midi = syncTestMidi({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) },
                                     { 24000, juce::MidiMessage::noteOff(1, 60) },        // key up at beat 1
                                     { 36000, juce::MidiMessage::noteOn(1, 62, (juce::uint8) 100) }, // beat 1.5: 0.5 away
                                     { 40000, juce::MidiMessage::noteOff(1, 62) },        // key up at beat 5/3
                                     { 76000, juce::MidiMessage::noteOn(2, 64, (juce::uint8) 100) } }); // 1.5 beats later
    struct Case { int mode; std::vector<int> restarts; double endPhase; };
    for (const auto& c : { Case { 0, {}, 4.0 },
                           // Mode 1: the first key sits on the key-up phase 0 (no
                           // restart), the second within a beat of the key-up.
                           Case { 1, { 76000 }, 20000.0 / 24000.0 },
                           Case { 2, { 0, 36000, 76000 }, 20000.0 / 24000.0 } })
    {
        NordLayerSync sync;
        SyncTestGate gate;
        sync.beginBlock(syncTestSession(c.mode), 48000.0, &midi, 96000, gate);
        ASSERT_EQ(sync.restartCount(), (int) c.restarts.size()) << c.mode;
        for (size_t i = 0; i < c.restarts.size(); ++i)
            EXPECT_EQ(sync.restartPoint((int) i), c.restarts[i]) << c.mode;
        EXPECT_NEAR(sync.keyUpPhase(), c.mode == 2 ? 4000.0 / 24000.0 : 40000.0 / 24000.0, 1e-12) << c.mode;
        EXPECT_NEAR(sync.phaseAt(96000), c.endPhase, 1e-12) << c.mode;
        EXPECT_EQ(sync.heldCount(1), 1);
        // The phase inside the block counts from the last restart before it.
        if (c.mode == 2)
        {
            EXPECT_NEAR(sync.phaseAt(50000), 14000.0 / 24000.0, 1e-12);
        }
    }
}

// Mode 1 measures the distance round a 32-beat cycle: a key 31.5 beats after
// the last key-up is half a beat away.
TEST(NordLayerSync, ModeOneCountsTheDistanceRoundThirtyTwoBeats)
{
    for (const auto& [later, restarts] : { std::pair<int, int> { 31 * 24000 + 12000, 0 }, { 30 * 24000, 1 } })
    {
        NordLayerSync sync;
        SyncTestGate gate;
        const auto first = syncTestMidi({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) },
                                          { 10, juce::MidiMessage::noteOff(1, 60) } });
        sync.beginBlock(syncTestSession(1), 48000.0, &first, 100, gate);
        const double keyUp = sync.keyUpPhase();
        EXPECT_NEAR(keyUp, 10.0 / 24000.0, 1e-12);
        const auto second = syncTestMidi({ { later - 100 + 10, juce::MidiMessage::noteOn(2, 60, (juce::uint8) 100) } });
        sync.beginBlock(syncTestSession(1), 48000.0, &second, later + 1000, gate);
        EXPECT_EQ(sync.restartCount(), restarts) << later;
    }
}

TEST(NordLayerSync, OnlyTheSessionsSyncedPlayingChannelsCount)
{
    NordLayerSync sync;
    SyncTestGate gate;
    gate.silent = 0b010;
    // Channel 2 is in the session but not synced, channel 1 does not play, and
    // channel 3 is outside the session: none of their keys restarts the clock.
    const auto midi = syncTestMidi({ { 5, juce::MidiMessage::noteOn(3, 60, (juce::uint8) 100) },
                                     { 6, juce::MidiMessage::noteOn(2, 60, (juce::uint8) 100) },
                                     { 7, juce::MidiMessage::noteOn(4, 60, (juce::uint8) 100) } });
    sync.beginBlock(syncTestSession(2), 48000.0, &midi, 256, gate);
    EXPECT_EQ(sync.restartCount(), 0);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(sync.heldCount(c), 0) << c;
}

TEST(NordLayerSync, ResetControllersEndThePhraseAndAtMostEightRestartsAreKept)
{
    NordLayerSync sync;
    SyncTestGate gate;
    juce::MidiBuffer midi;
    for (int k = 0; k < 10; ++k)
    {
        midi.addEvent(juce::MidiMessage::noteOn(1, 60 + k, (juce::uint8) 100), 100 * k);
        midi.addEvent(juce::MidiMessage::controllerEvent(5, k % 2 == 0 ? 123 : 120, 0), 100 * k + 50);
    }
    sync.beginBlock(syncTestSession(2), 48000.0, &midi, 2000, gate);
    ASSERT_EQ(sync.restartCount(), NordLayerSync::kMaxRestarts);
    for (int k = 0; k < NordLayerSync::kMaxRestarts; ++k)
        EXPECT_EQ(sync.restartPoint(k), 100 * k);
    EXPECT_EQ(sync.heldCount(0), 0);
    // The last reset ends its phrase at sample 950; the restarts at 800 and
    // 900 were dropped, so the phase there counts from the one at 700.
    EXPECT_NEAR(sync.keyUpPhase(), (950.0 - 700.0) / 24000.0, 1e-12);
}

TEST(NordLayerSync, AnInactiveSessionGivesNoRateNoRestartsAndForgetsHeldKeys)
{
    NordLayerSync sync;
    SyncTestGate gate;
    const auto midi = syncTestMidi({ { 3, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } });
    sync.beginBlock(syncTestSession(2), 48000.0, &midi, 256, gate);
    ASSERT_EQ(sync.heldCount(0), 1);
    const double end = sync.phaseAt(256);
    auto off = syncTestSession(2);
    off.active = false;
    sync.beginBlock(off, 48000.0, &midi, 256, gate);
    EXPECT_EQ(sync.beatsPerSample(), 0.0);
    EXPECT_EQ(sync.restartCount(), 0);
    EXPECT_EQ(sync.heldCount(0), 0);
    EXPECT_DOUBLE_EQ(sync.phaseAt(200), end); // the phase stands still
    // No rate either without a sample rate.
    sync.beginBlock(syncTestSession(2), 0.0, &midi, 256, gate);
    EXPECT_EQ(sync.beatsPerSample(), 0.0);
    EXPECT_EQ(sync.restartCount(), 0);
}
