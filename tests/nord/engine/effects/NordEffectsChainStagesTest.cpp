// The chain's wah, MOD 2, amp, delay and rotary stages: each changes the sound
// while its section is on and leaves the chain's output exactly as without it
// while its switch is off; type changes cross-fade without a click; every
// section on at once stays finite.
#include "nord/engine/NordEffectsChain.h"
#include "nord/engine/curves/NordSynthCurves.h"

#include "support/DspRobustness.h"
#include "support/SignalMeasures.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kStagePi = 3.14159265358979323846;

// One section switched on by a layer setting (or by the rotary setter).
struct StageCase
{
    const char* name;
    std::function<void(NordLayerFxState&)> on;
    bool rotary = false;
};

NordLayerFxState withMod1(int type)
{
    NordLayerFxState s;
    s.mod1On = 1;
    s.mod1Type = type;
    s.mod1Rate = 70;
    s.mod1Amount = 110;
    return s;
}

std::vector<StageCase> stageCases()
{
    std::vector<StageCase> cases;
    static const char* mod1Names[] = { "A-WAH 1", "A-WAH 2", "WAH LFO", "WAH PED" };
    for (int type = 6; type <= 9; ++type)
        cases.push_back({ mod1Names[type - 6], [type](NordLayerFxState& s) { s = withMod1(type); } });
    static const char* mod2Names[] = { "PHAS 1", "PHAS 2", "FLANG 1", "FLANG 2", "CHOR 1", "CHOR 2",
                                       "VIBE 1", "VIBE 2", "ENS 1",   "ENS 2",   "SPIN 1", "SPIN 2" };
    for (int type = 0; type < 12; ++type)
        cases.push_back({ mod2Names[type], [type](NordLayerFxState& s) {
                             s.mod2On = 1;
                             s.mod2Type = type;
                             s.mod2Rate = 90;
                             s.mod2Amount = 120;
                         } });
    static const char* ampNames[] = {
        "AMP drive", "AMP TWIN", "AMP JC", "AMP SMALL", "AMP ROTARY", "AMP LP", "AMP HP"
    };
    static const int ampTypes[] = { 0, 1, 3, 5, 7, 8, 9 };
    for (int k = 0; k < 7; ++k)
        cases.push_back({ ampNames[k], [k](NordLayerFxState& s) {
                             s.ampOn = 1;
                             s.ampType = ampTypes[k];
                             s.ampDrive = 90;
                             s.eqMid = 40;
                             s.eqMidFreq = 50;
                         } });
    for (int mode = 0; mode <= 11; mode += (mode == 0 ? 2 : 1))
        cases.push_back({ "DELAY", [mode](NordLayerFxState& s) {
                             s.delayOn = 1;
                             s.delayTime = 6000;
                             s.delayMix = 80;
                             s.delayFeedback = 70;
                             s.delayMode = mode;
                         } });
    cases.push_back({ "ROTARY", [](NordLayerFxState&) {}, true });
    return cases;
}

// Noise through the chain in 128-frame blocks, with the channel EQ on so the
// chain never bypasses; the rotary setter is called every block, as the
// engine does.
std::vector<float> renderStage(double rate, const NordLayerFxState& s, bool rotaryOn, int frames)
{
    NordEffectsChain chain;
    chain.prepare(rate);
    chain.setFxState(s, 120.0);
    std::mt19937 rng(11u);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, 128);
    for (int start = 0; start < frames; start += 128)
    {
        for (int i = 0; i < 128; ++i)
        {
            const float v = u(rng);
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, 0.5f * v + 0.25f * (float) std::sin(0.01 * (start + i)));
        }
        chain.setEqualizer(true, 3.0f, 0.0f, 0.0f, 850.0f);
        chain.setRotary(rotaryOn, true, 127, 60, true, 0, false);
        chain.process(buffer, 128);
        for (int c = 0; c < 2; ++c)
            out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + 128);
    }
    return out;
}

// The switch of each section in a setting that is otherwise the stage's.
void switchOff(NordLayerFxState& s)
{
    s.mod1On = s.mod2On = s.ampOn = s.delayOn = 0;
}
} // namespace

class ChainStageRates : public ::testing::TestWithParam<double>
{};

TEST_P(ChainStageRates, EachStageChangesTheSoundWhenOnAndNothingWhenOff)
{
    const double rate = GetParam();
    const int frames = (int) (0.3 * rate) / 128 * 128;
    const auto reference = renderStage(rate, NordLayerFxState {}, false, frames);
    for (const auto& c : stageCases())
    {
        NordLayerFxState s;
        c.on(s);
        const auto on = renderStage(rate, s, c.rotary, frames);
        double difference = 0.0, level = 0.0;
        for (size_t i = 0; i < on.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(on[i])) << c.name;
            difference += (double) (on[i] - reference[i]) * (on[i] - reference[i]);
            level += (double) reference[i] * reference[i];
        }
        // At least 1 % of the signal's energy (-20 dB) is new or gone.
        EXPECT_GT(difference / level, 0.01) << c.name << " mode " << s.delayMode << " at " << rate;

        switchOff(s);
        const auto off = renderStage(rate, s, false, frames);
        ASSERT_EQ(off.size(), reference.size());
        EXPECT_EQ(std::memcmp(off.data(), reference.data(), sizeof(float) * off.size()), 0) << c.name << " off";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ChainStageRates, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0));

