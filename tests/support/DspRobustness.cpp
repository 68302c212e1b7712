/*
 * Drives a processing callback through a table of signal generators and checks the samples it
 * writes back. Each case runs its blocks and then eight blocks of a plain sine, and the callback
 * is not told when one case ends, so state left by a case carries into the next. The assertions
 * are fatal: the first failure returns from the function and later cases do not run.
 */
#include "support/DspRobustness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavreltest
{
void expectRobust(const std::function<void(juce::AudioBuffer<float>&)>& process, int numChannels,
                  int blockSize, float bound, int blocksPerCase)
{
    // The fixed seed repeats the same samples on every run. The random cases share this generator,
    // so reordering them, or changing the block count, changes what later ones receive.
    juce::Random rng(1234);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float smallest = std::numeric_limits<float>::min(); // smallest normal: below it is subnormal

    struct Case
    {
        const char* name;
        std::function<float(int)> gen;
    };
    // In the last case the envelope halves about every 6.8 samples: at i = 861 the exponent is
    // 126.1, just below the smallest normal float (2^-126), and at i = 1024 it returns to full
    // scale.
    const Case cases[] = {
        { "zeros", [](int) { return 0.0f; } },
        { "+1e5", [](int) { return 1.0e5f; } },
        { "-1e5", [](int) { return -1.0e5f; } },
        { "alternating 1e5", [](int i) { return (i & 1) ? 1.0e5f : -1.0e5f; } },
        { "NaN", [nan](int) { return nan; } },
        { "Inf", [inf](int i) { return (i & 1) ? inf : -inf; } },
        { "NaN bursts", [nan, &rng](int i) { return (i % 17 == 0) ? nan : rng.nextFloat() * 2.0f - 1.0f; } },
        { "random", [&rng](int) { return rng.nextFloat() * 2.0f - 1.0f; } },
        // Subnormal input: the smallest one, random ones of either sign, and a
        // signal that decays from full scale down through the subnormal range.
        { "denormal", [tiny](int i) { return (i & 1) ? tiny : -tiny; } },
        { "random denormals", [smallest, &rng](int) { return (rng.nextFloat() * 2.0f - 1.0f) * smallest; } },
        { "decay into denormals",
          [](int i) { return std::sin(0.05f * float(i)) * std::pow(0.5f, float(i % 1024) * (150.0f / 1024.0f)); } },
    };

    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    for (const auto& c : cases)
    {
        int index = 0;
        for (int b = 0; b < blocksPerCase; ++b)
        {
            // The index runs on across blocks, so patterns of 17 or 1024 samples are not cut at a
            // block edge. Channels get equal samples except where a case draws from rng.
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(ch, i, c.gen(index + i));
            index += blockSize;
            process(buffer);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = buffer.getSample(ch, i);
                    ASSERT_TRUE(std::isfinite(v)) << "case " << c.name << " block " << b << " ch " << ch << " i " << i;
                    ASSERT_LE(std::abs(v), bound) << "case " << c.name << " block " << b;
                }
        }
        // Recovery: after the case, ordinary input must still give finite output.
        for (int b = 0; b < 8; ++b)
        {
            // The phase restarts with each block, and the output is checked for finiteness only,
            // not against the bound.
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(ch, i, 0.25f * std::sin(0.05f * float(i)));
            process(buffer);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << "recovery after " << c.name;
        }
    }
}
} // namespace tavreltest
