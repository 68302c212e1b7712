#include "master/MasterLimiter.h"
#include "PreviousLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The limiter runs its stages a piece at a time, takes shortcuts for inputs
// the guard leaves alone and reads the silence it may rest on off the end of
// a block. None of that may change a sample: these tests hold it to the plain
// sample-by-sample form, bit for bit, and to worked numbers for the rest.
namespace
{
using Kernel = MasterLimiter::TruePeakDetector::Kernel;

float sampleOf(int signal, int i, int ch, juce::Random& rng)
{
    switch (signal)
    {
        case 0: // hot noise: limiting all the time
            return (rng.nextFloat() * 2.0f - 1.0f) * 2.0f;
        case 1: // loud bursts between quiet passages and digital silence
        {
            const int phase = (i / 1500) % 4;
            if (phase == 3)
                return 0.0f;
            const float tone = 0.3f * std::sin(0.021f * (float) i + (float) ch);
            return phase == 1 ? tone + (rng.nextFloat() - 0.5f) * 4.0f : tone;
        }
        default: // non-finite and huge samples among peaks
            if (i % 613 == 0)
                return ch == 0 ? std::numeric_limits<float>::quiet_NaN() : -100.0f;
            if (i % 977 == 5)
                return std::numeric_limits<float>::infinity();
            return i % 131 == 0 ? 1.5f : 0.2f * std::sin(0.003f * (float) i);
    }
}

std::uint32_t bitsOf(float x)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct KernelPair
{
    Kernel shipped;
    Kernel previous; // the wide kernel is new: it must give the eight-wide one's bits
    const char* name;
};
} // namespace

TEST(LimiterExactness, SameBitsAsTheSampleBySampleForm)
{
    const KernelPair kernels[] = {{Kernel::portable, Kernel::portable, "portable"},
                                  {Kernel::avx2, Kernel::avx2, "avx2"},
                                  {Kernel::avx512, Kernel::avx2, "avx512"}};
    int kernelsRun = 0;
    for (const auto& k : kernels)
        for (double rate : {44100.0, 48000.0})
            for (int signal = 0; signal < 3; ++signal)
                for (int block : {1, 50, 128, 777})
                {
                    SCOPED_TRACE(testing::Message() << k.name << " kernel, " << rate << " Hz, signal " << signal
                                                    << ", block " << block);
                    MasterLimiter shipped;
                    shipped.prepare(rate);
                    shipped.setSkipsSilence(true);
                    tavreltest::PreviousLimiter previous;
                    previous.prepare(rate);
                    if (!shipped.useDetectorKernel(k.shipped) || !previous.useDetectorKernel(k.previous))
                        continue;
                    kernelsRun += rate == 44100.0 && signal == 0 && block == 1 ? 1 : 0;
                    juce::Random rng(29);
                    const int total = 9000;
                    juce::AudioBuffer<float> buf(2, block);
                    std::vector<float> l((size_t) block), r((size_t) block);
                    for (int start = 0; start < total; start += block)
                    {
                        const int n = std::min(block, total - start);
                        buf.setSize(2, n, false, false, true);
                        for (int i = 0; i < n; ++i)
                        {
                            l[(size_t) i] = sampleOf(signal, start + i, 0, rng);
                            r[(size_t) i] = sampleOf(signal, start + i, 1, rng);
                            buf.setSample(0, i, l[(size_t) i]);
                            buf.setSample(1, i, r[(size_t) i]);
                        }
                        shipped.process(buf);
                        previous.process(l.data(), r.data(), n);
                        for (int i = 0; i < n; ++i)
                        {
                            // A skipped silent sample may be +0 where full processing gives -0.
                            const float a = buf.getSample(0, i), b = buf.getSample(1, i);
                            if (a != 0.0f || l[(size_t) i] != 0.0f)
                            {
                                ASSERT_EQ(bitsOf(a), bitsOf(l[(size_t) i])) << "left, sample " << start + i;
                            }
                            if (b != 0.0f || r[(size_t) i] != 0.0f)
                            {
                                ASSERT_EQ(bitsOf(b), bitsOf(r[(size_t) i])) << "right, sample " << start + i;
                            }
                        }
                        ASSERT_EQ(bitsOf(shipped.getCurrentGain()), bitsOf(previous.getCurrentGain()))
                            << "after sample " << start + n;
                    }
                    EXPECT_EQ(shipped.getSafetyEventCount(), previous.getSafetyEventCount());
                    if (signal == 0)
                    {
                        EXPECT_LT(shipped.getCurrentGain(), 0.9f); // it was limiting
                    }
                    else if (signal == 2)
                    {
                        EXPECT_GE(shipped.getSafetyEventCount(), 14u); // the guard replaced samples
                    }
                }
    EXPECT_GE(kernelsRun, 1);
}

// The run of silence the limiter rests on may start inside a block. With
// 48 kHz (lookahead 144, gain window 144 + 72, detector history 144, piece
// 64) it rests once the zero run covers 424 samples before a block plus the
// whole block: 128-sample blocks whose first ends in 100 zeros after an
// unlimited tone rest after the fourth silent block (100 + 4 x 128 = 612 >=
// 552), not the third (484). A block whose zeros are only at its start
// restarts the count.
TEST(LimiterExactness, ABlockEndingInSilenceLetsItRest)
{
    struct Case
    {
        int zerosAtEnd;     // of the tone block
        int restsAfter;     // silent blocks after it
    };
    for (const Case c : {Case{100, 4}, Case{0, 5}, Case{128, 4}, Case{40, 4}, Case{41, 4}, Case{24, 5}})
    {
        SCOPED_TRACE(c.zerosAtEnd);
        MasterLimiter lim;
        lim.prepare(48000.0);
        lim.setSkipsSilence(true);
        juce::AudioBuffer<float> buf(2, 128);
        for (int b = 0; b < 8; ++b) // a tone with no zeros, then the block that ends in zeros
        {
            for (int i = 0; i < 128; ++i)
            {
                const int t = b * 128 + i;
                const bool zero = b == 7 && i >= 128 - c.zerosAtEnd;
                buf.setSample(0, i, zero ? 0.0f : 0.25f + 0.2f * std::sin(0.05f * (float) t));
                buf.setSample(1, i, zero ? 0.0f : 0.25f - 0.2f * std::sin(0.07f * (float) t));
            }
            lim.process(buf);
            ASSERT_FALSE(lim.isResting());
        }
        int silentBlocks = 0;
        while (!lim.isResting() && silentBlocks < 20)
        {
            buf.clear();
            lim.process(buf);
            ++silentBlocks;
        }
        EXPECT_EQ(silentBlocks, c.restsAfter);
        EXPECT_EQ(lim.getCurrentGain(), 1.0f);
    }
}
