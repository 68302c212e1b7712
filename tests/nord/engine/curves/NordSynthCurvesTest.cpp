/*
 * Checks the conversions between controller values and synth quantities such as frequencies,
 * gains, rates and times. Many worked values sit in one table of function pointers, run by a
 * single parameterized test; small wrappers fix the tempo and sync arguments so that these curves
 * fit the same float-to-float signature. The remaining tests cover what one input and one output
 * cannot show: an extra flag, round trips, the delay table's shape and the velocity rows.
 */
#include "nord/engine/curves/NordSynthCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct CurveCase
{
    const char* name;
    float (*curve)(float);
    float in, expected, tolerance;
};

float modSynced120(float v) { return NordSynth::controlToModRate(v, true, 120.0f); }
// Tempo 500 is expected to give 5/16, which is the 0.125 of tempo 120 times 300/120, so the tempo
// is held at 300.
float modSynced500(float v) { return NordSynth::controlToModRate(v, true, 500.0f); }
float stepFree(float v) { return NordSynth::controlToStepRate(v, false, 120.0f); }
float stepSynced120(float v) { return NordSynth::controlToStepRate(v, true, 120.0f); }
float delayFree(float v) { return NordSynth::delayControlToSeconds(v, false, 120.0f); }
float delaySynced120(float v) { return NordSynth::delayControlToSeconds(v, true, 120.0f); }
float delaySynced30(float v) { return NordSynth::delayControlToSeconds(v, true, 30.0f); }
float fxRate120(float v) { return NordSynth::controlToSyncedFxRate(v, 120.0f); }
// The cast drops the fraction, so only whole controls are meaningful in the attack and decay rows.
float attack(float v) { return NordSynth::controlToAttackTime((int) v); }
float decay(float v) { return NordSynth::controlToDecayTime((int) v); }

// Frequency follows 13.75 * 2^(v/12) at 60, giving 13.75 * 32 = 440. The top leaves that law,
// which would give about 21096 at 127 instead of 31870.4. Gain at 5 is half the gain at 10, as on
// a straight line from 0. The free delay runs backwards: 16383 is the shortest time, 0.02 s, and 0
// the longest, 1.5 s. The NaN rows expect 0, not a NaN passed through.
const CurveCase kCurveCases[] = {
    { "freq-5", NordSynth::controlToFrequency, -5.0f, 13.75f, 1e-4f },
    { "freq0", NordSynth::controlToFrequency, 0.0f, 13.75f, 1e-4f },
    { "freq60", NordSynth::controlToFrequency, 60.0f, 440.0f, 1e-3f },
    { "freq117", NordSynth::controlToFrequency, 117.0f, 11839.82f, 0.01f },
    { "freq127", NordSynth::controlToFrequency, 127.0f, 31870.4f, 0.1f },
    { "freq200", NordSynth::controlToFrequency, 200.0f, 31870.4f, 0.1f },
    { "hz13.75", NordSynth::frequencyToControl, 13.75f, 0.0f, 0.0f },
    { "hz440", NordSynth::frequencyToControl, 440.0f, 60.0f, 1e-4f },
    { "hz100000", NordSynth::frequencyToControl, 100000.0f, 127.0f, 0.0f },
    { "hzNaN", NordSynth::frequencyToControl, NAN, 0.0f, 0.0f },
    { "gain0", NordSynth::controlToGain, 0.0f, 0.0f, 0.0f },
    { "gain5", NordSynth::controlToGain, 5.0f, 0.012589254f * 0.5f, 1e-9f },
    { "gain10", NordSynth::controlToGain, 10.0f, 0.012589254f, 1e-8f },
    { "gain11", NordSynth::controlToGain, 11.0f, 0.013546f, 2e-6f },
    { "gain126.9", NordSynth::controlToGain, 126.9f, 0.99821f, 2e-5f },
    { "gain127", NordSynth::controlToGain, 127.0f, 1.0f, 0.0f },
    { "gainNaN", NordSynth::controlToGain, NAN, 0.0f, 0.0f },
    { "free127", NordSynth::controlToFreeRate, 127.0f, 523.25f, 0.01f },
    { "free64", NordSynth::controlToFreeRate, 64.0f, 4.088f, 0.001f },
    { "free0", NordSynth::controlToFreeRate, 0.0f, 0.0296f, 1e-4f },
    { "modSynced127", modSynced120, 127.0f, 32.0f, 1e-4f },
    { "modSynced0", modSynced120, 0.0f, 0.125f, 1e-6f },
    { "modSyncedNegative", modSynced120, -4.0f, 0.125f, 1e-6f },
    { "modTempo500", modSynced500, 0.0f, 5.0f / 16.0f, 1e-6f },
    { "stepFree0", stepFree, 0.0f, 32.0f / 60.0f, 1e-6f },
    { "stepFree127", stepFree, 127.0f, 40.0f, 1e-4f },
    { "stepFree0.5", stepFree, 0.5f, 32.0f / 60.0f, 1e-6f },
    { "stepFree2.5", stepFree, 2.5f, 38.0f / 60.0f, 1e-6f },
    { "stepSynced0", stepSynced120, 0.0f, 1.0f, 1e-6f },
    { "stepSynced127", stepSynced120, 127.0f, 16.0f, 1e-4f },
    { "fxRate127", fxRate120, 127.0f, 2.0f / 0.125f, 1e-4f },
    { "fxRate0", fxRate120, 0.0f, 0.125f, 1e-6f },
    { "delay16383", delayFree, 16383.0f, 0.02f, 1e-6f },
    { "delay0", delayFree, 0.0f, 1.5f, 1e-6f },
    { "delay1280", delayFree, 1280.0f, 1.0f, 1e-6f },
    { "delaySynced16383", delaySynced120, 16383.0f, 0.03125f, 1e-7f },
    { "delaySynced0Slow", delaySynced30, 0.0f, 1.8f, 1e-6f },
    { "delayToControl5ms", NordSynth::delaySecondsToControl, 0.005f, 16256.0f, 0.0f },
    { "delayToControl1s", NordSynth::delaySecondsToControl, 1.0f, 1280.0f, 0.0f },
    { "mix64", NordSynth::fxMixFromControl, 64.0f, 0.375f, 1e-7f },
    { "mix127", NordSynth::fxMixFromControl, 127.0f, 1.0f, 1e-6f },
    { "mixNegative", NordSynth::fxMixFromControl, -1.0f, 0.0f, 0.0f },
    { "attack0", attack, 0.0f, 0.0005f, 0.0f },
    { "attack127", attack, 127.0f, 45.0f, 0.0f },
    { "attack-3", attack, -3.0f, 0.0005f, 0.0f },
    { "decay126", decay, 126.0f, 43.0f, 0.0f },
    { "decay200", decay, 200.0f, 45.0f, 0.0f },
};

