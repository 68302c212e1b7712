// One synth pad voice's building blocks against their closed forms: the sine
// approximation, the band-limiting correction, pitch, the envelope machine and
// the filter; the effects against worked values.
#include "PadSynthTestSupport.h"
#include "pads/synth/PadSynthEffects.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

using padsynthtest::setReal;

TEST(PadSynthVoice, FastSineMatchesTheLibrarySine)
{
    double worst = 0.0;
    for (int i = -4000; i <= 4000; ++i)
    {
        const float x = (float) i / 1000.0f;
        worst = std::max(worst, std::abs((double) padsynth::fastSine(x) - std::sin(2.0 * tavreltest::kPi * x)));
    }
    EXPECT_LT(worst, 2e-6);
}

TEST(PadSynthVoice, PolyBlepIsTheTwoSamplePolynomial)
{
    EXPECT_FLOAT_EQ(padsynth::polyBlep(0.0f, 0.1f), -1.0f);
    EXPECT_FLOAT_EQ(padsynth::polyBlep(0.05f, 0.1f), 2 * 0.5f - 0.25f - 1);
    EXPECT_FLOAT_EQ(padsynth::polyBlep(0.5f, 0.1f), 0.0f);
    EXPECT_NEAR(padsynth::polyBlep(0.95f, 0.1f), 0.25f - 1.0f + 1.0f, 1e-6f);
    // The ramp is band-limited around its jump, the square at both edges; the
    // sub's "Quadrada" (index 2) is the ramp.
    EXPECT_NEAR(padsynth::oscShape(2, 0.0f, 0.1f), 2 * 0.0f - 1 + 1, 1e-6f);
    EXPECT_NEAR(padsynth::oscShape(3, 0.25f, 0.01f), 1.0f, 1e-6f);
    EXPECT_NEAR(padsynth::oscShape(4, 0.25f, 0.01f), 0.72f - 0.08f, 1e-5f);
}

TEST(PadSynthVoice, PitchIncrements)
{
    PadSynthProcessor p;
    setReal(p, "padL1Osc1Oct", 0.0f);
    setReal(p, "padL1Osc2Oct", 0.0f);
    setReal(p, "padL1Osc2Tune", 7.0f);
    setReal(p, "padL2Osc1Oct", 2.0f);
    const auto s = p.captureSettings();
    PadSynthVoice v;
    v.note = 69;
    padsynth::updatePitch(v, s, 0.0f, 48000.0);
    EXPECT_NEAR(v.layers[0].osc1Inc, 440.0f / 48000.0f, 1e-8f);
    EXPECT_NEAR(v.layers[0].osc2Inc / v.layers[0].osc1Inc, std::pow(2.0f, 7.0f / 1200.0f), 1e-6f);
    EXPECT_NEAR(v.layers[0].subInc, 110.0f / 48000.0f, 1e-8f); // sub two octaves down
    EXPECT_NEAR(v.layers[0].lfoInc, s.layers[0].lfoRate / 48000.0f, 1e-10f);
    v.note = 127;
    padsynth::updatePitch(v, s, 0.0f, 48000.0);
    EXPECT_FLOAT_EQ(v.layers[1].osc1Inc, 0.45f);
}

namespace
{
// A voice on its own with layer 1 only, rendered sample by sample.
struct LoneVoice
{
    explicit LoneVoice(PadSynthProcessor& p) : s(p.captureSettings()) {}
    void start()
    {
        v = PadSynthVoice();
        v.active = v.held = true;
        v.note = 60;
        v.velocity = 1.0f;
        for (auto& l : v.layers)
            l.ampStage = l.modStage = 1;
        rates.derive(s, 48000.0);
        padsynth::updatePitch(v, s, 0.0f, 48000.0);
    }
    float step()
    {
        float l = 0, r = 0;
        padsynth::renderVoiceSample(v, s, rates, 0.0f, l, r);
        return l;
    }
    PadSynthSettings s;
    PadSynthBlockRates rates;
    PadSynthVoice v;
};
} // namespace

