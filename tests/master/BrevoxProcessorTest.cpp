/*
 * Pushes constant, random, non-finite and empty buffers through BrevoxProcessor and compares the
 * results with worked values of a normalised tanh curve. The tests call prepareToPlay and setDrive
 * in differing orders, because the order decides whether a new drive is ramped in or is in force
 * from the first sample. Bypass is on by default, so tests that expect shaping switch it off
 * first. The processed block count tells a block that was shaped from one that was passed over.
 */
#include "master/BrevoxProcessor.h"
#include "master/MasterTestSignals.h"
#include "support/DspRobustness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
void run(BrevoxProcessor& b, juce::AudioBuffer<float>& buf)
{
    juce::MidiBuffer midi;
    b.processBlock(buf, midi);
}

using mastertest::constant;
} // namespace

TEST(BrevoxProcessor, NodeShape)
{
    BrevoxProcessor b;
    EXPECT_EQ(b.getName(), "Brevox");
    EXPECT_TRUE(b.isBypassed());
    EXPECT_FLOAT_EQ(b.getDrive(), 1.8f);
    EXPECT_EQ(b.getTotalNumInputChannels(), 2);
    EXPECT_EQ(b.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(b.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(b.getBus(false, 0)->getName(), "Output");
    EXPECT_FALSE(b.hasEditor());
    EXPECT_EQ(b.createEditor(), nullptr);
    EXPECT_FALSE(b.acceptsMidi());
    EXPECT_FALSE(b.producesMidi());
    EXPECT_EQ(b.getNumPrograms(), 1);
    EXPECT_EQ(b.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(b.getParameters().isEmpty());
}

TEST(BrevoxProcessor, BypassIsBitIdentical)
{
    BrevoxProcessor b;
    b.prepareToPlay(48000.0, 512);
    juce::Random rng(9);
    juce::AudioBuffer<float> buf(2, 512), copy(2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buf.setSample(ch, i, rng.nextFloat() * 8.0f - 4.0f);
    // A NaN must survive bypass too. It never compares equal to itself, hence the memcmp of raw
    // bytes below instead of a float comparison.
    buf.setSample(1, 7, std::numeric_limits<float>::quiet_NaN());
    copy.makeCopyOf(buf);
    run(b, buf);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(std::memcmp(buf.getReadPointer(ch), copy.getReadPointer(ch), 512 * sizeof(float)), 0);
    EXPECT_EQ(b.getProcessedBlockCount(), 0);
}

// Worked values of y = tanh(1.8 x) / tanh(1.8).
TEST(BrevoxProcessor, TransferAtDrive18)
{
    struct Case
    {
        float in, out, tol;
    };
    // For 0.5: tanh(0.9) / tanh(1.8) = 0.71630 / 0.94681 = 0.75654. Full scale maps to itself
    // because the divisor is the curve's own value at 1.
    const Case cases[] = {{0.5f, 0.75654f, 2e-5f}, {1.0f, 1.0f, 1e-6f}, {-1.0f, -1.0f, 1e-6f}, {0.0f, 0.0f, 0.0f}};
    BrevoxProcessor b;
    b.setBypassed(false);
    b.prepareToPlay(48000.0, 64);
    for (const auto& c : cases)
    {
        auto buf = constant(2, 64, c.in);
        run(b, buf);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR(buf.getSample(ch, i), c.out, c.tol) << c.in;
    }
    // One count per block, whatever the channels: four cases of two channels give 4.
    EXPECT_EQ(b.getProcessedBlockCount(), 4);
    // Small-signal gain D / tanh(D) and the output bound 1 / tanh(D).
    auto small = constant(1, 8, 1.0e-4f);
    run(b, small);
    EXPECT_NEAR(small.getSample(0, 0) / 1.0e-4f, 1.901f, 1e-3f);
    auto huge = constant(1, 8, 50.0f);
    run(b, huge);
    // tanh(90) is 1 in float, leaving 1 / 0.94681 = 1.0562.
    EXPECT_NEAR(huge.getSample(0, 0), 1.056f, 1e-3f);
}

TEST(BrevoxProcessor, DriveIsClamped)
{
    struct Case
    {
        float set, expected;
    };
    const Case cases[] = {{0.5f, 1.0f}, {7.0f, 4.0f}, {2.5f, 2.5f}, {1.0f, 1.0f}, {4.0f, 4.0f}};
    BrevoxProcessor b;
    for (const auto& c : cases)
    {
        b.setDrive(c.set);
        EXPECT_EQ(b.getDrive(), c.expected) << c.set;
    }
}

TEST(BrevoxProcessor, DriveChangeRampsOverOneBlock)
{
    for (int n : {16, 128, 441})
    {
        BrevoxProcessor b;
        b.setBypassed(false);
        b.prepareToPlay(48000.0, n);
        // Set after prepareToPlay, so the drive still stands at 1.8 and has 2.2 to travel.
        b.setDrive(4.0f);
        auto buf = constant(2, n, 0.3f);
        run(b, buf);
        const float norm = 1.0f / std::tanh(4.0f);
        // The first sample is already one step along: with n = 16 its drive is 1.8 + 0.1375 =
        // 1.9375. The divisor does not ramp; it is tanh(4) from the first sample on.
        const float first = std::tanh((1.8f + 2.2f / (float) n) * 0.3f) * norm;
        const float last = std::tanh(4.0f * 0.3f) * norm;
        EXPECT_NEAR(buf.getSample(0, 0), first, 1e-6f);
        EXPECT_NEAR(buf.getSample(1, 0), first, 1e-6f); // every channel runs the same ramp
        EXPECT_NEAR(buf.getSample(0, n - 1), last, 1e-5f);
        // Next block: exactly drive 4 throughout.
        auto next = constant(2, n, 0.3f);
        run(b, next);
        // Exact equality holds only if the ramp ends on 4 itself, with no rounding left from the
        // summed steps.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(next.getSample(0, i), std::tanh(4.0f * 0.3f) * norm);
    }
}

TEST(BrevoxProcessor, PrepareJumpsToTheTargetDrive)
{
    BrevoxProcessor b;
    b.setBypassed(false);
    b.setDrive(3.0f);
    b.prepareToPlay(44100.0, 32);
    auto buf = constant(1, 32, 0.2f);
    run(b, buf);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(buf.getSample(0, i), std::tanh(3.0f * 0.2f) / std::tanh(3.0f));
}

TEST(BrevoxProcessor, EmptyBlockChangesNothing)
{
    BrevoxProcessor b;
    b.setBypassed(false);
    // Empty in either dimension, and processed without a prior prepareToPlay.
    juce::AudioBuffer<float> none(2, 0), noChannels(0, 64);
    run(b, none);
    run(b, noChannels);
    EXPECT_EQ(b.getProcessedBlockCount(), 0);
}

TEST(BrevoxProcessor, Robust)
{
    BrevoxProcessor b;
    b.setBypassed(false);
    b.prepareToPlay(48000.0, 128);
    // 1.06 lies just above 1.0562, the curve's bound at the default drive.
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& buf) { run(b, buf); }, 2, 128, 1.06f);
}