// Every section switched off after sounding: once the wet levels and the delay
// tail have died away the chain hands blocks back bit for bit again.
TEST(EffectsChainStages, EverySectionOffAgainPassesAudioBitIdentical)
{
    NordEffectsChain chain;
    NordLayerFxState s;
    for (const auto& c : stageCases())
        c.on(s);
    s.mod1On = 1;
    s.mod1Type = 6;
    s.mod1Amount = 100;
    chain.setFxState(s, 120.0);
    chain.setRotary(true, true, 127, 60, true, 0, false);
    juce::AudioBuffer<float> buffer(2, 128);
    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                buffer.setSample(c, i, 0.3f * (float) std::sin(0.05 * (block * 128 + i) + c));
        chain.process(buffer, 128);
    }
    switchOff(s);
    chain.setFxState(s, 120.0);
    chain.setRotary(false, false, 0, 0, false, 0, false);
    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // The wet levels glide to silence and the delay's tail ends first.
    bool identical = false;
    for (int block = 0; block < 2000 && !identical; ++block)
    {
        bool bypassing = !chain.tailRunning;
        for (int section = 0; section < 7; ++section)
            bypassing = bypassing && chain.getWet(section) == 0.0f;
        juce::AudioBuffer<float> in(2, 128);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                in.setSample(c, i, u(rng));
        buffer.makeCopyOf(in);
        chain.process(buffer, 128);
        identical = bypassing && std::memcmp(in.getReadPointer(0), buffer.getReadPointer(0), 128 * sizeof(float)) == 0
                    && std::memcmp(in.getReadPointer(1), buffer.getReadPointer(1), 128 * sizeof(float)) == 0;
    }
    EXPECT_TRUE(identical);
}

// A type change while the section sounds: the output continues from where the
// old type left it. A 50 Hz sine of 0.5 moves at most 0.0033 per sample at
// 48 kHz (the driven amp's harmonics about 0.017); without the cross-fade the
// switches below jump by 0.2 or more. (The cross-fade only hides the first
// step: a MOD 2 unit that starts from an empty delay line, such as the
// flanger, still steps when its first echo arrives a few milliseconds later.)
struct TypeSwitch
{
    const char* name;
    std::function<void(NordLayerFxState&, bool second)> set;
};

