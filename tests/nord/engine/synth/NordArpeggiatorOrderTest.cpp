/*
 * Checks the order, timing and gains of the synth's arpeggiator. Keys sent with noteOn() become
 * held notes, and a step picks from them and starts voices marked as the arpeggiator's own. Some
 * tests call arpStep() or nextArpIndex() directly and so leave the clock out; others render frames
 * and let the clock or the host position trigger the steps. Results are read from the voices:
 * start order tells which is newest, and the key-down flag tells a sounding note from a releasing
 * one.
 */
#include "nord/engine/synth/NordSynthArpeggiator.h"
#include "nord/engine/synth/NordSynthVoiceSet.h"
#include "nord/engine/synth/NordSynthVoiceTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using synthtest::analogParameters;
using synthtest::makeSet;
using synthtest::renderFrames;

namespace
{
NordSynthVoiceParameters arpParameters(int order, int range = 0)
{
    auto p = analogParameters();
    p.arpOn = 1;
    p.arpNoteOrder = order;
    p.arpRangeSemitones = range;
    return p;
}

// The note of the arpeggiator's newest sounding voice (-1: none).
int newestArpNote(const NordSynthVoiceSet& set)
{
    int note = -1;
    // Start orders count from 1, so 0 is below every real voice.
    uint64_t newest = 0;
    for (int i = 0; i < NordSynthVoiceSet::kVoices; ++i)
    {
        const auto& v = set.voice(i);
        // A released voice can still be active while it fades, so keyDown is needed to see a rest
        // as silence.
        if (v.active && v.byArpeggiator && v.keyDown && v.startOrder > newest)
        {
            newest = v.startOrder;
            note = v.note;
        }
    }
    return note;
}

std::vector<int> stepNotes(NordSynthVoiceSet& set, int steps)
{
    std::vector<int> notes;
    for (int i = 0; i < steps; ++i)
    {
        // No audio is rendered between steps, so released notes may still be fading; they are
        // filtered out by their key-down flag.
        set.arpStep();
        notes.push_back(newestArpNote(set));
    }
    return notes;
}

int keyDownArpVoices(const NordSynthVoiceSet& set)
{
    int n = 0;
    for (int i = 0; i < NordSynthVoiceSet::kVoices; ++i)
        n += (set.voice(i).active && set.voice(i).byArpeggiator && set.voice(i).keyDown) ? 1 : 0;
    return n;
}
} // namespace

TEST(NordArpeggiatorOrder, NoteOrdersPlayTheHeldKeysInTheirOrder)
{
    struct Case
    {
        int order;
        std::vector<int> keys;
        std::vector<int> expected;
    };
    // Order 0 climbs, 1 descends, 2 goes up and down without repeating the end notes, and 4 keeps
    // the order of playing. With two keys, order 2 simply alternates.
    const Case cases[] {
        { 0, { 64, 60, 67 }, { 60, 64, 67, 60, 64, 67, 60 } },
        { 1, { 64, 60, 67 }, { 67, 64, 60, 67, 64, 60, 67 } },
        { 2, { 64, 60, 67 }, { 60, 64, 67, 64, 60, 64, 67 } }, // 1, 2, 3, 2, 1, 2, 3
        { 2, { 60, 62, 64, 65 }, { 60, 62, 64, 65, 64, 62, 60, 62 } },
        { 4, { 64, 60, 67 }, { 64, 60, 67, 64, 60, 67, 64 } },
        { 2, { 60, 64 }, { 60, 64, 60, 64, 60 } },
    };
    for (const auto& c : cases)
    {
        auto set = makeSet(arpParameters(c.order));
        for (const int k : c.keys)
            set->noteOn(k, 0.8f, 1.0f);
        EXPECT_EQ(keyDownArpVoices(*set), 0); // held keys do not sound by themselves
        EXPECT_EQ(stepNotes(*set, (int) c.expected.size()), c.expected) << "order " << c.order;
        EXPECT_EQ(keyDownArpVoices(*set), 1); // each step releases the note before it
    }
}