class CurveTable : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(CurveTable, MatchesWorkedValue)
{
    const auto& c = GetParam();
    // A tolerance of 0 demands the exact value, and a NaN result fails under any tolerance because
    // its comparison is false.
    EXPECT_NEAR(c.curve(c.in), c.expected, c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Worked, CurveTable, ::testing::ValuesIn(kCurveCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so freq-5
                             // becomes freq_5. Names in the table have to stay distinct after this
                             // replacement.
                             std::string n = info.param.name;
                             for (auto& ch : n)
                                 if (!std::isalnum((unsigned char) ch))
                                     ch = '_';
                             return n;
                         });

TEST(NordSynthCurves, DecayHoldFlagOnlyOnTopStep)
{
    bool hold = false;
    EXPECT_EQ(NordSynth::controlToDecayTime(200, &hold), 45.0f);
    EXPECT_TRUE(hold);
    // The flag is still true from the call above, so this also proves that it is cleared and not
    // merely left alone.
    EXPECT_EQ(NordSynth::controlToDecayTime(126, &hold), 43.0f);
    EXPECT_FALSE(hold);
}

TEST(NordSynthCurves, GainRoundTripsThroughControl)
{
    for (float v = 0.0f; v <= 127.0f; v += 0.25f)
        EXPECT_NEAR(NordSynth::gainToControl(NordSynth::controlToGain(v)), v, 2e-3f) << v;
}

TEST(NordSynthCurves, DelayTableRowsAndMonotony)
{
    const int16_t* t = NordSynth::delayControlTable();
    // The index is the delay in whole milliseconds, 0 to 1500. The first 20 entries are 16383, yet
    // the curve table expects 16256 for 5 ms, the entry for 20 ms, so shorter times are raised to
    // 20 ms.
    const std::pair<int, int> rows[] = { { 0, 16383 }, { 19, 16383 }, { 20, 16256 }, { 21, 16194 },
                                         { 25, 15938 }, { 100, 13537 }, { 500, 5248 },
                                         { 1000, 1280 }, { 1490, 18 }, { 1500, 0 } };
    for (const auto& [ms, control] : rows)
        EXPECT_EQ(t[ms], control) << ms << " ms";
    for (int ms = 1; ms <= 1500; ++ms)
        EXPECT_LE(t[ms], t[ms - 1]) << ms;
}

TEST(NordSynthCurves, DelayControlAndSecondsInvert)
{
    // Starts at 20 ms since shorter times do not survive the trip. The step also lands between
    // whole milliseconds, as at 33.7 ms.
    for (float s = 0.02f; s <= 1.5f; s += 0.0137f)
        EXPECT_NEAR(NordSynth::delayControlToSeconds(NordSynth::delaySecondsToControl(s), false, 120.0f), s, 2e-4f) << s;
}

TEST(NordSynthCurves, VelocityGainInterpolatesBitPatterns)
{
    struct Row
    {
        int row, velocity;
        float gain;
    };
    // Row 3 about doubles every 32 velocities (0.2510, 0.5006, 0.9991), as equal steps in a
    // float's bit pattern move through its exponent. Row 9 gives the same top gain as row 3, so
    // the row is clamped.
    const Row rows[] = { { 3, 1, 0.1298f },  { 3, 32, 0.2510f }, { 3, 64, 0.5006f },
                         { 3, 96, 0.9991f }, { 3, 127, 1.9953f }, { 1, 1, 0.5061f },
                         { 1, 32, 0.6583f }, { 1, 64, 0.8153f },  { 1, 96, 0.9724f },
                         { 1, 127, 1.2589f }, { 0, 1, 1.0f },     { 0, 127, 1.0f },
                         { 9, 127, 1.9953f } };
    for (const auto& r : rows)
        EXPECT_NEAR(NordSynth::velocityToGain(r.row, r.velocity), r.gain, 1e-4f) << r.row << "/" << r.velocity;
}

TEST(NordSynthCurves, Index48)
{
    EXPECT_EQ(NordSynth::controlToIndex48(0.0f), 0);
    EXPECT_EQ(NordSynth::controlToIndex48(127.0f), 48);
    // 64 * 48 / 127 is about 24.19, which gives index 24.
    EXPECT_EQ(NordSynth::controlToIndex48(64.0f), 24);
    EXPECT_EQ(NordSynth::controlToIndex48(300.0f), 48);
}
} // namespace
