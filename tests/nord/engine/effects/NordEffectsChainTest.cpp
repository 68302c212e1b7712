// The per-channel effects chain: bypass leaves a block exactly as it came, the
// settings published by the message thread reach the units whole, the EQ and
// compressor stages change the sound, and processing allocates nothing.
#include "nord/engine/NordEffectsChain.h"

#include "support/AllocationProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

juce::AudioBuffer<float> noise(int frames, unsigned seed)
{
    juce::AudioBuffer<float> b(2, frames);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i, u(rng));
    return b;
}

// Runs `seconds` of a sine of `hz` (amplitude a) through the chain in 128-frame
// blocks; returns the RMS of the input and of the output over the last half.
std::pair<double, double> sineRms(NordEffectsChain& chain, double rate, double hz, float a, double seconds = 1.0)
{
    const int total = (int) (seconds * rate), block = 128;
    juce::AudioBuffer<float> buffer(2, block);
    double in = 0.0, out = 0.0;
    for (int start = 0; start < total; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const float v = a * (float) std::sin(2.0 * kPi * hz * (double) (start + i) / rate);
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
            if (start >= total / 2)
                in += (double) v * v;
        }
        chain.process(buffer, block);
        if (start >= total / 2)
            for (int i = 0; i < block; ++i)
            {
                const float v = buffer.getSample(0, i);
                EXPECT_TRUE(std::isfinite(v));
                out += (double) v * v;
            }
    }
    return { std::sqrt(in), std::sqrt(out) };
}

double db(std::pair<double, double> r)
{
    return 20.0 * std::log10(r.second / r.first);
}

NordLayerFxState everyUnitOn()
{
    NordLayerFxState s;
    s.mod1On = 1;
    s.mod1Type = 2; // "TREM 1"
    s.mod1Rate = 80;
    s.mod1Amount = 100;
    s.ampOn = 1;
    s.eqBass = 24;
    s.eqTreble = -20;
    s.eqMid = 16;
    s.compOn = 1;
    s.compAmount = 100;
    s.mod2On = 1;
    s.mod2Type = 8; // "ENS 1"
    s.mod2Amount = 90;
    s.ampType = 3;
    s.ampDrive = 60;
    s.delayOn = 1;
    s.delayMix = 60;
    s.delayFeedback = 50;
    s.delayMode = 2; // the delay's ensemble
    return s;
}
} // namespace

class ChainRates : public ::testing::TestWithParam<double>
{};

// Every section off: the block comes back bit for bit, also with gains whose
// product is 1 and after a layer setting whose sections are all off.
TEST_P(ChainRates, EverySectionOffPassesAudioBitIdentical)
{
    NordEffectsChain chain;
    chain.prepare(GetParam());
    NordLayerFxState off;
    off.mod1Amount = 90; // a switched-off section with a value set
    off.compAmount = 127;
    for (int pass = 0; pass < 3; ++pass)
    {
        if (pass == 1)
            chain.setFxState(off, 120.0);
        if (pass == 2)
        {
            chain.inputGain = 2.0f;
            chain.outputGain = 0.5f;
        }
        for (int block : { 1, 128, 333 })
        {
            const auto in = noise(block, (unsigned) (block + pass));
            auto buffer = in;
            chain.process(buffer, block);
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(std::memcmp(in.getReadPointer(c), buffer.getReadPointer(c), sizeof(float) * (size_t) block),
                          0)
                    << "pass " << pass << " block " << block;
        }
    }
    EXPECT_FALSE(chain.tailRunning);
}

// The EQ stage from the channel's equaliser: +12 dB bass lifts a 40 Hz sine
// by most of that and leaves 5 kHz nearly alone; -12 dB treble cuts 12 kHz.
TEST_P(ChainRates, EqualiserChangesTheSound)
{
    const double rate = GetParam();
    NordEffectsChain chain;
    chain.prepare(rate);
    chain.setEqualizer(true, 12.0f, 0.0f, 0.0f, 850.0f);
    EXPECT_GT(db(sineRms(chain, rate, 40.0, 0.1f)), 8.0);
    EXPECT_NEAR(db(sineRms(chain, rate, 5000.0, 0.1f)), 0.0, 1.0);
    chain.setEqualizer(true, 0.0f, 0.0f, -12.0f, 850.0f);
    EXPECT_LT(db(sineRms(chain, rate, 12000.0, 0.1f)), -8.0);
    // Switched off again, the chain glides back to bypass.
    chain.setEqualizer(false, 0.0f, 0.0f, 0.0f, 850.0f);
    EXPECT_NEAR(db(sineRms(chain, rate, 12000.0, 0.1f)), 0.0, 1e-6);
}

