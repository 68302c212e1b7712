// A program's synth layer as the synth voices take it: the voice record built
// from the layer, and the layer's later settings laid over it by its voices.
#include "NordLayerTestRig.h"

#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"

#include <gtest/gtest.h>

using namespace tavreldaw::nord;

// The fields only the program sets, and the live ones carried over from the
// layer settings (whose own edge cases are tested with the layer).
TEST(NordSynthVoiceParameters, RecordFromTheLayerClampsAndTranslates)
{
    Stage4SynthLayer l;
    l.lfoDestination = 0, l.lfoAmount = 100;
    l.oscIsAnalog = 1, l.vibratoAmount = 50;
    l.ampEnvDecay = 127;
    l.transpose = 30, l.fineTune = -80, l.pitchBendRange = 0, l.arpSteps = 1;
    l.filterOption = 1, l.level = 64, l.pan = 30;
    l.oscKind = 1, l.oscWave = 2, l.oscControl = 127;
    const auto r = buildSynthVoiceParameters(l, 120);
    EXPECT_EQ(r.transposeSemitones, 24);
    EXPECT_FLOAT_EQ(r.fineTuneCents, -50.0f);
    EXPECT_EQ(r.pitchBendRange, 1);
    EXPECT_EQ(r.arpSteps, 2);
    EXPECT_EQ(r.filter.bright, 1);
    EXPECT_EQ(r.sampleLayerFlag, 1);
    EXPECT_EQ(r.lfoShared, 1);
    EXPECT_FLOAT_EQ(r.lfoAmount, 0.0f);
    EXPECT_FLOAT_EQ(r.vibratoDepth, 99.21875f);
    EXPECT_EQ(r.ampDecayInfinite, 1);
    EXPECT_FLOAT_EQ(r.ampSustain, 1.0f);
    EXPECT_FLOAT_EQ(r.level, NordSynth::controlToGain(64.0f));
    EXPECT_FLOAT_EQ(r.pan, 0.5f);
    EXPECT_EQ(r.oscillatorKind, 1);
    EXPECT_EQ(r.oscillatorWave, 2);
    EXPECT_FLOAT_EQ(r.oscillatorControl, 1.0f);
}

// The mod wheel's cutoff morph reaches the voices' record while the program's
// own fields (transpose, bend range) stay as the program set them.
TEST(NordSynthVoiceParameters, LayerSettingsReachTheVoiceRecord)
{
    Stage4Program program;
    auto& l = program.synth.layers[0];
    l.oscIsAnalog = 1, l.oscKind = 1, l.oscWave = 2;
    l.filterOn = 1;
    l.filterFreq = 60;
    l.filterFreqMorph = { 30, 0, 0 };
    l.transpose = 7;
    l.pitchBendRange = 5;
    auto v = std::make_unique<NordSynthSetLayerVoices>(buildSynthVoiceParameters(l, program.tempo));
    auto* voices = v.get();
    auto layer = createProgramSynthLayer(program, 0, std::move(v), nordlayertest::kRate, nordlayertest::kBlock);
    ASSERT_NE(layer, nullptr);
    layer->setModWheel(127);
    std::vector<float> lb, rb;
    nordlayertest::renderBlocks(*layer, lb, rb, 1);
    const float moved = NordSynth::controlToFrequency(90.0f);
    EXPECT_NEAR(voices->parameters().filter.cutoff, moved, moved * 1e-3f);
    EXPECT_EQ(voices->parameters().filter.on, 1);
    EXPECT_EQ(voices->parameters().transposeSemitones, 7);
    EXPECT_EQ(voices->parameters().pitchBendRange, 5);
}
