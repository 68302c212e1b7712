// Reading a pad sample faster than its rate: the windowed sinc keeps what
// would fold above the output's Nyquist frequency far below the signal, as a
// Blackman window's sidelobes (about -58 dB) allow; a rectangular window
// (about -21 dB sidelobes) does not.
#include "pads/PadInterpolation.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Output level of a sine of `hz` (48 kHz sample, looped whole) read at `ratio`.
double levelReadAt(double hz, double ratio)
{
    const int n = 48000;
    std::vector<float> x((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin(2.0 * tavreltest::kPi * hz * i / 48000.0);
    std::vector<float> y;
    for (double pos = 2000.0; pos < n - 2000.0; pos += ratio)
        y.push_back(interpolatePadSample(x.data(), x.data(), n, 0, n, pos, ratio).left);
    return tavreltest::rms(y) * std::sqrt(2.0);
}
} // namespace

TEST(PadInterpolation, TheWindowTableRunsFromOneToZeroOverAllEntries)
{
    const auto& t = getPadSincTables();
    EXPECT_FLOAT_EQ(t.window[0], 1.0f);
    EXPECT_NEAR(t.window[2048], 0.42 - 0.08, 1e-6);
    EXPECT_NEAR(t.window[4096], 0.0, 1e-6);
    EXPECT_NEAR(t.sinc[128], 0.0, 1e-6) << "sinc(1)";
    EXPECT_NEAR(t.sinc[64], 2.0 / tavreltest::kPi, 1e-6) << "sinc(0.5)";
}

TEST(PadInterpolation, PitchingUpFiltersWhatWouldAliasAndPassesTheRest)
{
    // Read at twice the rate, the sinc cuts at 0.46 of the sample's Nyquist
    // frequency (11 kHz): 18 kHz would fold to 12 kHz.
    const double alias = levelReadAt(18000.0, 2.0);
    EXPECT_LT(20.0 * std::log10(alias), -55.0) << "windowed sinc stopband";
    EXPECT_NEAR(levelReadAt(3000.0, 2.0), 1.0, 0.01) << "passband";
}

TEST(PadInterpolation, ReadingAtOrBelowTheSampleRateIsLinear)
{
    const float x[] = { 0.0f, 1.0f, 0.0f, -1.0f };
    const auto f = interpolatePadSample(x, x, 4, 0, 4, 0.25, 1.0);
    EXPECT_FLOAT_EQ(f.left, 0.25f);
    const auto wrap = interpolatePadSample(x, x, 4, 1, 4, 3.5, 0.5); // 3 -> loop start 1
    EXPECT_FLOAT_EQ(wrap.right, 0.0f);
}
