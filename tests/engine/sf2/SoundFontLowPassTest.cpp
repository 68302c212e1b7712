// The voice low-pass's coefficients against the response they must give.
#include "engine/sf2/SoundFontVoice.h"

#include <gtest/gtest.h>

#include <cmath>

using tavrelsf2::SoundFontVoice;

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
