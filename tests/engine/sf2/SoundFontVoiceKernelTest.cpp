#include "engine/sf2/detail/SoundFontVoiceKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace tavrelsf2::detail;

namespace
{
// The two-pole low-pass as a textbook transposed second-order section, step by
// step in double precision: what the kernel's filtered path must reproduce.
struct ReferenceLowPass
{
    double a0 = 0, a1 = 0, b1 = 0, b2 = 0, z1 = 0, z2 = 0;

    void setCutoff(double f, double q)
    {
        const double k = std::tan(3.14159265358979323846 * f);
        const double norm = 1.0 / (1.0 + k / q + k * k);
        a0 = k * k * norm;
        a1 = 2.0 * a0;
        b1 = 2.0 * (k * k - 1.0) * norm;
        b2 = (1.0 - k / q + k * k) * norm;
    }
    float operator()(float x)
    {
        const double y = a0 * x + z1;
        z1 = a1 * x + z2 - b1 * y;
        z2 = a0 * x - b2 * y;
        return static_cast<float>(y);
    }
};

struct KernelCase
{
    double cutoff;     // over the output rate
    double q;          // resonance as a linear factor
    double step;       // playback step in samples
    bool looping;      // a loop near the sample's end, passed several times
    int runLength;     // samples per kernel call (the synth's control step or less)
};

class VoiceKernelFilter : public ::testing::TestWithParam<KernelCase>
{};

// A noisy, loud sample: a sawtooth plus a fast alternation, at full 16-bit scale.
std::vector<int16_t> testSample(int n)
{
    std::vector<int16_t> s(size_t(n) + 8, 0);
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = int16_t(((i * 731) % 60000) - 30000 + ((i % 2) != 0 ? 2000 : -2000));
    return s;
}
} // namespace

// The filtered path gives what the plain interpolation followed by the
// reference filter gives, across runs whose coefficients change between calls
// while the filter's state carries over, in loops and at every run length.
TEST_P(VoiceKernelFilter, FilteredRunsMatchTheReferenceFilterAcrossCalls)
{
    const auto c = GetParam();
    const auto sample = testSample(4000);
    const uint32_t loopStart = c.looping ? 3000 : 0, loopEnd = c.looping ? 3900 : 0;
    const Phase endPhase = Phase(3990) << 32;
    const int total = 6000;

    // The interpolated signal alone, unfiltered, at unit gain.
    std::vector<float> plain(size_t(total), 0.0f), filtered(size_t(total), 0.0f);
    std::vector<float> expected(size_t(total), 0.0f);
    const VoiceKernel kernel { sample.data(), toPhaseStep(c.step), 1.0f, 1.0f, 1.0f, 1 };
    {
        Phase phase = 0;
        float* out = plain.data();
        float* none = nullptr;
        VoiceKernel::Filter unused {};
        kernel.run(phase, endPhase, loopStart, loopEnd, total, false, out, none, unused);
    }

    ReferenceLowPass reference;
    VoiceKernel::Filter state {};
    Phase phase = 0;
    float* out = filtered.data();
    int done = 0, call = 0;
    while (done < total && phase < endPhase)
    {
        // The cutoff moves from call to call, as an envelope moves it.
        const double f = std::min(0.45, c.cutoff * (1.0 + 0.5 * std::sin(call * 0.37)));
        reference.setCutoff(f, c.q);
        state.a0 = reference.a0;
        state.a1 = reference.a1;
        state.b1 = reference.b1;
        state.b2 = reference.b2;
        const int n = std::min(c.runLength, total - done);
        float* none = nullptr;
        float* before = out;
        kernel.run(phase, endPhase, loopStart, loopEnd, n, true, out, none, state);
        const int rendered = int(out - before);
        for (int i = done; i < done + rendered; ++i)
            expected[size_t(i)] = reference(plain[size_t(i)]);
        done += rendered;
        ++call;
        if (rendered < n)
            break;
    }
    ASSERT_GT(done, 1000);

    double peak = 0;
    for (int i = 0; i < done; ++i)
        peak = std::max(peak, double(std::abs(expected[size_t(i)])));
    ASSERT_GT(peak, 0.01);
    for (int i = 0; i < done; ++i)
        ASSERT_NEAR(filtered[size_t(i)], expected[size_t(i)], 1e-6 * std::max(1.0, peak)) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceKernelFilter,
                         ::testing::Values(KernelCase { 0.02, 0.7071, 1.0, false, 64 },
                                           KernelCase { 0.0005, 1.0, 1.0, true, 64 },
                                           KernelCase { 0.2, 4.0, 0.73, true, 64 },
                                           KernelCase { 0.41, 1.0, 2.31, true, 17 },
                                           KernelCase { 0.1, 10.0, 1.5, true, 1 },
                                           KernelCase { 0.05, 0.5, 0.25, false, 2 },
                                           KernelCase { 0.3, 2.0, 1.0, true, 3 }));