// The compressor from a layer setting: a loud sine and a quiet one come out
// closer together than they went in (4:1 above the threshold).
TEST_P(ChainRates, CompressorNarrowsTheLevelRange)
{
    const double rate = GetParam();
    NordLayerFxState s;
    s.compOn = 1;
    s.compAmount = 127;
    NordEffectsChain chain;
    chain.prepare(rate);
    chain.setFxState(s, 120.0);
    const auto loud = sineRms(chain, rate, 440.0, 0.9f), quiet = sineRms(chain, rate, 440.0, 0.09f);
    const double inRange = 20.0 * std::log10(loud.first / quiet.first);
    const double outRange = 20.0 * std::log10(loud.second / quiet.second);
    EXPECT_NEAR(inRange, 20.0, 0.01);
    EXPECT_LT(outRange, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, ChainRates, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0));

// "PUMP PED" at full amount ducks the layer to a gain of 0.1.
TEST(EffectsChain, PedalPumpSettlesAtOneTenth)
{
    NordLayerFxState s;
    s.mod1On = 1;
    s.mod1Type = 11;
    s.mod1Amount = 127;
    NordEffectsChain chain;
    chain.setFxState(s, 120.0);
    const auto r = sineRms(chain, 48000.0, 300.0, 0.5f);
    EXPECT_NEAR(r.second / r.first, 0.1, 1e-4);
}

// The apply rule, as the audio thread sees it after taking the setting.
TEST(EffectsChain, ApplyRuleWorkedValues)
{
    NordEffectsChain chain;
    NordLayerFxState s;
    s.mod2On = 1;
    s.mod2Type = 5; // "CHOR 2" runs at amount 0
    s.delayOn = 1;
    s.delayFeedback = 100; // mix 0: the delay does not run
    s.delayMode = 12;
    s.ampOn = 1;
    s.ampType = 8;
    s.eqMid = 40;
    s.eqBass = 4;
    s.eqMidFreq = 32;
    s.reverbOn = 1;
    s.reverbAmount = 100;
    s.reverbAmountMorph.wheel = -127;
    chain.setFxState(s, 120.0, true);
    chain.setModWheel(0); // the audio thread takes the setting
    const auto& p = chain.getParameters();
    EXPECT_EQ(p.mod2Active, 1);
    EXPECT_EQ(p.delayActive, 0);
    EXPECT_EQ(p.delayModeIndex, 0);
    EXPECT_EQ(p.ampActive, 1);
    EXPECT_EQ(p.ampTone, 40);
    EXPECT_EQ(p.eqMidDb, 0.0f);
    EXPECT_FLOAT_EQ(p.eqBassDb, 1.0f);
    EXPECT_NEAR(p.eqMidHz, 447.2136f, 0.01f);
    EXPECT_FLOAT_EQ(p.reverbAmountValue, 100.0f / 127.0f);
    chain.setMorphSources(0.5f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.reverbAmountValue, 36.5f / 127.0f);
    chain.setModWheel(127);
    EXPECT_EQ(p.reverbActive, 0);
    // Cleared: every section off at once.
    chain.clearFxState();
    EXPECT_FALSE(chain.hasFxState());
    chain.advance(1);
    EXPECT_EQ(p.mod2Active + p.ampActive + p.reverbActive, 0);

    EXPECT_FLOAT_EQ(NordEffectsChain::fxMixFromControl(64.0f), 0.375f);
    EXPECT_FLOAT_EQ(NordEffectsChain::fxMixFromControl(127.0f), 1.0f);
    EXPECT_FLOAT_EQ(NordEffectsChain::controlToSyncedFxRate(127.0f, 120.0f), 2.0f / 0.125f);
    EXPECT_FLOAT_EQ(NordEffectsChain::controlToSyncedFxRate(0.0f, 500.0f), 5.0f / 16.0f);
}

TEST(EffectsChain, EqualiserSetterSanitises)
{
    NordEffectsChain chain;
    chain.setEqualizer(true, 0.004f, 0.004f, 0.004f, 100.0f);
    EXPECT_FALSE(chain.getEqualizer().on);
    EXPECT_EQ(chain.getEqualizer().bass, 0.0f);
    EXPECT_EQ(chain.getEqualizer().midHz, 200.0f);
    chain.setEqualizer(true, NAN, 40.0f, -INFINITY, NAN);
    EXPECT_TRUE(chain.getEqualizer().on);
    EXPECT_EQ(chain.getEqualizer().mid, 15.0f);
    EXPECT_EQ(chain.getEqualizer().bass, 0.0f);
    EXPECT_EQ(chain.getEqualizer().midHz, 850.0f);
}