TEST(PadSynthVoice, EnvelopeStages)
{
    PadSynthProcessor p;
    for (int l = 2; l <= 4; ++l)
        setReal(p, "padL" + juce::String(l) + "Enabled", 0.0f);
    setReal(p, "padL1Attack", 0.003f);
    setReal(p, "padL1Sustain", 1.0f);
    {
        LoneVoice lone(p);
        lone.start();
        int n = 0;
        while (lone.v.layers[0].ampStage == 1 && n < 1000)
            lone.step(), ++n;
        EXPECT_NEAR(n, 0.003 * 48000, 1.0);
        lone.step();
        EXPECT_EQ(lone.v.layers[0].ampStage, 3) << "sustain 1 ends the decay at once";
        EXPECT_EQ(lone.v.layers[0].ampLevel, 1.0f);
    }
    setReal(p, "padL1Sustain", 0.0f);
    setReal(p, "padL1Decay", 1.4f);
    {
        LoneVoice lone(p);
        lone.start();
        for (int i = 0; i < (int) (1.41 * 48000); ++i)
            lone.step();
        EXPECT_EQ(lone.v.layers[0].ampStage, 3);
        EXPECT_EQ(lone.v.layers[0].ampLevel, 0.0f);
        EXPECT_TRUE(lone.v.active) << "at sustain 0 the voice is still alive";
    }
    setReal(p, "padL1Sustain", 1.0f);
    setReal(p, "padL1Release", 4.2f);
    {
        // Release from level 1 ends at 2e-5 after 0.55 x 4.2 x ln(50000) = 25.0 s.
        LoneVoice lone(p);
        lone.start();
        for (auto& l : lone.v.layers)
            l.ampStage = 0; // only layer 1's envelope keeps the voice
        lone.v.layers[0].ampStage = 3;
        lone.v.layers[0].ampLevel = 1.0f;
        lone.v.release();
        long n = 0;
        while (lone.v.active && n < 40 * 48000)
            lone.step(), ++n;
        EXPECT_NEAR((double) n / 48000.0, 0.55 * 4.2 * std::log(50000.0), 0.05);
    }
}

TEST(PadSynthVoice, HighPassRemovesDcAndFullResonanceStaysBounded)
{
    PadSynthProcessor p;
    for (int l = 2; l <= 4; ++l)
        setReal(p, "padL" + juce::String(l) + "Enabled", 0.0f);
    for (const auto& [id, v] : std::initializer_list<std::pair<const char*, float>> { { "padL1Osc1Level", 0 },
                                                                                      { "padL1Osc2Level", 0 },
                                                                                      { "padL1SubLevel", 0 },
                                                                                      { "padL1NoiseLevel", 1 },
                                                                                      { "padL1NoiseType", 1 },
                                                                                      { "padL1Resonance", 1 },
                                                                                      { "padL1FilterType", 2 },
                                                                                      { "padL1Attack", 0.003f },
                                                                                      { "padL1Sustain", 1 } })
        setReal(p, id, v);
    LoneVoice lone(p);
    lone.start();
    double sum = 0.0, peak = 0.0;
    const int n = 10 * 48000;
    for (int i = 0; i < n; ++i)
    {
        const float x = lone.step();
        ASSERT_TRUE(std::isfinite(x));
        sum += x;
        peak = std::max(peak, (double) std::abs(x));
    }
    EXPECT_LT(std::abs(sum / n), 1e-4 * peak);
    EXPECT_LT(peak, 2.0);
    EXPECT_GT(peak, 0.01);
}

