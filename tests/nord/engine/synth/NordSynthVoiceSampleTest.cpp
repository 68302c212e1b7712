/*
 * Plays sample voices from a synthetic bank and checks pitch, loop ends, layer choice, tolerance
 * of odd settings and real-time behaviour. Each test edits the bank's settings, sample or layer
 * data, builds a voice set around it, starts notes and then looks at the rendered audio or at the
 * voices themselves. The banks are made afresh in each test, or in each pass of its loop, so edits
 * do not carry over.
 */
#include "nord/engine/synth/NordSynthVoiceSet.h"
#include "nord/engine/synth/NordSynthVoiceTestSupport.h"
#include "nord/engine/synth/SyntheticSampleBank.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using synthtest::renderFrames;
using synthtest::SyntheticSampleBank;

namespace
{
// Overrides the oscillator kind with 0, the sample oscillator, so a caller's parameters need hold
// just the settings under test. The bank should be edited before the first note, since some of its
// settings are taken up at note-on.
std::unique_ptr<NordSynthVoiceSet> makeSampleSet(std::shared_ptr<SyntheticSampleBank> bank,
                                                 NordSynthVoiceParameters p = {}, double rate = 48000.0)
{
    p.oscillatorKind = 0;
    auto set = std::make_unique<NordSynthVoiceSet>();
    set->setParameters(p);
    set->prepare(rate, 512);
    set->setSampleBank(bank);
    return set;
}
} // namespace

TEST(NordSynthVoiceSample, SamplesPlayAtTheRatioOfTheirRootKey)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto bank = std::make_shared<SyntheticSampleBank>(rate);
        // The root key 60 sounds at 440 Hz. Key 72 doubles that, and key 55 gives 440 x 2^(-5/12)
        // = 329.63. The bank is made at the output rate, so the key alone sets the ratio.
        for (const auto& [note, hz] : { std::pair<int, double> { 60, 440.0 }, { 72, 880.0 }, { 55, 329.63 } })
        {
            auto set = makeSampleSet(bank, {}, rate);
            set->noteOn(note, 0.8f, 1.0f);
            const auto out = renderFrames(*set, (int) rate / 2);
            EXPECT_NEAR(tavreltest::strongestHz(out.left, rate, (size_t) rate / 10, (size_t) rate / 4, 200, 1200), hz,
                        0.5)
                << note << " at " << rate;
            // A mono sample plays the same data on both sides.
            EXPECT_EQ(std::memcmp(out.left.data(), out.right.data(), out.left.size() * sizeof(float)), 0);
        }
    }
}

TEST(NordSynthVoiceSample, ALoopThatHalvesEachPassEndsTheVoiceAfterSeventeenPasses)
{
    auto bank = std::make_shared<SyntheticSampleBank>(48000.0, 1000);
    bank->zoneA.forcedLoop = true;
    bank->sampleA.loopStart = 200;
    bank->sampleA.loopLength = 100;
    bank->sampleA.loopDecay = 0.5f;
    auto set = makeSampleSet(bank);
    set->noteOn(60, 0.8f, 1.0f);
    // At the root key one frame plays one sample: 200 frames lead in, 1600 make sixteen passes,
    // and 50 more reach the middle of the seventeenth.
    renderFrames(*set, 200 + 16 * 100 + 50, 64); // sixteen passes: gain 2^-16 is still heard
    EXPECT_TRUE(set->voice(0).active);
    // Now at frame 1950, past the end of the seventeenth pass at 1900. The gain would drop to
    // 2^-17 there, and the voice stops instead.
    renderFrames(*set, 100, 64);
    EXPECT_FALSE(set->voice(0).active);
}

TEST(NordSynthVoiceSample, ASampleWithoutALoopEndsAtItsLastFrame)
{
    auto bank = std::make_shared<SyntheticSampleBank>(48000.0, 1000);
    auto set = makeSampleSet(bank);
    set->noteOn(60, 0.8f, 1.0f);
    // Stops two frames short of the 1000 in the sample; the next call goes two past them, so the
    // end is caught within four frames.
    renderFrames(*set, 998);
    EXPECT_TRUE(set->voice(0).active);
    renderFrames(*set, 4);
    EXPECT_FALSE(set->voice(0).active);
}

