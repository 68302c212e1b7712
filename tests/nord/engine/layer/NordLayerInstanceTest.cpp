/*
 * Drives piano and synth layers through their public calls, renders blocks offline and checks
 * levels, settings, controllers and rebuild counts. Settings and controller changes wait in the
 * layer until a render takes them up, so most checks of applied state follow a rendered block.
 * Piano layers play a synthetic bank and make sound, while the synth layers get silent voices that
 * keep the values handed to them. Later tests cover cloning, playing without allocation,
 * publication between threads and the mapping from program fields to settings.
 */
#include "NordLayerTestRig.h"

#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/Stage4TestWriter.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tavreldaw::nord;
using namespace nordlayertest;

namespace
{
// Builds a fresh bank on each call, so two layers made here never share samples.
std::unique_ptr<NordLayerInstance> pianoLayer(NordPianoVoiceParameters p = {})
{
    return NordLayerInstance::createPiano(makeBank(), p, kRate, kBlock, "Grand", {});
}

// The raw pointer is taken before the move, because v is null afterwards. It stays good only while
// the returned layer lives. If the factory refuses, the voices are gone when this returns and the
// pointer must not be used.
std::unique_ptr<NordLayerInstance> synthLayer(NordLayerSettings s = {}, NordSilentSynthVoices** voices = nullptr)
{
    auto v = std::make_unique<NordSilentSynthVoices>();
    if (voices != nullptr)
        *voices = v.get();
    return NordLayerInstance::createSynth(std::move(v), s, true, kRate, kBlock, "Lead", {});
}

// Uses EXPECT because ASSERT needs a function that returns void. A failed parse is reported, but
// the program is still returned and the calling test goes on with it.
Stage4Program decodeLayerProgram(const nordtest::ProgramFile& f)
{
    const auto b = f.bytes();
    juce::String error;
    auto p = parseStage4Container(b.data(), b.size(), "x", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}
} // namespace

TEST(NordLayerInstance, FactoriesRefuseUnusableInputs)
{
    EXPECT_EQ(NordLayerInstance::createPiano(nullptr, {}, kRate, kBlock, "x", {}), nullptr);
    auto empty = std::make_shared<SyntheticPianoBank>(); // no strokes
    EXPECT_EQ(NordLayerInstance::createPiano(empty, {}, kRate, kBlock, "x", {}), nullptr);
    EXPECT_EQ(empty.use_count(), 1); // the refused bank is not kept

    NordLayerSettings samples;
    // The silent voices report no usable sample bank, so kind 0 has nothing to play. The same
    // voices with default settings are accepted just below, which pins the refusal on the
    // oscillator kind.
    samples.oscillatorKind = 0; // sample oscillator without a sample file
    EXPECT_EQ(synthLayer(samples), nullptr);
    auto synth = synthLayer();
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->getLabel(), "Nord Synth");

    // A rate of 0 is no reason to refuse: the layer is built and reports 8000 instead.
    auto slow = NordLayerInstance::createPiano(makeBank(), {}, 0.0, kBlock, "x", {});
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->getSampleRate(), 8000.0);
}

TEST(NordLayerInstance, StringResonanceLevelWaitsForTheSwitch)
{
    NordPianoVoiceParameters p;
    // The record says off and level 0, yet the layer's settings hold 0.45, so the stored level
    // does not show whether the resonance is on.
    p.stringRes = false;
    p.stringResLevel = 0.0f;
    auto layer = pianoLayer(p);
    EXPECT_FLOAT_EQ(layer->getSettings().stringResLevel, 0.45f);
    // Forces a rebuild with no key held. Rebuilding must not start a voice by itself, so the count
    // stays 0.
    layer->markPending();
    std::vector<float> l, r;
    renderBlocks(*layer, l, r, 1);
    EXPECT_EQ(layer->pianoVoices().activeVoiceCount(), 0);
}

