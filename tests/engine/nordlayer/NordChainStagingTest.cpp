// The stage-keyboard effects chain as each channel's sound stages it: a layer
// or a stage organ model sets the chain's gains, level ramp and rotary the way
// the keyboard does (a layer whose amp is the rotary type, and every stage
// organ, play through the rotary speaker), any other sound runs it plain.
// Checked on the staging itself against the worked values, and by ear through
// the engine: the rotary must change the sound and move it at its own rate.
#include "engine/TimbresProcessor.h"
#include "engine/session/NordProgramPlacement.h"
#include "engine/stageorgan/StageOrganChannel.h"
#include "engine/voice/ChannelChainStage.h"
#include "nord/engine/NordEffectsChain.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/formats/Stage4Container.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Kind = ChannelChainStage::Kind;

// A chain holding a layer's effects with its amp on (type `ampType`) and the
// setting taken, as it is after the first block.
void chainWithAmp(NordEffectsChain& chain, int ampType)
{
    NordLayerFxState fx;
    fx.ampOn = 1;
    fx.ampType = ampType;
    chain.setFxState(fx, 120.0);
    float silence[16] {};
    chain.processBlock(silence, silence, 16);
    ASSERT_EQ(chain.ampOn, 1);
    ASSERT_EQ(chain.ampType, ampType);
}

struct StageCase
{
    const char* name;
    Kind kind;
    int ampType; // -1: the chain's amp off
    float rotaryAmount;
    int rotaryMode;
    float inputGain, outputGain, scale;
    bool rotaryOn, run, option, fromSession;
    int speed, drive, stopMode;
};

class ChainStaging : public ::testing::TestWithParam<StageCase>
{};
} // namespace

