// The strip's meters: per-side peaks after gain (taken and reset by the reader),
// the clip flag above 1.0, and the level that falls by 0.94 per block.
#include "engine/voice/ChannelStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Drives one strip in 64-sample blocks at 48 kHz; the tests feed it through block() and read the
// meters from the state object that the strip was handed.
struct MeterRig
{
    // Declared before the strip, so it is destroyed after it; the strip's units hold a raw pointer
    // to it.
    std::unique_ptr<ChannelRenderState> state = std::make_unique<ChannelRenderState>();
    std::unique_ptr<ChannelStrip> strip = std::make_unique<ChannelStrip>();
    juce::AudioBuffer<float> channel { 2, 64 }, out { 2, 64 };
    ChannelStripInputs in;

    explicit MeterRig(float gain)
    {
        in.targetGain = gain;
        ChannelStripUnits u;
        u.state = state.get();
        strip->setUnits(u);
        strip->prepare(48000.0, 64, in);
    }

    void block(float left, float right)
    {
        for (int i = 0; i < 64; ++i)
        {
            // One non-zero sample per side, so each side's peak is that sample's magnitude times
            // the gain.
            channel.setSample(0, i, i == 10 ? left : 0.0f);
            channel.setSample(1, i, i == 20 ? right : 0.0f);
        }
        out.clear();
        in.produced = left != 0.0f || right != 0.0f;
        strip->process(channel, 64, in, out, nullptr, 0.0f, 0.0f);
    }
};
} // namespace

TEST(StripMeters, PeaksPerSideAfterGainAndTakenByTheReader)
{
    MeterRig rig(0.5f);
    rig.block(0.8f, -0.4f);
    rig.block(0.2f, 0.1f);
    // Peaks hold across both blocks: left is 0.8 x 0.5 = 0.4, right is |-0.4| x 0.5 = 0.2; the
    // quieter second block must not replace them.
    const auto p = rig.state->takePeaks();
    EXPECT_FLOAT_EQ(p.left, 0.4f);
    EXPECT_FLOAT_EQ(p.right, 0.2f);
    EXPECT_FALSE(p.clip);
    const auto again = rig.state->takePeaks();
    EXPECT_EQ(again.left, 0.0f);
    EXPECT_EQ(again.right, 0.0f);
}

TEST(StripMeters, ClipAboveOne)
{
    MeterRig rig(1.0f);
    rig.block(0.5f, 1.25f);
    const auto p = rig.state->takePeaks();
    EXPECT_TRUE(p.clip);
    EXPECT_FLOAT_EQ(p.right, 1.25f);
    // The first take also cleared the clip flag.
    EXPECT_FALSE(rig.state->takePeaks().clip);
}

TEST(StripMeters, LevelFallsByBlock)
{
    MeterRig rig(1.0f);
    rig.block(0.5f, 0.25f);
    EXPECT_FLOAT_EQ(rig.state->meterLevel.load(), 0.5f);
    float expected = 0.5f;
    for (int k = 0; k < 200; ++k)
    {
        rig.block(0.0f, 0.0f);
        expected *= 0.94f;
        // The level snaps to zero below 0.001: from 0.5 that happens on the 101st silent block,
        // well within the 200.
        if (expected < 0.001f)
            expected = 0.0f;
        ASSERT_NEAR(rig.state->meterLevel.load(), expected, 1e-6f) << k;
    }
    EXPECT_EQ(rig.state->meterLevel.load(), 0.0f);
}