TEST(PadSynthEffects, DefaultAmountsAndTheDelayTimes)
{
    PadSynthProcessor defaults;
    // Back to every default: the slot-3 values applied at construction replaced.
    for (auto* param : defaults.getParameters())
        param->setValueNotifyingHost(param->getDefaultValue());
    const auto s = defaults.captureSettings();

    PadSynthEffects fx;
    fx.prepare(48000.0, s);
    const auto& r = fx.reverbParameters();
    EXPECT_NEAR(r.roomSize, 0.3535f * 0.51f + 0.45f, 2e-3f);
    EXPECT_NEAR(r.damping, 0.50f, 1e-6f);
    EXPECT_NEAR(r.wetLevel, 0.170f, 1e-3f);
    EXPECT_EQ(r.dryLevel, 1.0f);
    EXPECT_NEAR(r.width, 0.92f, 1e-6f);

    // An impulse: at once 1 - c (c = 0.19), and the first echo e x (1 - c) after
    // 0.42 s on the left, 0.42 x 1.013 s on the right (e = 0.0733).
    const int n = 48000;
    juce::AudioBuffer<float> b(2, n);
    b.clear();
    b.setSample(0, 0, 1.0f);
    b.setSample(1, 0, 1.0f);
    fx.processChorusDelay(b, s);
    EXPECT_NEAR(b.getSample(0, 0), 0.81f, 1e-6f);
    const int dL = (int) std::lround(0.42 * 48000);
    const double e = 0.12 * 0.635 * (0.48 * 0.65 + 0.65);
    EXPECT_NEAR(b.getSample(0, dL), e * 0.81, 1e-4);
    const double dR = 0.42 * 48000 * 1.013;
    const auto iR = (int) dR;
    const double right = b.getSample(1, iR) + b.getSample(1, iR + 1);
    EXPECT_NEAR(right, e * 0.81, 1e-4) << "split across two samples by interpolation";

    // 1.2 s on the right is 1.2156 s: the 2.5 s lines hold it.
    EXPECT_GE(fx.delayLineSize(), (int) std::ceil(1.2156 * 48000));
}

TEST(PadSynthEffects, ToneAtZeroDbIsTheIdentityAndEffectsPassWhenReleased)
{
    PadSynthProcessor p;
    const auto s = p.captureSettings();
    PadSynthEffects fx;
    juce::AudioBuffer<float> b(2, 512), copy(2, 512);
    juce::Random rng(3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            b.setSample(ch, i, rng.nextFloat() * 2 - 1);
    copy.makeCopyOf(b);
    fx.processChorusDelay(b, s); // before the first prepare: unchanged
    fx.prepare(48000.0, s);
    fx.processTone(b, s);
    fx.release();
    fx.processChorusDelay(b, s); // after release: unchanged
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(b.getSample(ch, i), copy.getSample(ch, i));
}

TEST(PadSynthVoice, SampleAndHoldKeepsEachValueForOneLfoCycle)
{
    PadSynthProcessor p;
    for (int l = 2; l <= 4; ++l)
        setReal(p, "padL" + juce::String(l) + "Enabled", 0.0f);
    setReal(p, "padL1LfoWave", 3.0f); // "Sample Hold"
    setReal(p, "padL1LfoRate", 0.16f);
    setReal(p, "padL1Attack", 0.003f);
    setReal(p, "padL1Sustain", 1.0f);
    LoneVoice lone(p);
    lone.start();
    // New values are drawn only while the phase is below 0.002 (the first
    // 12.5 ms of each 6.25 s cycle): over 13 s, three runs of changes.
    int runs = 0, lastChange = -48000;
    float last = lone.v.layers[0].holdValue;
    for (int i = 0; i < 13 * 48000; ++i)
    {
        lone.step();
        if (lone.v.layers[0].holdValue == last)
            continue;
        last = lone.v.layers[0].holdValue;
        if (i - lastChange > 4800) // a run of draws lasts at most 600 samples
            ++runs;
        lastChange = i;
    }
    EXPECT_EQ(runs, 3);
}

TEST(PadSynthEffects, ChorusSwitchedOffPassesTheInputWhileItsLinesKeepFilling)
{
    PadSynthProcessor p;
    setReal(p, "padChorusEnabled", 0.0f);
    setReal(p, "padDelayEnabled", 0.0f);
    const auto off = p.captureSettings();
    PadSynthEffects fx;
    fx.prepare(48000.0, off);
    juce::AudioBuffer<float> b(2, 4096), copy(2, 4096);
    juce::Random rng(11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            b.setSample(ch, i, rng.nextFloat() * 2 - 1);
    copy.makeCopyOf(b);
    fx.processChorusDelay(b, off);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(b.getSample(0, i), copy.getSample(0, i)) << i;
    // Switched on again: the chorus reads what was written while it was off.
    setReal(p, "padChorusEnabled", 1.0f);
    const auto on = p.captureSettings();
    juce::AudioBuffer<float> silence(2, 16);
    silence.clear();
    fx.processChorusDelay(silence, on);
    EXPECT_GT(silence.getMagnitude(0, 0, 16), 0.0f);
}