TEST_P(ChainStaging, GainsRotaryAndScaleFollowTheSound)
{
    const auto c = GetParam();
    NordEffectsChain chain;
    chain.prepare(48000.0);
    if (c.ampType >= 0)
        chainWithAmp(chain, c.ampType);
    ChannelChainStage stage;
    stage.kind = c.kind;
    stage.rotaryAmount = c.rotaryAmount;
    stage.rotaryMode = c.rotaryMode;
    stage.organDrive = 90;
    stage.organStop = 3;
    stage.sessionRotaryWord = 127u | (40u << 8) | (5u << 16) | (1u << 20); // fast, drive 40, stop mode 5, close mic
    stage.levelBeforeRotary = true;
    stage.tempoPhase = 1.25;
    stage.beatsPerSample = 2.0 / 48000.0;
    stage.applyTo(chain);

    EXPECT_FLOAT_EQ(chain.inputGain, c.inputGain);
    EXPECT_FLOAT_EQ(chain.outputGain, c.outputGain);
    EXPECT_FLOAT_EQ(stage.outputScale(), c.scale);
    EXPECT_EQ(chain.levelBeforeRotary, 1);
    EXPECT_DOUBLE_EQ(chain.tempoPhase, 1.25);
    EXPECT_DOUBLE_EQ(chain.beatsPerSample, 2.0 / 48000.0);
    EXPECT_EQ(chain.levelFlag, 0);
    const auto& r = chain.getRotary();
    EXPECT_EQ(r.on, c.rotaryOn);
    if (c.rotaryOn)
    {
        EXPECT_EQ(r.run, c.run);
        EXPECT_EQ(r.speed, c.speed);
        EXPECT_EQ(r.drive, c.drive);
        EXPECT_EQ(r.option, c.option);
        EXPECT_EQ(r.stopMode, c.stopMode);
        EXPECT_EQ(r.fromSession, c.fromSession);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, ChainStaging,
    ::testing::Values(StageCase { "Plain", Kind::plain, 7, 0.9f, ChannelRotary::fast, 1.0f, 1.0f, 1.0f, false, false,
                                  false, false, 0, 0, 0 },
                      StageCase { "PianoLayer", Kind::pianoLayer, -1, 0.0f, 0, 1.14f, 2.5f, 0.622f, false, false, false,
                                  false, 0, 0, 0 },
                      StageCase { "PianoLayerAmpType6", Kind::pianoLayer, 6, 0.0f, 0, 1.14f, 2.5f, 0.622f, false, false,
                                  false, false, 0, 0, 0 },
                      // The session's word: speed bits 0-7, drive 8-15, stop mode 16-19, option bit 20.
                      StageCase { "PianoLayerRotaryAmp", Kind::pianoLayer, 7, 0.0f, 0, 1.14f, 2.5f, 0.622f, true, true,
                                  true, true, 127, 40, 5 },
                      StageCase { "SynthLayer", Kind::synthLayer, 0, 0.0f, 0, 0.25f, 3.25f, 0.622f, false, false, false,
                                  false, 0, 0, 0 },
                      StageCase { "SynthLayerRotaryAmp", Kind::synthLayer, 7, 0.0f, 0, 0.25f, 3.25f, 0.622f, true, true,
                                  true, true, 127, 40, 5 },
                      // A stage organ: run while the amount is above 0.001, the close mic above
                      // 0.925, speed 127 / 64 / 0 for Fast / Slow / Stop, its own drive and stop.
                      StageCase { "StageOrganFast", Kind::stageOrgan, -1, 0.95f, ChannelRotary::fast, 1.6f, 1.3f,
                                  0.622f, true, true, true, false, 127, 90, 3 },
                      StageCase { "StageOrganSlow", Kind::stageOrgan, -1, 0.82f, ChannelRotary::slow, 1.6f, 1.3f,
                                  0.622f, true, true, false, false, 64, 90, 3 },
                      StageCase { "StageOrganStopped", Kind::stageOrgan, 7, 0.0f, ChannelRotary::stop, 1.6f, 1.3f,
                                  0.622f, true, false, false, false, 0, 90, 3 }),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

// A stage organ's morph word gives its level: base + the signed wheel,
// aftertouch and pedal amounts times their sources, as a gain; a word whose
// upper half is empty gives none. A ramp switched on starts at its level.
TEST(ChainStagingLevel, StageOrganMorphWordSetsTheLevelRamp)
{
    float gain = -1.0f;
    EXPECT_FALSE(ChannelChainStage::organMorphLevel(0x00000000FFFFFFFFull, 1.0f, 1.0f, 1.0f, gain));
    // Base 100, wheel -20, aftertouch +10, pedal -128 (the byte 0x80).
    const std::uint64_t word = (1ull << 32) | 100u | (0xECu << 8) | (10u << 16) | (0x80u << 24);
    ASSERT_TRUE(ChannelChainStage::organMorphLevel(word, 0.5f, 2.0f, 0.0f, gain));
    EXPECT_FLOAT_EQ(gain, NordSynth::controlToGain(100.0f - 10.0f + 10.0f));
    ASSERT_TRUE(ChannelChainStage::organMorphLevel(word, 0.0f, 0.0f, 1.0f, gain));
    EXPECT_FLOAT_EQ(gain, NordSynth::controlToGain(0.0f));

    NordEffectsChain chain;
    chain.prepare(48000.0);
    chain.currentLevel = 0.3f;
    chain.setMorphSources(0.5f, 0.0f, 0.0f);
    ChannelChainStage stage;
    stage.kind = Kind::stageOrgan;
    stage.organMorphWord = word;
    stage.applyTo(chain);
    const float level = NordSynth::controlToGain(90.0f);
    EXPECT_EQ(chain.levelFlag, 1);
    EXPECT_FLOAT_EQ(chain.targetLevel, level);
    EXPECT_FLOAT_EQ(chain.currentLevel, level);
    // Already on: the ramp glides to a new level from where it is.
    chain.setMorphSources(0.0f, 0.0f, 0.0f);
    stage.applyTo(chain);
    EXPECT_FLOAT_EQ(chain.targetLevel, NordSynth::controlToGain(100.0f));
    EXPECT_FLOAT_EQ(chain.currentLevel, level);
    // A plain sound drops the ramp.
    stage.kind = Kind::plain;
    stage.applyTo(chain);
    EXPECT_EQ(chain.levelFlag, 0);
}

namespace
{
// Tests never index the user's own stage-keyboard folders.
struct StagingHome
{
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
};

constexpr double kStagingRate = 48000.0;
constexpr int kStagingBlock = 480;

// Channel 0's left output while A3 is held from the start, `seconds` long.
std::vector<float> holdA3(TimbresProcessor& engine, double seconds)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer(2, kStagingBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(256);
    for (int b = 0; b * kStagingBlock < (int) (seconds * kStagingRate); ++b)
    {
        midi.clear();
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8) 100), 0);
        buffer.clear();
        engine.processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kStagingBlock);
    }
    return left;
}

// The sound's loudness every 10 ms from `from` seconds on, each measured over
// 2182 samples (whole periods of A2 and its partials, so the measure itself
// does not ripple): the strongest movement between `lo` and `hi` Hz, as its
// frequency and its depth (the movement's amplitude over the mean loudness).
struct Movement
{
    double hz = 0.0, depth = 0.0;
};

Movement loudnessMovement(const std::vector<float>& x, double from, double lo, double hi)
{
    const auto hop = (std::size_t)(0.01 * kStagingRate), window = (std::size_t) 2182;
    std::vector<double> env;
    for (auto i = (std::size_t)(from * kStagingRate); i + window <= x.size(); i += hop)
        env.push_back(tavreltest::rms(x, i, i + window));
    double mean = 0.0;
    for (double e : env)
        mean += e;
    mean /= (double) std::max<std::size_t>(env.size(), 1);
    Movement best;
    for (double f = lo; f <= hi; f += 0.05)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t k = 0; k < env.size(); ++k)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double) k / (double) (env.size() - 1));
            const double ph = 2.0 * M_PI * f * 0.01 * (double) k;
            re += w * (env[k] - mean) * std::cos(ph);
            im -= w * (env[k] - mean) * std::sin(ph);
        }
        // A Hann window halves a sine's amplitude: twice the sum over half the count.
        const double amplitude = 4.0 * std::sqrt(re * re + im * im) / (double) env.size();
        if (mean > 0.0 && amplitude / mean > best.depth)
            best = { f, amplitude / mean };
    }
    return best;
}

