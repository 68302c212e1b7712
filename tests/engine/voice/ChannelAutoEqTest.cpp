// The channel auto EQ runs the stages it is given on both sides, in order; no
// stages leave the audio alone; a stage whose order changes still filters.
#include "engine/TimbresProcessor.h"
#include "engine/voice/ChannelAutoEq.h"
#include "support/DspRobustness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
using C = juce::dsp::IIR::Coefficients<float>;

// Gain in dB of a steady sine of `hz` through the auto EQ (second half of 1 s).
double sineGainDb(ChannelAutoEq& eq, double rate, double hz, int side = 0, bool clear = true)
{
    const int n = (int) rate;
    juce::AudioBuffer<float> b(2, n);
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample(ch, i, (float) std::sin(juce::MathConstants<double>::twoPi * hz * i / rate));
    if (clear)
        eq.clearState();
    eq.process(b, n);
    double in = 0.0, out = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        const double x = std::sin(juce::MathConstants<double>::twoPi * hz * i / rate);
        in += x * x;
        out += (double) b.getSample(side, i) * b.getSample(side, i);
    }
    return 10.0 * std::log10(out / in);
}
} // namespace

TEST(ChannelAutoEq, NoStagesLeaveTheAudioAlone)
{
    ChannelAutoEq eq;
    juce::AudioBuffer<float> b(2, 256);
    juce::Random rng(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            b.setSample(ch, i, rng.nextFloat());
    juce::AudioBuffer<float> ref;
    ref.makeCopyOf(b);
    eq.process(b, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(b.getSample(ch, i), ref.getSample(ch, i));
}

TEST(ChannelAutoEq, StagesActOnBothSides)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ChannelAutoEq eq;
        // +6 dB peak at 1 kHz and a -6 dB peak at 4 kHz, both narrow: each frequency
        // sees its own stage's gain (cookbook peak: full gain at the centre).
        eq.setCoefficients({ C::makePeakFilter(rate, 1000.0f, 4.0f, 2.0f), C::makePeakFilter(rate, 4000.0f, 4.0f, 0.5f) });
        EXPECT_EQ(eq.activeStages, 2);
        for (int side : { 0, 1 })
        {
            EXPECT_NEAR(sineGainDb(eq, rate, 1000.0, side), 6.02, 0.15) << rate;
            EXPECT_NEAR(sineGainDb(eq, rate, 4000.0, side), -6.02, 0.15) << rate;
            EXPECT_NEAR(sineGainDb(eq, rate, 200.0, side), 0.0, 0.2) << rate;
        }
    }
}

TEST(ChannelAutoEq, CategoryProfileCutsTheLowEnd)
{
    // Every category profile starts with a high-pass (80..140 Hz, second order).
    for (const char* category : { "PIANOS", "PADS", "ORGAOS", "" })
    {
        ChannelAutoEq eq;
        eq.setCoefficients(ChannelLifecycle::makeCategoryProfile(category, 48000.0));
        EXPECT_GE(eq.activeStages, 3);
        EXPECT_LT(sineGainDb(eq, 48000.0, 20.0), -18.0) << category;
        EXPECT_NEAR(sineGainDb(eq, 48000.0, 1000.0), 0.0, 3.0) << category;
    }
}

TEST(ChannelAutoEq, AStageOfAnotherOrderStillFilters)
{
    ChannelAutoEq eq;
    eq.setCoefficients({ C::makePeakFilter(48000.0, 1000.0f, 4.0f, 2.0f) });
    EXPECT_NEAR(sineGainDb(eq, 48000.0, 1000.0), 6.02, 0.15);
    // First-order low-pass at 1 kHz: -3 dB at the corner.
    eq.setCoefficients({ C::makeFirstOrderLowPass(48000.0, 1000.0f) });
    // No state reset in between: processing rebuilds the state of the new order.
    EXPECT_NEAR(sineGainDb(eq, 48000.0, 1000.0, 0, false), -3.01, 0.1);
}

TEST(ChannelAutoEq, Robust)
{
    ChannelAutoEq eq;
    eq.setCoefficients(ChannelLifecycle::makeCategoryProfile("PIANOS", 48000.0));
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) { eq.process(b, b.getNumSamples()); }, 2, 64, 1e7f);
}