TEST(NordSynthVoiceSample, QuickRepeatsCycleThroughTheLayersOfTheKey)
{
    auto bank = std::make_shared<SyntheticSampleBank>(48000.0);
    bank->layers.layered = 1;
    bank->layers.highestLayeredNote = 127;
    bank->layers.perNoteTyping = 1;
    bank->layers.alternateClass[60] = 1;
    bank->layers.alternateNote[60][0] = 62; // layer 1 plays note 62's zone
    auto set = makeSampleSet(bank);
    std::vector<int> roots;
    for (int i = 0; i < 5; ++i)
    {
        set->noteOn(60, 0.8f, 1.0f);
        // Earlier strikes are not released and may still sound, so the newest voice is found by
        // its start order. If none is active, root stays -1 and the list comparison fails.
        uint64_t newest = 0;
        int root = -1;
        for (int v = 0; v < NordSynthVoiceSet::kVoices; ++v)
            if (set->voice(v).active && set->voice(v).startOrder > newest)
            {
                newest = set->voice(v).startOrder;
                root = set->voice(v).zone->rootKey;
            }
        roots.push_back(root);
        renderFrames(*set, 4800); // 0.1 s: a quick repeat
    }
    // First strike: no repeat (one-entry cycle, layer 0); then positions 1, 2, 1, 2 of the three-entry cycle.
    EXPECT_EQ(roots, (std::vector<int> { 60, 60, 62, 60, 62 }));

    // Slow repeats stay on layer 0.
    auto slow = makeSampleSet(bank);
    // Each strike is released and followed by 96000 frames, two seconds, against the 0.1 s of the
    // quick repeats above.
    for (int i = 0; i < 3; ++i)
    {
        slow->noteOn(60, 0.8f, 1.0f);
        slow->noteOff(60);
        renderFrames(*slow, 96000, 4096);
    }
    for (int v = 0; v < NordSynthVoiceSet::kVoices; ++v)
    {
        if (!slow->voice(v).active)
            continue;
        EXPECT_EQ(slow->voice(v).zone->rootKey, 60);
    }
}

TEST(NordSynthVoiceSample, HostileSettingBytesPlayAsTheirNearestValidValues)
{
    auto hostile = std::make_shared<SyntheticSampleBank>(48000.0);
    auto valid = std::make_shared<SyntheticSampleBank>(48000.0);
    // Both banks get these values, including the out-of-range ones, so a difference in sound can
    // come just from the three settings that are set apart below.
    for (auto* b : { hostile.get(), valid.get() })
    {
        b->settings.enabled = 1;
        b->settings.toneCurve.curveType = 9;
        b->layers.layered = 1;
        b->layers.highestLayeredNote = 255;
        b->layers.perNoteTyping = 1;
        b->layers.alternateNote[60][1] = 250;
        b->layers.unisonGains[2][0] = 0.5f;
        b->layers.unisonGains[2][1] = 0.7f;
        b->layers.unisonGains[2][2] = 0.9f;
    }
    // Three pairs follow, each an out-of-range value beside the one it should act as: 200 as 5, 77
    // as 2 and 99 as 3.
    hostile->settings.toneType = 200;
    valid->settings.toneType = 5;
    hostile->layers.layerClass[60] = 77;
    valid->layers.layerClass[60] = 2;
    hostile->layers.alternateClass[60] = 99;
    valid->layers.alternateClass[60] = 3;
    NordSynthVoiceParameters p;
    p.unisonMode = 3;
    auto a = makeSampleSet(hostile, p);
    auto b = makeSampleSet(valid, p);
    a->noteOn(60, 0.8f, 1.0f);
    b->noteOn(60, 0.8f, 1.0f);
    const auto x = renderFrames(*a, 4800);
    const auto y = renderFrames(*b, 4800);
    EXPECT_EQ(std::memcmp(x.left.data(), y.left.data(), x.left.size() * sizeof(float)), 0);
    // Two silent renders would also match, so the sound must have some level too.
    EXPECT_GT(tavreltest::rms(x.left), 0.01);
}

