// The layer's output gain stage: every sample times its gain, a product that
// is an infinity or a NaN written as 0 and counted, wherever it falls among
// the four-sample groups and the tail.
#include "organ/OrganGainStage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
std::uint32_t bitsOf(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct GainCase
{
    float gain, sample;
    float expected; // written back (compared bit for bit)
    bool refused;   // the product is not finite
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// Worked by hand: what IEEE single multiplication gives, and whether it is finite.
const GainCase kCases[] = {
    { 0.5f, 2.0f, 1.0f, false },
    { 0.25f, -8.0f, -2.0f, false },
    { 1.0f, -0.0f, -0.0f, false },
    { 0.0f, -3.0f, -0.0f, false },
    { 1.0f, kTiny, kTiny, false },
    { 1.0f, kMax, kMax, false },
    { 2.0f, kMax, 0.0f, true },      // overflows to infinity
    { -2.0f, kMax, 0.0f, true },     // to minus infinity
    { 1e30f, 1e30f, 0.0f, true },    // overflows
    { 2.0f, kInf, 0.0f, true },
    { 0.5f, -kInf, 0.0f, true },
    { 0.0f, kInf, 0.0f, true },      // NaN
    { 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, true },
    { -1.0f, -std::numeric_limits<float>::quiet_NaN(), 0.0f, true },
    { kInf, 0.5f, 0.0f, true },      // the gain itself
};
} // namespace

TEST(OrganGainStage, EachCaseAtEveryPlaceOfEveryLength)
{
    for (int n = 1; n <= 13; ++n)
        for (int at = 0; at < n; ++at)
            for (const auto& k : kCases)
            {
                std::vector<float> samples((size_t) n), gains((size_t) n);
                for (int j = 0; j < n; ++j)
                {
                    samples[(size_t) j] = 0.125f * (float) (j + 1); // exact products with 2
                    gains[(size_t) j] = 2.0f;
                }
                samples[(size_t) at] = k.sample;
                gains[(size_t) at] = k.gain;
                const auto refused = applyGainsCountingNonFinite(samples.data(), gains.data(), n);
                EXPECT_EQ(refused, k.refused ? 1u : 0u) << "n " << n << " at " << at << " gain " << k.gain << " sample " << k.sample;
                for (int j = 0; j < n; ++j)
                {
                    const float want = j == at ? k.expected : 0.25f * (float) (j + 1);
                    EXPECT_EQ(bitsOf(samples[(size_t) j]), bitsOf(want))
                        << "n " << n << " at " << at << " j " << j << " gain " << k.gain << " sample " << k.sample;
                }
            }
}

TEST(OrganGainStage, CountsEveryRefusedSampleOfALongRun)
{
    // Every third sample an infinity, every fifth a NaN: 128 samples, as a
    // block of the layer has.
    constexpr int n = 128;
    std::vector<float> samples(n), gains(n, 0.5f);
    std::uint64_t bad = 0;
    for (int j = 0; j < n; ++j)
    {
        const bool inf = j % 3 == 0, nan = j % 5 == 0;
        samples[(size_t) j] = nan ? std::numeric_limits<float>::quiet_NaN() : inf ? kInf : (float) j;
        bad += inf || nan ? 1u : 0u;
    }
    EXPECT_EQ(applyGainsCountingNonFinite(samples.data(), gains.data(), n), bad);
    for (int j = 0; j < n; ++j)
    {
        const bool refused = j % 3 == 0 || j % 5 == 0;
        EXPECT_EQ(bitsOf(samples[(size_t) j]), bitsOf(refused ? 0.0f : 0.5f * (float) j)) << j;
    }
    EXPECT_EQ(applyGainsCountingNonFinite(samples.data(), gains.data(), 0), 0u);
}