TEST(NordLayerInstance, ProgramFromTheBitWriterMakesALayerThatSounds)
{
    nordtest::ProgramFile f;
    f.set(9, 2, 1, 1).set(9, 6, 7, 127); // piano A on panel A at full level
    f.set(10, 0, 4, 5).set(10, 53, 1, 1); // whole keyboard, string resonance on
    const auto program = decodeLayerProgram(f);
    ASSERT_EQ(program.piano.layers[0].onPanelA, 1);

    const auto record = buildPianoVoiceParameters(program.piano.layers[0]);
    EXPECT_FLOAT_EQ(record.level, 1.0f);
    EXPECT_TRUE(record.stringRes);
    EXPECT_FLOAT_EQ(record.stringResLevel, 0.45f);

    auto layer = createProgramPianoLayer(program, 0, makeBank(), kRate, kBlock);
    ASSERT_NE(layer, nullptr);
    std::vector<float> l, r;
    renderBlocks(*layer, l, r, 4);
    // Silence before the first note shows that the sound measured below comes from that note.
    EXPECT_EQ(rmsOf(l, 0, l.size()), 0.0);
    EXPECT_GT(layer->noteOn(60, 0.8f), 0);
    renderBlocks(*layer, l, r, 40);
    // renderBlocks appends, so the four silent blocks fill the first 4 * 256 = 1024 frames and the
    // measurement starts right after them.
    EXPECT_GT(rmsOf(l, 4 * kBlock, 40 * kBlock), 0.01);
    EXPECT_GT(rmsOf(r, 4 * kBlock, 40 * kBlock), 0.01);
}

TEST(NordLayerInstance, PianoMappingClampsAndTranslates)
{
    // Values out of range move to the nearest limit instead of failing: type 7 becomes 5, shift -6
    // becomes -4, and timbre 20 becomes clav model 15.
    Stage4PianoLayer l;
    l.pianoType = 7;
    l.octaveShift = -6;
    l.stringResonance = 0;
    l.level = 0;
    l.timbre = 20;
    l.pitchBendOn = 0;
    const auto r = buildPianoVoiceParameters(l);
    EXPECT_EQ(r.pianoType, 5);
    EXPECT_EQ(r.octaveShift, -4);
    EXPECT_FLOAT_EQ(r.stringResLevel, 0.0f);
    EXPECT_FLOAT_EQ(r.level, 0.0f);
    EXPECT_EQ(r.clavModel, 15);
    EXPECT_FALSE(r.pitchBendEnabled);
}

TEST(NordLayerInstance, PendingRebuildsAtMostOncePerBlock)
{
    auto layer = pianoLayer();
    std::vector<float> l, r;
    // This block uses up what creation left pending, so the count taken next starts from a settled
    // layer.
    renderBlocks(*layer, l, r, 1);
    const auto before = layer->rebuildCount();
    auto s = layer->getSettings();
    for (int i = 0; i < 10; ++i)
    {
        // Ten records are published with no render between them. The last one wins (0.1 * 9 = 0.9)
        // and the whole run costs a single rebuild.
        s.level = 0.1f * (float) i;
        layer->setSettings(s);
    }
    renderBlocks(*layer, l, r, 1);
    EXPECT_EQ(layer->rebuildCount(), before + 1);
    renderBlocks(*layer, l, r, 3);
    EXPECT_EQ(layer->rebuildCount(), before + 1); // nothing pending any more
    EXPECT_FLOAT_EQ(layer->activeSettings().level, 0.9f);
}

TEST(NordLayerInstance, ControllersRaisePendingOnlyWithMorphAmounts)
{
    NordSilentSynthVoices* voices = nullptr;
    auto layer = synthLayer({}, &voices);
    std::vector<float> l, r;
    renderBlocks(*layer, l, r, 1);
    const auto before = layer->rebuildCount();
    // With no morph amounts the wheel goes straight to the voices as 64 / 127 and the settings
    // need no rebuild.
    layer->setModWheel(64);
    renderBlocks(*layer, l, r, 1);
    EXPECT_EQ(layer->rebuildCount(), before);
    EXPECT_NEAR(voices->modWheel, 64.0f / 127.0f, 1e-6f);

    // In each target the first amount follows the mod wheel and the third the control pedal.
    layer->setMorphTargets({ 127, 0, 0 }, {}, {}, {});
    renderBlocks(*layer, l, r, 1); // takes the targets (no rebuild of its own)
    layer->setModWheel(100);
    renderBlocks(*layer, l, r, 1);
    EXPECT_EQ(layer->rebuildCount(), before + 1);
}