TEST(NordSynthVoiceSample, ModulatedSampleVoicesStayFiniteAndAllocateNothing)
{
    auto bank = std::make_shared<SyntheticSampleBank>(48000.0);
    auto& s = bank->settings;
    s.enabled = 1;
    s.toneType = 4;
    s.toneCurve.frequency[0] = 300;
    s.toneCurve.frequency[1] = 1200;
    s.toneCurve.frequency[2] = 5000;
    s.toneCurve.gainA[1] = 40;
    s.toneCurve.gainB[1] = -30;
    s.tremoloOn = s.vibratoOn = s.vibratoKeyScaling = s.toneOn = s.driftOn = 1;
    s.tremoloDepth[1] = 40;
    s.vibratoDepth[1] = 60;
    s.toneCutoff[1] = 60;
    s.randomDepth = s.randomRate = 50;
    s.driftRate = 200;
    s.driftPitch = s.driftAmplitude = s.driftTone = 60;
    bank->zoneA.forcedLoop = true;
    bank->sampleA.loopStart = 1000;
    bank->sampleA.loopLength = 48000;
    NordSynthVoiceParameters p;
    p.vibratoMode = 2;
    p.sampleLayerFlag = 1;
    p.unisonMode = 2;
    auto set = makeSampleSet(bank, p);
    std::vector<float> l(512), r(512);
    // Created after the set and the buffers, whose own allocations would otherwise count. From
    // here on, both note-on and render must do without the heap.
    tavreltest::AllocationProbe probe;
    double energy = 0.0;
    for (int block = 0; block < 60; ++block)
    {
        // Starts a new key every sixth block, ten in all from 48 to 57, so notes begin while older
        // ones are still modulated.
        if (block % 6 == 0)
            set->noteOn(48 + block / 6, 0.7f, 1.0f);
        // Clearing the buffers makes the energy sum cover this block's sound alone.
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        set->render(l.data(), r.data(), 512);
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_TRUE(std::isfinite(l[(size_t) i]) && std::isfinite(r[(size_t) i]));
            energy += l[(size_t) i] * l[(size_t) i];
        }
    }
    EXPECT_EQ(probe.count(), 0);
    EXPECT_GT(energy, 1.0);
}

TEST(NordSynthVoiceSample, ANanInTheSampleDataSilencesOnlyTheFramesItTouches)
{
    auto bank = std::make_shared<SyntheticSampleBank>(48000.0);
    // At the root key the sample advances one entry a frame, so the bad value is met around frame
    // 1000 of the 9600.
    bank->data[1000] = std::nanf("");
    bank->settings.enabled = 1;
    bank->settings.toneType = 0; // the zone tone's one-poles run on every sample
    NordSynthVoiceParameters p;
    // The filter keeps state from frame to frame as the one-poles do. A NaN that got into either
    // would spoil all later output, not just the frames near the bad entry.
    p.filter.on = 1;
    auto set = makeSampleSet(bank, p);
    set->noteOn(60, 0.8f, 1.0f);
    const auto out = renderFrames(*set, 9600);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    EXPECT_GT(tavreltest::rms(out.left, 500, 990), 0.01);
    EXPECT_GT(tavreltest::rms(out.left, 4800), 0.01); // it sounds again after the broken frames
}

TEST(NordSynthVoiceSample, TheZoneToneFollowsTheBanksSettingsBlock)
{
    // The tone type is set in both passes, so the enable flag alone decides the result.
    for (const bool enabled : { false, true })
    {
        auto bank = std::make_shared<SyntheticSampleBank>(48000.0);
        bank->settings.enabled = enabled ? 1 : 0;
        bank->settings.toneType = 1; // two one-poles from the tone gain
        bank->settings.toneCurveKey[0] = bank->settings.toneCurveKey[1] = bank->settings.toneCurveKey[2] = 30;
        NordSynthVoiceParameters p;
        p.sampleStartMode = 1; // the tone does not follow velocity
        auto set = makeSampleSet(bank, p);
        set->noteOn(60, 0.8f, 1.0f);
        // The tone is set up by the note-on itself, so it can be checked before a single frame is
        // rendered. Type 1 gives two one-poles; with the block disabled the count is 0 despite
        // that type.
        EXPECT_EQ(set->voice(0).zoneTone.active, enabled);
        EXPECT_EQ(set->voice(0).zoneTone.count, enabled ? 2 : 0);
    }
}
