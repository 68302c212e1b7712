#include "nord/engine/synth/NordSynthZoneTone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kZoneRate = 43402.34375;

// The cosine of the -3 dB frequency of the one-pole (1 - p) / (1 - p z^-1).
double zoneHalfPowerCos(double p)
{
    return (p * p + 1.0 - 2.0 * (1.0 - p) * (1.0 - p)) / (2.0 * p);
}
} // namespace

TEST(NordSynthVoiceZoneTone, OnePolesKeepTheirHalfPowerFrequency)
{
    EXPECT_NEAR(NordSynth::resampleOnePole(0.5, kZoneRate), 0.5, 1e-12);
    const double doubled = NordSynth::resampleOnePole(0.5, 2.0 * kZoneRate);
    EXPECT_NEAR(std::acos(zoneHalfPowerCos(doubled)), std::acos(zoneHalfPowerCos(0.5)) / 2.0, 1e-9);
    EXPECT_EQ(NordSynth::resampleOnePole(1.5, 48000.0), NordSynth::resampleOnePole(0.999999, 48000.0));
    EXPECT_EQ(NordSynth::resampleOnePole(0.0, 48000.0), 0.0);
    EXPECT_EQ(NordSynth::resampleOnePole(std::nan(""), 48000.0), 0.0);
}

TEST(NordSynthVoiceZoneTone, SectionsMoveTheirRootsAndKeepTheReferenceMagnitude)
{
    // A resonant low shelf-like section with complex poles and real zeros.
    const double b0 = 1.2, b1 = -1.5, b2 = 0.4, a1 = -1.6, a2 = 0.8;
    float same[5] {};
    ASSERT_TRUE(NordSynth::resampleBiquad(b0, b1, b2, a1, a2, 1.0, 1000.0, kZoneRate, same));
    const double expected[5] { b0, b1, b2, a1, a2 };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(same[i], expected[i], 1e-5) << i;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        float moved[5] {};
        ASSERT_TRUE(NordSynth::resampleBiquad(b0, b1, b2, a1, a2, kZoneRate / rate, 0.0, rate, moved));
        EXPECT_NEAR(NordSynth::biquadMagnitude(moved[0], moved[1], moved[2], moved[3], moved[4], 0.0),
                    NordSynth::biquadMagnitude(b0, b1, b2, a1, a2, 0.0), 1e-4);
        // The pole radius follows z^(43402.34375 / rate): |p|^2 = a2.
        EXPECT_NEAR(moved[4], std::pow(a2, kZoneRate / rate), 1e-5);
    }
    // Zeros on the unit circle at DC with a DC reference: nothing can be matched.
    float unused[5] { 7, 7, 7, 7, 7 };
    EXPECT_FALSE(NordSynth::resampleBiquad(1.0, -2.0, 1.0, a1, a2, kZoneRate / 48000.0, 0.0, 48000.0, unused));
    EXPECT_EQ(unused[0], 7.0f);
    EXPECT_FALSE(NordSynth::resampleBiquad(0.0, 1.0, 1.0, a1, a2, 1.0, 0.0, kZoneRate, unused));
}

TEST(NordSynthVoiceZoneTone, GainCodesAndToneGainsMatchTheirRows)
{
    EXPECT_EQ(NordSynth::gainToCode(1.0f), 0x3800);
    EXPECT_EQ(NordSynth::gainToCode(2.0f), 0x4000);
    EXPECT_EQ(NordSynth::gainToCode(0.0f), 0);
    EXPECT_EQ(NordSynth::codeToGain(0x8000), 0.0f);
    EXPECT_EQ(NordSynth::codeToGain(0x3800), 1.0f);
    EXPECT_EQ(NordSynth::codeToGain(0xB800), -1.0f);
    const std::pair<int, float> rows[] { { -64, 0.0019885f }, { -32, 0.012559f }, { 0, 0.077078f }, { 32, 0.39280f },
                                         { 52, 0.7391142f },  { 53, 0.7608547f }, { 64, 1.0f } };
    for (const auto& [b, g] : rows)
        EXPECT_NEAR(NordSynth::toneGain(b), g, g * 1e-4) << b;
}

TEST(NordSynthVoiceZoneTone, ToneTypeOneGivesTwoOnePolesOnly)
{
    NordSynthToneCurve curve;
    const auto s = NordSynth::buildToneSettings(1, 0, curve, 127, false);
    EXPECT_EQ(s.keyByte, 63); // full velocity: 64 x (2^31 - 1) / 2^31 floors to 63
    EXPECT_EQ(s.bandGain, 0.0f);
    NordSynthZoneTone tone;
    NordSynth::setupZoneTone(tone, s, kZoneRate, false, 0);
    EXPECT_EQ(tone.count, 2);
    EXPECT_FALSE(tone.sectionOn);
    EXPECT_NEAR(tone.amount[0], NordSynth::toneGain(s.keyByte), 1e-6);
    EXPECT_TRUE(tone.active);

    // With the velocity on, a soft note keeps the key byte near its stored value.
    const auto soft = NordSynth::buildToneSettings(1, -20, curve, 1, true);
    EXPECT_EQ(soft.keyByte, -20);
}

TEST(NordSynthVoiceZoneTone, FixedSectionsStayAsDesignedAtTheInternalRate)
{
    NordSynthZoneTone tone;
    NordSynth::setupZoneTone(tone, NordSynthToneSettings {}, kZoneRate, true, 0);
    EXPECT_EQ(tone.count, 0);
    EXPECT_TRUE(tone.fixedOn);
    EXPECT_FLOAT_EQ(tone.fixedGain, 0.37434f); // key offset 0: entry 32
    EXPECT_NEAR(tone.fixed[0][0], 2.5118864f, 1e-5f);
    EXPECT_NEAR(tone.fixed[1][3], -1.9749207f, 1e-5f);
    EXPECT_NEAR(tone.fixed[1][4], 0.9749732f, 1e-5f);
    // It filters every sample with finite output.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(std::isfinite(tone.process(0, i == 0 ? 1.0f : 0.0f)));
}

TEST(NordSynthVoiceZoneTone, ToneCurvesFollowTheKeyPoints)
{
    NordSynthToneCurveSettings s;
    s.frequency[0] = 200;
    s.frequency[1] = 1000;
    s.frequency[2] = 4000;
    s.gainA[1] = 60; // +6 dB at the centre
    s.gainB[1] = -60;
    const auto centre = NordSynth::evaluateToneCurve(s, 0);
    EXPECT_NEAR(NordSynth::codeToGain(centre.codeA), std::pow(10.0, 0.3), 1e-3);
    EXPECT_NEAR(NordSynth::codeToGain(centre.codeB), std::pow(10.0, -0.3), 1e-3);
    // At 1000 Hz the curve lies between its 722 Hz row and the 8000 Hz end.
    EXPECT_GT(centre.y[0], 0.10095f);
    EXPECT_LT(centre.y[0], 0.90371f);
    // Two octaves up the frequency is the high point's: 4000 Hz.
    const auto up = NordSynth::evaluateToneCurve(s, 24);
    EXPECT_GT(up.y[0], centre.y[0]);
    EXPECT_NEAR(up.y[0], 2.0 * std::sin(M_PI * 4000.0 / kZoneRate), 0.1);
}