TEST(NordLayerInstance, LevelMorphMovesTheLevelOnTheControlScale)
{
    auto layer = pianoLayer();
    auto s = layer->getSettings();
    s.level = 0.5f;
    s.levelToOutput = 1;
    s.morphTargets[kLevelMorph] = { 127, 0, 0 };
    layer->setSettings(s);
    layer->setModWheel(127);
    std::vector<float> l, r;
    renderBlocks(*layer, l, r, 1);
    EXPECT_FLOAT_EQ(layer->getOutputLevel(), 1.0f); // gainToControl(0.5) + 127 clamps at 127

    // The level returns to exactly 0.5 because the morph is worked out from the stored level each
    // time and never written back into it.
    layer->setModWheel(0);
    renderBlocks(*layer, l, r, 1);
    EXPECT_FLOAT_EQ(layer->getOutputLevel(), 0.5f);

    // The target of 127 stays in the settings; this switch alone keeps the full wheel from moving
    // the level.
    s.levelMorphOff = 1;
    layer->setSettings(s);
    layer->setModWheel(127);
    renderBlocks(*layer, l, r, 1);
    EXPECT_FLOAT_EQ(layer->getOutputLevel(), 0.5f);

    // Half-way: the control moves by 32 steps.
    NordLayerSettings half;
    half.level = 0.5f;
    half.morphTargets[kLevelMorph] = { 0, 0, 64 };
    // Only the third controller is up, so 64 * 0.5 = 32 steps are added on the control scale, and
    // the sum is turned into gain afterwards.
    EXPECT_NEAR(NordLayerMorph::level(half, { 0.0f, 0.0f, 0.5f }),
                NordSynth::controlToGain(NordSynth::gainToControl(0.5f) + 32.0f), 1e-6f);
}

TEST(NordLayerInstance, SynthMorphsMoveCutoffAndTheirTargets)
{
    NordSilentSynthVoices* voices = nullptr;
    NordLayerSettings s;
    s.filter.cutoff = 1000.0f;
    s.filter.envAmount = -0.4f;
    s.oscillatorControl = 0.9f;
    s.pan = -0.5f;
    s.lfoAmount = 0.3f;
    s.lfoDestinationCode = 0;
    s.morphTargets[kFilterFreqMorph] = { 40, 0, 0 };
    s.morphTargets[kFilterEnvAmountMorph] = { 0, 5, 0 };
    s.morphTargets[kOscControlMorph] = { 127, 0, 0 };
    s.morphTargets[kPanMorph] = { 0, 0, 60 };
    s.morphTargets[kLfoAmountMorph] = { 127, 0, 0 };
    auto layer = synthLayer(s, &voices);
    // Both controllers are set before the first render, so one block has to apply settings, wheel
    // and pedal together.
    layer->setModWheel(64);
    layer->setPedal(127);
    std::vector<float> l, r;
    renderBlocks(*layer, l, r, 1);
    const auto& m = voices->morphed;
    const float w = 64.0f / 127.0f;
    // The wheel at 64 gives w of about 0.504, so the cutoff moves by roughly 20.2 of its 40
    // control steps. The sum is made in control steps, not in hertz.
    EXPECT_NEAR(m.filter.cutoff, NordSynth::controlToFrequency(NordSynth::frequencyToControl(1000.0f) + 40.0f * w), 1e-3f);
    EXPECT_GT(m.filter.cutoff, 1000.0f);
    EXPECT_EQ(m.filter.on, 1);
    // The middle amount follows neither wheel nor pedal, so the 0 comes from clamping -0.4 and not
    // from a controller.
    EXPECT_FLOAT_EQ(m.filter.envAmount, 0.0f); // clamped to 0..1 while its morph is set
    EXPECT_FLOAT_EQ(m.oscillatorControl, 1.0f);
    // At full pedal the amount of 60 is worth 1.0, which carries the pan from -0.5 to 0.5.
    EXPECT_FLOAT_EQ(m.pan, 0.5f);
    EXPECT_FLOAT_EQ(m.lfoAmount, 0.3f); // LFO off: its amount stays
}