TEST(EffectsChainStages, TypeChangesCrossFadeWithoutAClick)
{
    const TypeSwitch switches[] = {
        { "MOD 2 CHOR 2 to PHAS 1",
          [](NordLayerFxState& s, bool second) {
              s.mod2On = 1;
              s.mod2Type = second ? 0 : 5;
              s.mod2Rate = 100;
              s.mod2Amount = 127;
          } },
        { "AMP JC to LP FILTER",
          [](NordLayerFxState& s, bool second) {
              s.ampOn = 1;
              s.ampType = second ? 8 : 3;
              s.ampDrive = 100;
              s.eqMid = -40;
              s.eqMidFreq = 20;
          } },
    };
    for (const auto& sw : switches)
    {
        NordEffectsChain chain;
        NordLayerFxState s;
        sw.set(s, false);
        chain.setFxState(s, 120.0);
        juce::AudioBuffer<float> buffer(2, 128);
        float last[2] = {}, largestStep = 0.0f, largestBefore = 0.0f;
        for (int block = 0; block < 200; ++block)
        {
            if (block == 100)
            {
                sw.set(s, true);
                chain.setFxState(s, 120.0);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample(c, i,
                                     0.5f * (float) std::sin(2.0 * kStagePi * 50.0 * (block * 128 + i) / 48000.0));
            chain.process(buffer, 128);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                {
                    const float v = buffer.getSample(c, i);
                    const float step = std::abs(v - last[c]);
                    if (block >= 100)
                        largestStep = std::max(largestStep, step);
                    else if (block >= 50)
                        largestBefore = std::max(largestBefore, step);
                    last[c] = v;
                }
        }
        EXPECT_LT(largestStep, 0.03f) << sw.name << " (steady steps " << largestBefore << ")";
    }
}

// Every section on at once, with the MOD 1, MOD 2, amp and delay types
// changing every few blocks and the rotary running, passes the generic
// robustness check (zeros, huge values, NaN, infinities, noise).
TEST(EffectsChainStages, EverySectionOnIsRobust)
{
    NordEffectsChain chain;
    int block = 0;
    tavreltest::expectRobust(
        [&](juce::AudioBuffer<float>& buffer) {
            if (block % 10 == 0)
            {
                const int k = block / 10;
                NordLayerFxState s;
                s.mod1On = s.mod2On = s.ampOn = s.compOn = s.delayOn = 1;
                s.mod1Type = k % 12;
                s.mod1Amount = s.mod2Amount = 100;
                s.mod2Type = (k * 5) % 12;
                s.ampType = k % 10;
                s.ampDrive = 80;
                s.compAmount = 90;
                s.delayMix = 70;
                s.delayFeedback = 127;
                s.delayMode = k % 12;
                s.delayTime = 3000 + 500 * (k % 7);
                s.delayTimeMorph.wheel = 4000;
                chain.setFxState(s, 120.0);
            }
            chain.setEqualizer(true, 15.0f, -15.0f, 15.0f, 3000.0f);
            chain.setRotary(true, block % 100 < 80, block % 60 < 30 ? 127 : 0, 127, block % 2 == 0, block / 50 % 8,
                            true);
            chain.setModWheel(block % 128);
            chain.process(buffer, buffer.getNumSamples());
            if (block % 7 == 0)
                chain.advance(buffer.getNumSamples());
            ++block;
        },
        2, 128, 1e7f, 24);
}

// The delay time follows the setting (and its morph): an impulse comes back
// after the control's time, as the delay's time curve gives it.
TEST(EffectsChainStages, DelayEchoesAfterTheSettingsTime)
{
    NordLayerFxState s;
    s.delayOn = 1;
    s.delayMix = 127;
    s.delayTime = 8000;
    NordEffectsChain chain;
    chain.setFxState(s, 120.0);
    juce::AudioBuffer<float> buffer(2, 128);
    std::vector<float> out;
    for (int block = 0; block < 600; ++block)
    {
        buffer.clear();
        if (block == 100)
            buffer.setSample(0, 0, 1.0f);
        chain.process(buffer, 128);
        if (block >= 100)
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 128);
    }
    const float seconds = chain.getParameters().delaySeconds;
    EXPECT_EQ(seconds, NordSynth::delayControlToSeconds(8000.0f, false, 120.0f));
    EXPECT_GT(seconds, 0.05f);
    EXPECT_LT(seconds, 1.5f);
    size_t loudest = 1;
    for (size_t i = 1; i < out.size(); ++i)
        if (std::abs(out[i]) > std::abs(out[loudest]))
            loudest = i;
    EXPECT_NEAR((double) loudest, seconds * 48000.0, 2.0);
    EXPECT_TRUE(chain.tailRunning);
}

// The wheel's morph amount on the delay time moves the echo with the wheel.
TEST(EffectsChainStages, DelayTimeFollowsItsMorph)
{
    NordLayerFxState s;
    s.delayOn = 1;
    s.delayMix = 127;
    s.delayTime = 8000;
    s.delayTimeMorph.wheel = 4000;
    NordEffectsChain chain;
    chain.setFxState(s, 120.0);
    chain.setModWheel(0);
    EXPECT_EQ(chain.getParameters().delaySeconds, NordSynth::delayControlToSeconds(8000.0f, false, 120.0f));
    chain.setModWheel(127);
    EXPECT_EQ(chain.getParameters().delaySeconds, NordSynth::delayControlToSeconds(12000.0f, false, 120.0f));
    s.delayTempoSync = 1;
    chain.setFxState(s, 90.0);
    chain.setModWheel(127);
    EXPECT_EQ(chain.getParameters().delaySeconds, NordSynth::delayControlToSeconds(12000.0f, true, 90.0f));
}

// The rotary stage at fast speed: a treble tone comes out modulated at the
// horn's rotation (7.0 Hz once the speed has glided up). Turned while the
// channel is idle (advance), the rotors are already fast when audio resumes.
TEST(EffectsChainStages, RotaryModulatesAtTheHornSpeedAndKeepsTurningWhileIdle)
{
    const double rate = 48000.0;
    // The strongest modulation of a 3 kHz tone's 2 ms RMS envelope over 1 s.
    const auto modulationHz = [&](NordEffectsChain& chain, int startBlock) {
        juce::AudioBuffer<float> buffer(2, 96);
        std::vector<float> envelope;
        for (int block = startBlock; block < startBlock + 500; ++block)
        {
            for (int i = 0; i < 96; ++i)
            {
                const float v = 0.3f * (float) std::sin(2.0 * kStagePi * 3000.0 * (block * 96 + i) / rate);
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            chain.setRotary(true, true, 127, 0, true, 0, false);
            chain.process(buffer, 96);
            envelope.push_back(buffer.getRMSLevel(0, 0, 96));
        }
        return tavreltest::strongestHz(envelope, rate / 96.0, 0, envelope.size(), 3.0, 12.0);
    };
    NordEffectsChain turning, idle;
    modulationHz(turning, 0);
    modulationHz(turning, 500);
    EXPECT_NEAR(modulationHz(turning, 1000), 7.0, 0.3);

    idle.setRotary(true, true, 127, 0, true, 0, false);
    idle.advance(3 * 48000);
    EXPECT_NEAR(modulationHz(idle, 0), 7.0, 0.3);
}
