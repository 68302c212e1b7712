// The voice low-pass's coefficient arithmetic against the C library: its own
// tangent of pi f and the memo that hands one voice's coefficients to another.
#include "engine/sf2/SoundFontVoice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tavrelsf2::SoundFontVoice;

// Relative distance to the library's tan(pi f).
double tanError(double f)
{
    const double expected = std::tan(3.14159265358979323846 * f);
    return std::abs(SoundFontVoice::LowPass::tanOfPiTimes(f) - expected) / expected;
}
} // namespace

// Across the filter's range (f below 0.499) the tangent stays within 1e-13 of
// the library's; near 1/2 the library's own rounding of pi f is of that size.
TEST(SoundFontLowPass, TangentOfPiTimesFollowsTheLibrary)
{
    double worst = 0;
    for (int i = 1; i < 200000; ++i)
        worst = std::max(worst, tanError(0.499 * i / 200000.0));
    EXPECT_LT(worst, 1e-13);
    // The range's ends and the switch at a quarter.
    for (double f : { 1e-9, 1e-5, 0.0005, 0.2499999, 0.25, 0.2500001, 0.4, 0.4989 })
        EXPECT_LT(tanError(f), 1e-13) << f;
    EXPECT_NEAR(SoundFontVoice::LowPass::tanOfPiTimes(0.25), 1.0, 1e-15);
}

// Coefficients made from the tangent give the Butterworth response at the
// cutoff (-3 dB for Q = 1/sqrt 2).
TEST(SoundFontLowPass, CoefficientsGiveHalfPowerAtTheCutoff)
{
    SoundFontVoice::LowPass lp;
    lp.invQ = std::sqrt(2.0);
    const double f = 1000.0 / 48000.0;
    lp.setup(f);
    ASSERT_TRUE(lp.active);
    // |H(e^jw)| at w = 2 pi f.
    const double w = 2.0 * 3.14159265358979323846 * f;
    const double cr = std::cos(w), ci = -std::sin(w), c2r = std::cos(2 * w), c2i = -std::sin(2 * w);
    const double nr = lp.a0 + lp.a1 * cr + lp.a0 * c2r, ni = lp.a1 * ci + lp.a0 * c2i;
    const double dr = 1.0 + lp.b1 * cr + lp.b2 * c2r, di = lp.b1 * ci + lp.b2 * c2i;
    const double gain = std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
    EXPECT_NEAR(20.0 * std::log10(gain), -3.0103, 0.001);
}
