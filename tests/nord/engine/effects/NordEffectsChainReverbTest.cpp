// The chain's REVERB stage: with the reverb on an impulse leaves a tail that
// keeps the chain out of bypass until it has died away; with it off (or at
// amount 0) the block comes back bit for bit; switched off while sounding,
// the send stops at once and the return fades with the wet level.
#include "nord/engine/NordEffectsChain.h"

#include "support/AllocationProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
NordLayerFxState reverbSetting(int type, int tone, int amount, bool on = true)
{
    NordLayerFxState s;
    s.reverbOn = on ? 1 : 0;
    s.reverbType = type;
    s.reverbTone = tone;
    s.reverbAmount = amount;
    return s;
}

juce::AudioBuffer<float> reverbTestNoise(int frames, unsigned seed)
{
    juce::AudioBuffer<float> b(2, frames);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i, u(rng));
    return b;
}

// Processes `blocks` 128-frame blocks (an impulse of 1 in both channels at the
// first frame when `impulse`); returns the peak |sample| of each block.
std::vector<float> blockPeaks(NordEffectsChain& chain, int blocks, bool impulse)
{
    std::vector<float> peaks;
    juce::AudioBuffer<float> buffer(2, 128);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        if (impulse && b == 0)
            buffer.setSample(0, 0, 1.0f), buffer.setSample(1, 0, 1.0f);
        chain.process(buffer, 128);
        peaks.push_back(std::max(buffer.getMagnitude(0, 0, 128), buffer.getMagnitude(1, 0, 128)));
    }
    return peaks;
}

class ChainReverbRates : public ::testing::TestWithParam<double>
{
};

// Each reverb kind (types 0, 1 first kind; 2..11 second kind) answers an
// impulse with a tail long after the impulse's block; the tail ends, the chain
// goes back to bypass and blocks pass bit for bit again.
TEST_P(ChainReverbRates, ReverbOnLeavesATailThatEnds)
{
    const double rate = GetParam();
    for (int type : { 0, 1, 2, 7, 11 })
    {
        SCOPED_TRACE(testing::Message() << "type " << type);
        NordEffectsChain chain;
        chain.prepare(rate);
        chain.setFxState(reverbSetting(type, type % 3, 100), 120.0);
        const int second = (int) (rate / 128.0);
        auto peaks = blockPeaks(chain, second / 2, false); // the wet level settles
        peaks = blockPeaks(chain, second / 2, true);
        EXPECT_TRUE(chain.tailRunning);
        float tail = 0.0f;
        for (int b = second / 4; b < second / 2; ++b)
            tail = std::max(tail, peaks[(size_t) b]);
        EXPECT_GT(tail, 1e-4f); // 250 to 500 ms after the impulse

        // Switched off: the chain runs out the tail, then bypasses.
        chain.setFxState(reverbSetting(type, type % 3, 100, false), 120.0);
        int blocks = 0;
        while ((chain.tailRunning || blocks < second / 2) && blocks < second * 80)
        {
            blockPeaks(chain, 1, false);
            ++blocks;
        }
        EXPECT_FALSE(chain.tailRunning);
        const auto in = reverbTestNoise(128, 3u);
        auto buffer = in;
        chain.process(buffer, 128);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(in.getReadPointer(c), buffer.getReadPointer(c), sizeof(float) * 128), 0);
    }
}

// REVERB off (switch off with an amount set, or on at amount 0) passes the
// block bit for bit.
TEST_P(ChainReverbRates, ReverbOffOrAtAmountZeroIsBitIdentical)
{
    for (const auto& s : { reverbSetting(6, 2, 127, false), reverbSetting(0, 1, 0, true) })
    {
        NordEffectsChain chain;
        chain.prepare(GetParam());
        chain.setFxState(s, 120.0);
        for (int block = 0; block < 40; ++block)
        {
            const auto in = reverbTestNoise(128, (unsigned) block);
            auto buffer = in;
            chain.process(buffer, 128);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(std::memcmp(in.getReadPointer(c), buffer.getReadPointer(c), sizeof(float) * 128), 0)
                    << block;
        }
        EXPECT_FALSE(chain.tailRunning);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ChainReverbRates, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0));

// Switched off while it sounds: the send goes silent at once (new input adds
// nothing to the wet part), the return keeps sounding faded by the wet level,
// the chain stays out of bypass until the tail ends.
TEST(EffectsChainReverb, SwitchedOffWhileSoundingFadesTheReturn)
{
    NordEffectsChain chain;
    chain.setFxState(reverbSetting(8, 0, 127), 120.0);
    blockPeaks(chain, 40, false);
    for (int b = 0; b < 40; ++b)
    {
        auto loud = reverbTestNoise(128, (unsigned) b);
        chain.process(loud, 128);
    }
    chain.setFxState(reverbSetting(8, 0, 127, false), 120.0);
    // Silence in, still sound out at first, fading with the wet level (12 ms).
    const auto peaks = blockPeaks(chain, 40, false);
    EXPECT_GT(peaks[0], 1e-3f);
    EXPECT_LT(peaks[30], 0.01f * peaks[0]);
    EXPECT_TRUE(chain.tailRunning);
    // Dry input now comes back unchanged but for the fading return.
    const auto in = reverbTestNoise(128, 99u);
    auto buffer = in;
    chain.process(buffer, 128);
    float difference = 0.0f;
    for (int i = 0; i < 128; ++i)
        difference = std::max(difference, std::abs(buffer.getSample(0, i) - in.getSample(0, i)));
    EXPECT_LT(difference, 1e-3f);
}

// The chain's equal-power law: the dry part is R = sqrt(1 - J^2) with J the
// mix level of the settled wet level; the reverb's pre-delay is longer than a
// block, so an impulse's first block holds only the dry impulse times R.
TEST(EffectsChainReverb, EqualPowerReturn)
{
    NordEffectsChain chain;
    chain.setFxState(reverbSetting(0, 0, 127), 120.0);
    blockPeaks(chain, 200, false);
    EXPECT_GT(chain.getWet(6), 0.9999f);
    EXPECT_EQ(NordEffectsChain::fxMixFromControl(127.0f), 1.0f);
    const float j = NordEffectsChain::fxMixFromControl(chain.getWet(6) * 127.0f);
    const auto peaks = blockPeaks(chain, 40, true);
    EXPECT_EQ(peaks[0], std::sqrt(1.0f - j * j));
    float later = 0.0f;
    for (float p : peaks)
        later = std::max(later, p);
    EXPECT_GT(later, 1e-3f);
}

TEST(EffectsChainReverb, ProcessingAllocatesNothing)
{
    NordEffectsChain chain;
    chain.prepare(48000.0);
    auto buffer = reverbTestNoise(128, 5u);
    tavreltest::AllocationProbe probe;
    for (int block = 0; block < 48; ++block)
    {
        if (block % 4 == 0)
            chain.setFxState(reverbSetting(block / 4 % 12, block % 3, 90), 120.0);
        chain.process(buffer, 128);
    }
    EXPECT_EQ(probe.count(), 0);
}
} // namespace