TEST(NordLayerInstance, SynthVelocityCurve)
{
    EXPECT_FLOAT_EQ(NordLayerInstance::synthVelocity(1.0f), 1.0f);
    // A tiny velocity still gives a result above zero, which keeps it apart from the true 0 below.
    EXPECT_FLOAT_EQ(NordLayerInstance::synthVelocity(0.004f), 0.000001f);
    EXPECT_FLOAT_EQ(NordLayerInstance::synthVelocity(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(NordLayerInstance::synthVelocity(64.0f / 127.0f), 32.0f / 127.0f);
}

TEST(NordLayerInstance, SplitZoneDropsKeysOutsideTheLayer)
{
    auto layer = pianoLayer();
    NordSplitSettings split;
    split.enabled = 1;
    split.point2On = 1;
    int choice = -1, outside = -1;
    for (int z = 0; z <= 10 && outside < 0; ++z)
    {
        const auto [lo, hi] = computeSplitRange(split, z);
        // Takes the first zone choice that has keys and starts above key 24. Then lo - 12 is at
        // least 13, a real key below the zone. If no choice fits, outside stays -1 and the
        // assertion after the loop stops the test.
        if (lo > 24 && lo <= hi)
        {
            choice = z;
            outside = lo - 12;
        }
    }
    ASSERT_GE(outside, 0);
    layer->setSplitMask(split, choice);
    std::vector<float> l, r;
    // The layer gets a block to take up the new mask before any key is tried.
    renderBlocks(*layer, l, r, 1);
    EXPECT_EQ(layer->noteOn(outside, 1.0f), 0);
    EXPECT_GT(layer->noteOn(computeSplitRange(split, choice).first + 2, 1.0f), 0);
}

TEST(NordLayerInstance, SharedBufferGivesTheSameLastOutputs)
{
    auto layer = pianoLayer();
    layer->noteOn(60, 1.0f);
    std::vector<float> mono(kBlock, 0.0f);
    // Both channels point at the same memory. Reading the last left frame before the right side is
    // written would give two different values.
    layer->render(mono.data(), mono.data(), kBlock);
    layer->render(mono.data(), mono.data(), kBlock);
    EXPECT_EQ(layer->getLastOutputLeft(), layer->getLastOutputRight());
    const float kept = layer->getLastOutputLeft();
    // A block of zero frames produces no output, so the last outputs must stay as they were.
    layer->render(mono.data(), mono.data(), 0);
    EXPECT_EQ(layer->getLastOutputLeft(), kept);
    layer->reset();
    EXPECT_EQ(layer->getLastOutputLeft(), 0.0f);
}

TEST(NordLayerInstance, FilterSettingsCompareBeforeTheyChange)
{
    auto layer = synthLayer();
    std::vector<float> l, r;
    renderBlocks(*layer, l, r, 1);
    const auto before = layer->rebuildCount();
    auto f = layer->getFilterSettings();
    // A step of 0.0005 counts as no change and costs no rebuild. The local f keeps that step, and
    // the further 0.0015 below is then enough for one.
    f.cutoff += 0.0005f;
    layer->setFilterSettings(f);
    renderBlocks(*layer, l, r, 1);
    EXPECT_EQ(layer->rebuildCount(), before);
    f.cutoff += 0.0015f;
    layer->setFilterSettings(f);
    renderBlocks(*layer, l, r, 1);
    EXPECT_EQ(layer->rebuildCount(), before + 1);
}

TEST(NordLayerInstance, OscillatorAndLinks)
{
    NordSilentSynthVoices* voices = nullptr;
    auto layer = synthLayer({}, &voices);
    // Group 20 is held to 15 and wave 300 to 255, while kind 0 comes out as 1.
    layer->setOscillator(0, 20, 300);
    EXPECT_EQ(layer->getSettings().oscillatorKind, 1);
    EXPECT_EQ(layer->getSettings().oscillatorGroup, 15);
    EXPECT_EQ(layer->getSettings().oscillatorWave, 255);

    std::vector<std::unique_ptr<NordLayerInstance>> others;
    std::vector<NordLayerInstance*> list { layer.get() };
    for (int i = 0; i < 5; ++i)
    {
        others.push_back(synthLayer());
        list.push_back(others.back().get());
    }
    // Seven entries go in: the layer itself, five others and a null. Three reach the voices, so at
    // least two of the five others are left out.
    list.push_back(nullptr);
    layer->setLinkedInstances(list.data(), (int) list.size());
    EXPECT_EQ(voices->linkedCount, 3);
    // A null list with count 0 removes the links. It runs before the linked layers die, since
    // others is destroyed ahead of layer.
    layer->setLinkedInstances(nullptr, 0);
    EXPECT_EQ(voices->linkedCount, 0);
}

TEST(NordLayerInstance, CloneKeepsSettingsForANewRate)
{
    auto layer = pianoLayer();
    auto s = layer->getSettings();
    s.level = 0.7f;
    s.levelToOutput = 1;
    layer->setSettings(s);
    layer->extraName = "extra";
    // No block is rendered after setSettings, so the copy has to take the newest published
    // settings and not just those last used by a render.
    auto copy = layer->clone(96000.0, 128);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSampleRate(), 96000.0);
    EXPECT_EQ(copy->extraName, "extra");
    EXPECT_FLOAT_EQ(copy->getOutputLevel(), 0.7f);
    EXPECT_EQ(copy->activeSettings().splitWord, kNordDefaultSplitWord);
}

TEST(NordLayerInstance, PlayingAllocatesNothing)
{
    auto layer = pianoLayer();
    std::vector<float> l(kBlock * 8, 0.0f), r(kBlock * 8, 0.0f);
    // The first block and the settings record come before the probe, so work done once at the
    // start is not counted.
    layer->render(l.data(), r.data(), kBlock);
    auto s = layer->getSettings();
    s.morphTargets[kLevelMorph] = { 50, 0, 0 };
    layer->setSettings(s);
    tavreltest::AllocationProbe probe;
    for (int b = 0; b < 8; ++b)
    {
        layer->noteOn(48 + b, 0.7f);
        // With a level morph set, the moving wheel (0 to 70) brings settings work into the probed
        // blocks, not just plain playing.
        layer->setModWheel(b * 10);
        layer->setPitchBend(8192 + b * 100);
        layer->render(l.data() + b * kBlock, r.data() + b * kBlock, kBlock);
        layer->noteOff(48 + b);
    }
    layer->releaseAllNotes();
    EXPECT_EQ(probe.count(), 0);
}

// The loader publishes whole records while the audio thread plays: every
// record the render sees has all its fields from the same publication. Also
// run under ThreadSanitizer, which reports any unsynchronised field access.
TEST(NordLayerInstance, PublishedSettingsAreNeverTorn)
{
    auto layer = pianoLayer();
    std::atomic<bool> done { false };
    std::thread writer([&] {
        auto s = layer->getSettings();
        for (int k = 1; k <= 3000; ++k)
        {
            // The tempo carries k and the other fields follow from it, so the reader can work them
            // out again. For k = 1234 they are voicing 4, octave shift -3, level 0.234 and 91 for
            // each morph amount.
            s.voicing = k % 6;
            s.octaveShift = k % 9 - 4;
            s.level = (float) (k % 1000) / 1000.0f;
            s.tempo = k;
            s.morphTargets[kLevelMorph] = { k % 127, k % 127, k % 127 };
            layer->setSettings(s);
        }
        done = true;
    });
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    int torn = 0, seen = 0;
    while (!done.load())
    {
        layer->render(l.data(), r.data(), 64);
        // The reference can be read without a lock because only render, called on this same
        // thread, replaces the active record.
        const auto& s = layer->activeSettings();
        const int k = s.tempo;
        // The default tempo is 120 too, so the published record with k = 120 is skipped as well;
        // that costs one sample at most.
        if (k == 120)
            continue; // still the first record
        ++seen;
        torn += (s.voicing != k % 6 || s.octaveShift != k % 9 - 4 || s.level != (float) (k % 1000) / 1000.0f
                 || s.morphTargets[kLevelMorph].pedal != k % 127)
                    ? 1
                    : 0;
    }
    writer.join();
    // The loop may end before the last record is taken, so one more render after the join picks up
    // k = 3000.
    layer->render(l.data(), r.data(), 64);
    EXPECT_EQ(torn, 0) << "of " << seen;
    EXPECT_EQ(layer->activeSettings().tempo, 3000);
}

TEST(NordLayerInstance, SynthMappingEdgeCases)
{
    Stage4SynthLayer l;
    // Destination 0 drops the amount of 100 to 0. With destination 3 below, the same amount gives
    // 100 / 127.
    l.lfoDestination = 0;
    l.lfoAmount = 100;
    l.vibratoDelay = 0;
    l.vibratoRate = 127;
    l.vibratoAmount = 50;
    // The analog oscillator widens the vibrato: 50 * 127 / 64 = 99.21875. With the flag off, the
    // same 50 stays 50.
    l.oscIsAnalog = 1;
    // A decay of 127 means no decay at all, so the sustain is reported as 1.
    l.ampEnvDecay = 127;
    l.filterEnvAmount = -30;
    auto s = buildSynthLayerSettings(l, 120);
    EXPECT_FLOAT_EQ(s.lfoAmount, 0.0f);
    EXPECT_FLOAT_EQ(s.vibratoDelay, 0.1f);
    EXPECT_NEAR(s.vibratoRate, 1563648.0 * 21701.171875 / 4294967296.0, 1e-5);
    EXPECT_NEAR(s.vibratoRate, 7.90, 0.005);
    EXPECT_FLOAT_EQ(s.vibratoDepth, 99.21875f);
    EXPECT_EQ(s.ampDecayInfinite, 1);
    EXPECT_FLOAT_EQ(s.ampSustain, 1.0f);
    EXPECT_FLOAT_EQ(s.filter.envAmount, 0.0f);

    // Delay 45 gives 3.0, while the 0 above was raised to a floor of 0.1.
    l.vibratoDelay = 45;
    l.vibratoRate = 64;
    l.oscIsAnalog = 0;
    l.lfoDestination = 3;
    s = buildSynthLayerSettings(l, 120);
    EXPECT_FLOAT_EQ(s.vibratoDelay, 3.0f);
    EXPECT_NEAR(s.vibratoRate, 4.95, 0.005); // index 30
    EXPECT_FLOAT_EQ(s.vibratoDepth, 50.0f);
    EXPECT_EQ(s.lfoDestination, 1);
    EXPECT_FLOAT_EQ(s.lfoAmount, 100.0f / 127.0f);
    EXPECT_EQ(s.lfoDestinationCode, 3);
}

TEST(NordLayerInstance, ProgramSynthLayerCarriesItsMorphs)
{
    Stage4Program program;
    program.tempo = 100;
    auto& l = program.synth.layers[1];
    l.oscKind = 2;
    l.filterFreqMorph = { 30, 0, 0 };
    l.filterFreq = 60;
    NordSilentSynthVoices* voices = nullptr;
    auto v = std::make_unique<NordSilentSynthVoices>();
    voices = v.get();
    auto layer = createProgramSynthLayer(program, 1, std::move(v), kRate, kBlock);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->hasMorphTargets());
    // A full wheel adds all 30 steps to the stored 60, which gives the control value 90 expected
    // below.
    layer->setModWheel(127);
    std::vector<float> lb, rb;
    renderBlocks(*layer, lb, rb, 1);
    EXPECT_NEAR(voices->morphed.filter.cutoff, NordSynth::controlToFrequency(90.0f), NordSynth::controlToFrequency(90.0f) * 1e-3f);
    EXPECT_EQ(layer->activeSettings().tempo, 100);
    // Index 3 yields no layer, even though usable voices are handed in.
    EXPECT_EQ(createProgramSynthLayer(program, 3, std::make_unique<NordSilentSynthVoices>(), kRate, kBlock), nullptr);
}