// Synth A with a held saw, its effects off except the amp of `ampType`.
tavreldaw::nord::Stage4Program sawWithAmp(int ampType)
{
    auto f = nordtest::heldSawProgram();
    f.set(21, 135, 1, 1).set(21, 405, 4, (std::uint64_t) ampType); // the amp on, its type
    const auto bytes = f.bytes();
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Saw Amp", &error);
    EXPECT_TRUE(p.ok) << error;
    EXPECT_EQ(p.synth.layers[0].fx.ampType, ampType);
    return p;
}
} // namespace

// A synth layer whose amp is the rotary type plays through the rotary speaker
// at the session's speed (slow until a program sets it: the drum turns 0.73
// and the horn 0.8 times a second, the drum's microphone blend moves at 0.58
// of the horn's rate): its loudness moves at those rates or their doubles, well
// below 1.7 Hz, where the same layer with another amp type holds steady.
TEST(ChainStagingSound, ALayerWithTheRotaryAmpPlaysThroughTheRotary)
{
    StagingHome isolated;
    tavreltest::TempDir library;
    std::vector<float> plain, rotary;
    for (const int type : { 0, 7 })
    {
        auto engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kStagingRate, kStagingBlock);
        engine->nordLibrary().ensureNordFirmwareWaves(library.file());
        ASSERT_TRUE(
            NordProgramPlacement(*engine, engine->stageSession()).loadProgram(0, sawWithAmp(type), {}, {}, true));
        ASSERT_EQ(engine->stageSession().record().sectionChannel[4], 0); // synth A
        (type == 7 ? rotary : plain) = holdA3(*engine, 4.5);
        engine->releaseResources();
    }
    ASSERT_EQ(plain.size(), rotary.size());
    EXPECT_GT(tavreltest::rms(plain, 48000), 1e-3);
    EXPECT_GT(tavreltest::rms(rotary, 48000), 1e-3);
    double difference = 0.0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        difference = std::max(difference, (double) std::abs(plain[i] - rotary[i]));
    EXPECT_GT(difference, 1e-3) << "amp type 7 renders as type 0";

    const auto still = loudnessMovement(plain, 1.0, 0.3, 10.0);
    const auto moving = loudnessMovement(rotary, 1.0, 0.3, 10.0);
    EXPECT_LT(still.depth, 0.01) << still.hz;
    EXPECT_GT(moving.depth, 0.05) << moving.hz;
    EXPECT_GE(moving.hz, 0.3);
    EXPECT_LE(moving.hz, 1.7);
}

// A stage organ model plays through the rotary of its effects chain: at Slow
// its loudness moves at the rotors' rates (as above); with the rotary amount
// at 0 the speaker is bypassed and the tone holds steady.
TEST(ChainStagingSound, AStageOrganPlaysThroughItsRotary)
{
    std::vector<float> bypassed, slow;
    for (const float amount : { 0.0f, 0.82f })
    {
        auto engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kStagingRate, kStagingBlock);
        ASSERT_TRUE(engine->loadOrganIntoChannel(0, 0, nullptr, true));
        tavreldaw::nord::Stage4OrganSection section; // B3 with the 16', 5 1/3' and 8' drawbars out
        engine->stageSession().applyNordOrganDrawbars(0, section, 0, true);
        ASSERT_TRUE(engine->stageOrgans().channel(0).isActive());
        const auto& p = engine->channelParameters(0);
        tavrel::engine::setParameterValue(p.rotMode, (float) ChannelRotary::slow);
        tavrel::engine::setParameterValue(p.rotAmt, amount);
        (amount > 0.0f ? slow : bypassed) = holdA3(*engine, 4.5);
        engine->releaseResources();
    }
    EXPECT_GT(tavreltest::rms(slow, 48000), 1e-3);
    EXPECT_GT(tavreltest::rms(bypassed, 48000), 1e-3);
    const auto still = loudnessMovement(bypassed, 1.0, 0.3, 10.0);
    const auto moving = loudnessMovement(slow, 1.0, 0.3, 10.0);
    EXPECT_LT(still.depth, 0.01) << still.hz;
    EXPECT_GT(moving.depth, 0.05) << moving.hz;
    EXPECT_GE(moving.hz, 0.3);
    EXPECT_LE(moving.hz, 1.7);
}