// A type switch while MOD 1 sounds continues from the last output: the step
// between two samples stays small.
TEST(EffectsChain, Mod1TypeSwitchIsDeclicked)
{
    NordLayerFxState s;
    s.mod1On = 1;
    s.mod1Type = 0; // "PAN 1"
    s.mod1Amount = 127;
    s.mod1Rate = 100;
    NordEffectsChain chain;
    chain.setFxState(s, 120.0);
    juce::AudioBuffer<float> buffer(2, 128);
    // The pan's two sides move in opposite ways: one of them is far from the
    // pedal pump's gain whatever the LFO's phase. Without the cross-fade the
    // step would be at least 0.1; with it the offset fades over 192 samples.
    float last[2] = {}, largestStep = 0.0f;
    for (int block = 0; block < 200; ++block)
    {
        if (block == 100)
        {
            s.mod1Type = 11; // "PUMP PED": a steady gain of 0.1
            chain.setFxState(s, 120.0);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                buffer.setSample(c, i, 0.5f);
        chain.process(buffer, 128);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
            {
                const float v = buffer.getSample(c, i);
                if (block >= 100)
                    largestStep = std::max(largestStep, std::abs(v - last[c]));
                last[c] = v;
            }
    }
    EXPECT_LT(largestStep, 0.01f);
}

// Settings come in from the message thread while the audio thread processes
// and a controller stream moves the morph sources: every block sees one whole
// published setting (MOD 1 and MOD 2 amounts always published equal).
TEST(EffectsChainThreads, KnobDragAndControllerStreamNeverTearASetting)
{
    NordEffectsChain chain;
    chain.prepare(48000.0);
    std::atomic<bool> done { false };
    std::thread knob([&] {
        NordLayerFxState s = everyUnitOn();
        s.mod2On = 1;
        s.mod1AmountMorph.wheel = 10;
        for (int i = 0; i < 20000; ++i)
        {
            s.mod1Amount = s.mod2Amount = 1 + i % 117;
            s.mod2AmountMorph.wheel = s.mod1AmountMorph.wheel;
            chain.setFxState(s, 120.0);
        }
        done = true;
    });
    juce::AudioBuffer<float> buffer(2, 64);
    int torn = 0, cc = 0, blocks = 0;
    while (!done.load() || blocks < 100)
    {
        buffer.clear();
        buffer.setSample(0, 0, 0.5f);
        chain.process(buffer, 64);
        for (int k = 0; k < 4; ++k)
        {
            chain.setModWheel(cc++ % 128);
            const auto& p = chain.getParameters();
            if (p.mod1AmountValue != p.mod2AmountValue)
                ++torn;
        }
        ++blocks;
    }
    knob.join();
    EXPECT_EQ(torn, 0);
}

// Blocks with every section on, each section's types in turn and the rotary
// switching on and off allocate nothing.
TEST(EffectsChain, ProcessingAllocatesNothing)
{
    NordEffectsChain chain;
    chain.prepare(48000.0);
    auto buffer = noise(128, 7u);
    tavreltest::AllocationProbe probe;
    for (int block = 0; block < 96; ++block)
    {
        if (block % 8 == 0)
        {
            auto s = everyUnitOn();
            s.mod1Type = block / 8 % 12;
            s.mod2Type = block / 8 % 12;
            s.ampType = block / 8 % 10;
            s.delayMode = block / 8 % 12;
            chain.setFxState(s, 120.0);
        }
        chain.setEqualizer(true, 3.0f, (float) (block % 5), -2.0f, 900.0f);
        chain.setRotary(block % 32 < 24, true, block % 16 < 8 ? 127 : 0, 64, true, block / 16 % 7, false);
        chain.setPedal(block % 128);
        chain.process(buffer, 128);
        chain.advance(128);
    }
    EXPECT_EQ(probe.count(), 0);
}

// Worked numbers: 2 Hz at 120 BPM (2/48000 beats per sample) is 32 in 32nd
// notes; at beat 1.25 the phase is a quarter cycle. advance moves a wet level
// 1 - exp(-4800/720) of the way in 4800 samples at 48 kHz.
TEST(EffectsChain, TempoLockAndAdvanceWorkedValues)
{
    EXPECT_EQ(NordEffectsChain::tempoLockPhase(2.0, 2.0 / 48000.0, 48000.0, 1.25), 0x40000000u);
    // 3 Hz lies nearer 48 than 32 (ratio 1.5 against 1.33 = 48/36).
    EXPECT_EQ(NordEffectsChain::tempoLockPhase(3.0, 2.0 / 48000.0, 48000.0, 1.0 / 3.0), 0x80000000u);

    NordEffectsChain chain;
    chain.setEqualizer(true, 3.0f, 0.0f, 0.0f, 850.0f);
    chain.advance(4800);
    EXPECT_NEAR(chain.getWet(3), 1.0 - std::exp(-4800.0 / 720.0), 1e-5);
    EXPECT_EQ(chain.getWet(4), 0.0f);
}

// prepare keeps the morph sources (clamped); reset alone zeroes them.
TEST(EffectsChain, PrepareKeepsMorphSourcesResetClearsThem)
{
    NordEffectsChain chain;
    chain.setMorphSources(0.25f, 2.0f, 0.5f);
    chain.prepare(96000.0);
    EXPECT_EQ(chain.getMorphSources().x, 0.25f);
    EXPECT_EQ(chain.getMorphSources().y, 1.0f);
    EXPECT_EQ(chain.getMorphSources().z, 0.5f);
    EXPECT_EQ(chain.getSampleRate(), 96000.0);
    chain.prepare(NAN);
    EXPECT_EQ(chain.getSampleRate(), 8000.0);
    chain.reset();
    EXPECT_EQ(chain.getMorphSources().z, 0.0f);
}

// Zeros, huge values, NaN and noise with every unit on (and each MOD 1 type) come out finite and bounded; NaN input leaves no NaN behind.
TEST(EffectsChain, RobustWithEveryUnitOn)
{
    for (int type = 0; type < 12; ++type)
    {
        NordEffectsChain chain;
        auto s = everyUnitOn();
        s.mod1Type = type;
        chain.setFxState(s, 120.0);
        chain.setEqualizer(true, 15.0f, 15.0f, 15.0f, 8000.0f);
        juce::AudioBuffer<float> buffer(2, 128);
        std::mt19937 rng(1u);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int block = 0; block < 64; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                {
                    const int kind = block / 16;
                    buffer.setSample(c, i,
                                     kind == 0   ? 0.0f
                                     : kind == 1 ? (i == 5 ? NAN : 0.5f)
                                     : kind == 2 ? u(rng)
                                                 : (i % 2 ? 1e5f : -1e5f));
                }
            chain.process(buffer, 128);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                {
                    const float v = buffer.getSample(c, i);
                    ASSERT_TRUE(std::isfinite(v)) << "type " << type << " block " << block;
                    ASSERT_LT(std::abs(v), 1e7f);
                }
            // After the NaN blocks, plain noise comes back audible.
            if (block == 47)
            {
                EXPECT_GT(buffer.getRMSLevel(0, 0, 128), 1e-2f) << "type " << type;
            }
        }
    }
}