namespace
{
// A 32.32 phase rounded to the 53 significant bits of a double, to nearest
// with ties to even, in integers alone.
uint64_t roundedTo53Bits(uint64_t p)
{
    int bits = 0;
    for (uint64_t q = p; q != 0; q >>= 1)
        ++bits;
    if (bits <= 53)
        return p;
    const int drop = bits - 53;
    const uint64_t unit = uint64_t(1) << drop;
    const uint64_t low = p & (unit - 1), kept = p - low;
    const uint64_t half = unit >> 1;
    if (low > half || (low == half && (kept & unit) != 0))
        return kept + unit;
    return kept;
}
} // namespace

TEST(SoundFontKeptPhase, HoldsWhatTheDoublePositionHeld)
{
    std::vector<uint64_t> phases = { 0,
                                     1,
                                     0xFFFFFFFFull,
                                     uint64_t(1) << 32,
                                     (uint64_t(123456) << 32) | 0x89ABCDEFu,
                                     (uint64_t(1) << 53) - 1,
                                     uint64_t(1) << 53,
                                     (uint64_t(1) << 53) + 1, // a tie: to even, down
                                     (uint64_t(1) << 53) + 2,
                                     (uint64_t(1) << 53) + 3, // a tie: to even, up
                                     (uint64_t(1) << 54) + 1,
                                     (uint64_t(1) << 54) + 2, // a tie at a coarser unit
                                     (uint64_t(1) << 54) + 6,
                                     (uint64_t(3000000) << 32) | 0x12345678u,
                                     (uint64_t(200000000) << 32) | 0xFFFFFFFFu,
                                     (uint64_t(1) << 62) + 0x3FF,
                                     (uint64_t(1) << 62) + 0x200,
                                     (uint64_t(1) << 62) + 0x600 };
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        phases.push_back(x >> (1 + i % 40)); // below 2^63, from 2^62 down
    }
    for (const uint64_t p : phases)
    {
        EXPECT_EQ(keptPhase(p), roundedTo53Bits(p)) << std::hex << p;
        EXPECT_EQ(keptPhase(p), toPhase(fromPhase(p))) << std::hex << p;
    }
}

TEST(SoundFontSamplesBelow, CountsTheStepsThatStayBelowTheLimit)
{
    // Counted one step at a time, in 128-bit sums that cannot wrap.
    auto counted = [](uint64_t phase, uint64_t limit, uint64_t step, int cap) {
        int n = 0;
        unsigned __int128 at = phase;
        while (n < cap && at < limit)
        {
            ++n;
            at += step;
        }
        return n;
    };
    const uint64_t one = uint64_t(1) << 32;
    const uint64_t limits[] = { 0, 1, one, 100 * one, (uint64_t(5000000) << 32) + 12345, uint64_t(1) << 62 };
    const uint64_t steps[] = { 0,           1,           one / 3,     one - 1,     one,
                               one + 1,     3 * one / 2, 7 * one,     1000 * one,  (uint64_t(1000000) << 32),
                               uint64_t(1) << 60 };
    const int caps[] = { 1, 2, 3, 15, 16, 17, 63, 64 };
    const int64_t offsets[] = { 0, 1, 2 };
    for (const uint64_t limit : limits)
        for (const uint64_t step : steps)
            for (const int cap : caps)
            {
                // Positions that leave exactly k steps, and one unit either side.
                for (int k = 0; k <= cap + 1; ++k)
                    for (const int64_t off : offsets)
                    {
                        const unsigned __int128 back = (unsigned __int128)step * unsigned(k) + unsigned(off);
                        if (back > limit + uint64_t(1))
                            continue;
                        const uint64_t phase = limit + uint64_t(1) - static_cast<uint64_t>(back);
                        EXPECT_EQ(lanes::samplesBelow(phase, limit, step, cap), counted(phase, limit, step, cap))
                            << phase << " " << limit << " " << step << " " << cap;
                    }
                EXPECT_EQ(lanes::samplesBelow(0, limit, step, cap), counted(0, limit, step, cap));
                EXPECT_EQ(lanes::samplesBelow(limit, limit, step, cap), 0);
            }
}

TEST(SoundFontPhaseStep, IsTheStepInWholeUnitsOfTwoToTheMinus32)
{
    // The step times 2^32 (exact in a double: a power of two), cut to the
    // whole unit below, for steps up to the limit of 1e6.
    std::vector<double> steps = { 0.0,        -1.0,       1e-12,     1.0 / 4294967296.0, 0.25, 0.5, 1.0,
                                  1.0594630943592953,     2.0,       3.999999999,        1000.5,
                                  65535.99999, 1048575.75, 999999.9999999, 1e6 };
    uint64_t x = 0x243F6A8885A308D3ull;
    for (int i = 0; i < 3000; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const double unit = double(x >> 11) / 9007199254740992.0; // [0, 1)
        steps.push_back(unit * std::pow(10.0, double(i % 13) - 6.0)); // up to 1e6
    }
    for (const double step : steps)
    {
        uint64_t expected = 0;
        if (step > 0.0)
        {
            const double scaled = std::ldexp(step, 32); // exact: a power of two
            expected = static_cast<uint64_t>(std::floor(scaled));
            ASSERT_LE(std::ldexp(double(expected), -32), step);
        }
        EXPECT_EQ(toPhaseStep(step), expected) << step;
    }
}