TEST(NordArpeggiatorOrder, RangeAddsOctaveCopiesWithinItsSemitones)
{
    // The range is measured from 60, not from each key: 72 is 12 above it, but 76, the copy of 64,
    // is 16 above and needs the wider range.
    struct Case
    {
        int range;
        std::vector<int> expected;
    };
    for (const Case& c :
         { Case { 12, { 60, 64, 72, 60 } }, Case { 16, { 60, 64, 72, 76, 60 } }, Case { 0, { 60, 64, 60 } } })
    {
        auto set = makeSet(arpParameters(0, c.range));
        set->noteOn(60, 0.8f, 1.0f);
        set->noteOn(64, 0.8f, 1.0f);
        EXPECT_EQ(stepNotes(*set, (int) c.expected.size()), c.expected) << "range " << c.range;
    }
}

TEST(NordArpeggiatorOrder, SkipPatternGoesTwoForwardOneBack)
{
    auto p = arpParameters(0);
    p.arpSkipPattern = 1;
    auto set = makeSet(p);
    std::vector<int> got;
    for (int i = 0; i < 12; ++i)
        got.push_back(set->nextArpIndex(4));
    // Two forward and one back gives 0, 2, 1, 3, 2; the next move would reach 4, past the last
    // index, and yields 3 instead. The pattern then starts over, so 12 calls cover it twice.
    EXPECT_EQ(got, (std::vector<int> { 0, 2, 1, 3, 2, 3, 0, 2, 1, 3, 2, 3 }));
}