// MOD 2 hides a type switch like MOD 1: while a tone plays, the first output
// of the new kind continues from the last output of the phaser. A reset unit
// starts from silent delay lines, so without the cross-fade that first sample
// would jump by the whole wet signal.
class Mod2TypeSwitch : public ::testing::TestWithParam<int>
{
};

TEST_P(Mod2TypeSwitch, FirstOutputContinuesFromThePhaser)
{
    NordLayerFxState s;
    s.mod2On = 1;
    s.mod2Type = 0; // "PHAS 1"
    s.mod2Amount = 127;
    s.mod2Rate = 100;
    NordEffectsChain chain;
    chain.prepare(48000.0);
    chain.setFxState(s, 120.0);
    constexpr int block = 128;
    constexpr double hz = 110.0, rate = 48000.0;
    constexpr float amplitude = 0.4f;
    // Largest step of the dry tone between two samples: 2 pi f / rate times
    // the amplitude.
    const float toneStep = (float) (2.0 * kPi * hz / rate) * amplitude;
    juce::AudioBuffer<float> buffer(2, block);
    float last[2] = {};
    long n = 0;
    for (int b = 0; b <= 120; ++b)
    {
        if (b == 120)
        {
            s.mod2Type = GetParam();
            chain.setFxState(s, 120.0);
        }
        for (int i = 0; i < block; ++i, ++n)
        {
            const float v = amplitude * (float) std::sin(2.0 * kPi * hz * (double) n / rate);
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        chain.process(buffer, block);
        if (b == 120)
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_LT(std::abs(buffer.getSample(c, 0) - last[c]), 2.0f * toneStep)
                    << "MOD 2 type " << GetParam() << ", side " << c;
            }
        for (int c = 0; c < 2; ++c)
            last[c] = buffer.getSample(c, block - 1);
    }
}

// "PHAS 2", "FLANG 1", "CHOR 1", "CHOR 2", "VIBE 1", "ENS 1", "SPIN 2": every
// other unit of the slot.
INSTANTIATE_TEST_SUITE_P(EveryOtherUnit, Mod2TypeSwitch, ::testing::Values(1, 2, 4, 5, 6, 8, 11));