TEST(NordArpeggiatorOrder, RandomOrderReachesEveryNote)
{
    auto set = makeSet(arpParameters(3));
    std::set<int> seen;
    // With even draws, the chance of missing one of five notes in 200 tries is negligible.
    for (int i = 0; i < 200; ++i)
    {
        const int j = set->nextArpIndex(5);
        ASSERT_GE(j, 0);
        ASSERT_LT(j, 5);
        seen.insert(j);
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST(NordArpeggiatorOrder, ARestReleasesAndATieKeepsTheNote)
{
    auto p = arpParameters(0);
    // Each step has two bits, step n at bit 2n: 2 is a tie and 3 a rest.
    p.arpStepMask = (2u << 2) | (3u << 6); // step 1 ties, step 3 rests
    auto set = makeSet(p);
    set->noteOn(60, 0.8f, 1.0f);
    set->noteOn(64, 0.8f, 1.0f);
    set->arpStep(); // step 0 plays 60
    EXPECT_EQ(newestArpNote(*set), 60);
    set->arpStep(); // step 1 plays 64 and ties
    EXPECT_EQ(newestArpNote(*set), 64);
    set->arpStep(); // step 2: the tie keeps 64 sounding
    EXPECT_EQ(newestArpNote(*set), 64);
    EXPECT_EQ(set->arpGateLength(), 0.5f);
    set->arpStep(); // step 3 rests
    // The rest also ends the note that the tie had carried over.
    EXPECT_EQ(newestArpNote(*set), -1);
}

TEST(NordArpeggiatorOrder, GateModeAccentsAndPansTheStepGains)
{
    auto p = arpParameters(0);
    p.arpMode = 2;
    // Accents and pans use two bits a step as well, so step 2 is found at bit 4.
    p.arpAccentMask = 1u;    // step 0 accented
    p.arpPanMask = 1u << 4;  // step 2 left
    p.arpStepMask = 3u << 6; // step 3 rests
    auto set = makeSet(p);
    set->noteOn(60, 0.8f, 1.0f);
    EXPECT_EQ(keyDownArpVoices(*set), 0);
    EXPECT_TRUE(set->voice(0).active); // gate mode plays the keys as they are
    // Left and right gains. An accent is about +3 dB and a plain step about -3 dB; panning left
    // mutes the right side and a rest mutes both.
    const float expected[4][2] {
        { 1.4125399f, 1.4125399f }, { 0.707946f, 0.707946f }, { 0.707946f, 0.0f }, { 0.0f, 0.0f }
    };
    for (const auto& e : expected)
    {
        set->arpStep();
        EXPECT_FLOAT_EQ(set->arpGateTarget(0), e[0]);
        EXPECT_FLOAT_EQ(set->arpGateTarget(1), e[1]);
    }
}

TEST(NordArpeggiatorOrder, FreeRunningStepsFallOnChunkBoundaries)
{
    auto p = arpParameters(0);
    p.arpKeySync = 1;
    p.arpRate = 8.0f; // 6000 frames a step at 48 kHz
    auto set = makeSet(p);
    set->noteOn(60, 0.8f, 1.0f);
    set->noteOn(62, 0.8f, 1.0f);
    // Does not ask for active or keyDown, because each note is released halfway through its step
    // and would otherwise drop out of the count.
    auto newestStart = [&] {
        uint64_t n = 0;
        for (int i = 0; i < NordSynthVoiceSet::kVoices; ++i)
            n = std::max(n, set->voice(i).startOrder);
        return n;
    };
    // With key sync the first key starts a step at once, without any rendering.
    EXPECT_EQ(newestStart(), 1u);
    // One frame short of the step, so a clock that runs early is caught here and one that runs
    // late by the next single frame.
    renderFrames(*set, 5999, 1300);
    EXPECT_EQ(newestStart(), 1u);
    EXPECT_EQ(keyDownArpVoices(*set), 0); // released at half a step
    renderFrames(*set, 1, 1);
    EXPECT_EQ(newestStart(), 2u);
    renderFrames(*set, 6000, 1300);
    EXPECT_EQ(newestStart(), 3u);
    EXPECT_EQ(set->activeVoiceCount() > 0, true);
}

TEST(NordArpeggiatorOrder, HeldKeysRefreshAndTheSeventeenthReplacesTheOldest)
{
    auto set = makeSet(arpParameters(0));
    set->noteOn(60, 0.5f, 1.0f);
    // The same key again updates its entry instead of adding a second one.
    set->noteOn(60, 0.9f, 1.0f);
    EXPECT_EQ(set->heldNoteCount(), 1);
    EXPECT_FLOAT_EQ(set->heldKey(0).velocity, 0.9f);
    // Keys 61 to 75 join 60, which fills all 16 entries.
    for (int k = 1; k < 16; ++k)
        set->noteOn(60 + k, 0.8f, 1.0f);
    EXPECT_EQ(set->heldNoteCount(), 16);
    set->noteOn(100, 0.8f, 1.0f);
    EXPECT_EQ(set->heldNoteCount(), 16);
    EXPECT_EQ(set->heldKey(0).note, 100);  // the entry of 60 (oldest) was taken
    EXPECT_EQ(set->activeVoiceCount(), 1); // held keys keep the layer awake between steps
}

TEST(NordArpeggiatorOrder, NearestDivisionPicksTheClosestInLogDistance)
{
    // By ratio, 6 is 1.2 times 5, while 4 would be a factor of 1.25 away; by plain difference the
    // two would tie.
    EXPECT_EQ(NordSynth::nearestDivision(5.0), 6.0);
    // Zero has no logarithm, so it must be caught and give the smallest division; values above the
    // range give the largest.
    EXPECT_EQ(NordSynth::nearestDivision(0.0), 2.0);
    EXPECT_EQ(NordSynth::nearestDivision(1000.0), 512.0);
    // 8 steps a second at 120 BPM (2 beats a second) is 128 steps per 32 beats.
    EXPECT_EQ(NordSynth::syncDivision(8.0, 2.0 / 48000.0, 48000.0), 128.0);
}

TEST(NordArpeggiatorOrder, HostSyncPullsThePhaseAndARestartStepsWithTheNextKey)
{
    auto p = arpParameters(0);
    p.arpTempoSync = 1;
    p.arpRate = 8.0f; // at 120 BPM: 128 steps per 32 beats, a step every quarter beat
    auto set = makeSet(p);
    const double beatsPerSample = 2.0 / 48000.0;
    auto starts = [&] {
        uint64_t n = 0;
        for (int i = 0; i < NordSynthVoiceSet::kVoices; ++i)
            n = std::max(n, set->voice(i).startOrder);
        return n;
    };
    set->syncToHost(0.0, beatsPerSample);
    set->noteOn(60, 0.8f, 1.0f);
    EXPECT_EQ(starts(), 0u);       // no key sync: the clock decides
    renderFrames(*set, 5400, 600); // 0.9 of a step
    EXPECT_EQ(starts(), 0u);
    // The host is already 0.05 step past the next boundary: the next render steps at once.
    set->syncToHost(1.0125, beatsPerSample);
    renderFrames(*set, 1, 1);
    EXPECT_EQ(starts(), 1u);

    // A transport restart with no key held waits for the next key, which steps at once.
    auto q = makeSet(p);
    q->syncToHost(0.0, beatsPerSample);
    // Unlike the first key above, which waited for the clock, the key after a restart starts a
    // step itself.
    q->restartArpeggiator();
    q->noteOn(64, 0.8f, 1.0f);
    EXPECT_EQ(newestArpNote(*q), 64);
}

TEST(NordArpeggiatorOrder, ChordModeMovesAWindowOfAsManyNotesAsKeysAndAccentsRaiseVelocity)
{
    auto p = arpParameters(0, 16);
    p.arpMode = 1;
    p.arpAccentMask = 1u << 2; // step 1 accented
    auto set = makeSet(p);
    set->noteOn(60, 0.5f, 1.0f);
    set->noteOn(64, 0.5f, 1.0f);
    auto sounding = [&] {
        // Velocity 0.5 is 63.5 of 127, which rounds to step 64.
        std::vector<std::pair<int, int>> notes; // (note, velocity step)
        for (int i = 0; i < NordSynthVoiceSet::kVoices; ++i)
        {
            const auto& v = set->voice(i);
            if (v.active && v.byArpeggiator && v.keyDown)
                notes.emplace_back(v.note, v.velocityStep);
        }
        // Voices sit in slot order, so they are sorted to compare by note.
        std::sort(notes.begin(), notes.end());
        return notes;
    };
    set->arpStep();
    EXPECT_EQ(sounding(), (std::vector<std::pair<int, int>> { { 60, 64 }, { 64, 64 } }));
    set->arpStep(); // accented: 0.5 + 56/127 gives step 120
    EXPECT_EQ(sounding(), (std::vector<std::pair<int, int>> { { 64, 120 }, { 72, 120 } }));
    set->arpStep();
    EXPECT_EQ(sounding(), (std::vector<std::pair<int, int>> { { 72, 64 }, { 76, 64 } }));
    set->arpStep();
    // The notes are 60, 64, 72 and 76, and the window of two moves up by one each step. After 72
    // and 76 it returns to the start rather than pairing 76 with 60.
    EXPECT_EQ(sounding(), (std::vector<std::pair<int, int>> { { 60, 64 }, { 64, 64 } }));
}

TEST(NordArpeggiatorOrder, GateModeGatesThePlayedNotesStepByStep)
{
    auto p = arpParameters(0);
    p.arpMode = 2;
    p.arpKeySync = 1;
    p.arpAccentMask = 1u; // step 0 accented
    p.arpRate = 8.0f;     // 6000 frames a step, the gate open for the first half
    auto set = makeSet(p);
    set->noteOn(69, 0.8f, 1.0f);
    const auto open = renderFrames(*set, 2000);
    // The gain glides to its target; with 0.8 ms being about 38 frames, 2000 frames are ample to
    // settle.
    EXPECT_NEAR(set->arpGateGain(0), 1.4125399f, 1e-3f);
    // Covers frames 2000 to 3499, so the gate closes 1000 frames into this part and has 500 left
    // to fade.
    const auto closed = renderFrames(*set, 1500);
    EXPECT_NEAR(set->arpGateGain(0), 0.0f, 1e-3f);
    EXPECT_GT(tavreltest::rms(open.left, 1000), 0.05);
    // Offset 1300 here is frame 3300, nearly eight time constants after the gate closed.
    EXPECT_LT(tavreltest::rms(closed.left, 1300), 0.001); // closed at frame 3000, faded within 0.8 ms time constants
    // Ends at frame 6300, 300 frames into the second step.
    renderFrames(*set, 2800);                             // the next step (not accented) opens the gate again
    EXPECT_NEAR(set->arpGateGain(0), 0.707946f, 1e-3f);
}
