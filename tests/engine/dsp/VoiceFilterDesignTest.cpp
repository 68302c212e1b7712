/*
 * Checks the numbers VoiceFilter::design derives from type, cutoff, resonance and drive, by
 * reading the filter's members back rather than by listening to it. Apart from the table test at
 * the end, the tests get a filter from prepared, which fixes the host rate, and then call design,
 * often several times on the same object. Later checks in such a test depend on what the earlier
 * call left, so the calls can't be reordered freely. Expected values are literal numbers, closed
 * formulas recomputed in double, or a second filter designed with in-range arguments. sameFilter
 * and sameLane serve the one test that also runs audio and needs the whole state compared.
 */
#include "engine/dsp/VoiceFilter.h"
#include "support/SignalMeasures.h"

#include "engine/dsp/detail/FilterTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
VoiceFilter prepared(double rate)
{
    VoiceFilter f;
    f.prepare(rate);
    return f;
}

bool sameLane(const VoiceFilter::LaneState& a, const VoiceFilter::LaneState& b)
{
    const float x[] = { a.bp1, a.xPrev1, a.lp1, a.bp2, a.xPrev2, a.lp2, a.ladderInPrev, a.y1, a.y2, a.y3, a.y4, a.feedbackPrev, a.dcPrev };
    const float y[] = { b.bp1, b.xPrev1, b.lp1, b.bp2, b.xPrev2, b.lp2, b.ladderInPrev, b.y1, b.y2, b.y3, b.y4, b.feedbackPrev, b.dcPrev };
    return std::memcmp(x, y, sizeof(x)) == 0;
}

// Compares coefficients, mode flags and the running state of both lanes. The coefficient floats
// are compared by bits, while rates, flags and halfband memories use ==, so a NaN in one of those
// makes even a copy of the same filter unequal.
bool sameFilter(const VoiceFilter& a, const VoiceFilter& b)
{
    const float x[] = { a.g, a.k, a.hpG, a.hpK, a.inputGain, a.highPassGain, a.cachedResonancePos, a.ladderA, a.ladderB, a.ladderC,
                        a.feedbackAmount, a.ladderDriveComp, a.ladderOutComp, a.linearGain, a.outputGain, a.feedbackScale, a.shaperScale };
    const float y[] = { b.g, b.k, b.hpG, b.hpK, b.inputGain, b.highPassGain, b.cachedResonancePos, b.ladderA, b.ladderB, b.ladderC,
                        b.feedbackAmount, b.ladderDriveComp, b.ladderOutComp, b.linearGain, b.outputGain, b.feedbackScale, b.shaperScale };
    bool same = std::memcmp(x, y, sizeof(x)) == 0 && a.sampleRate == b.sampleRate && a.workingRate == b.workingRate
                && a.oversampled == b.oversampled && a.shaperOn == b.shaperOn && a.lanesLinked == b.lanesLinked
                && a.type == b.type && a.mode == b.mode;
    for (size_t l = 0; l < 2; ++l)
    {
        same = same && sameLane(a.lanes[l], b.lanes[l]);
        // Four up and four down sections per lane hold the resampler's memory, which must survive
        // a repeated design just like the lane state.
        for (size_t i = 0; i < 4; ++i)
            same = same && a.halfband[l].up[i].xPrev == b.halfband[l].up[i].xPrev && a.halfband[l].up[i].yPrev == b.halfband[l].up[i].yPrev
                   && a.halfband[l].down[i].xPrev == b.halfband[l].down[i].xPrev && a.halfband[l].down[i].yPrev == b.halfband[l].down[i].yPrev;
    }
    return same;
}
} // namespace

// Worked design values: type, cutoff, resonance, drive and host rate with the
// expected coefficients. A tolerance of 0 on a field means "not checked".
TEST(VoiceFilterDesign, ReproducesWorkedValues)
{
    struct Case
    {
        const char* name;
        double rate;
        int type;
        float cutoff, resonance;
        int drive;
        double workingRate;
        int mode;
        // An expected value of NAN is what skips a field, through the isnan test in near. The
        // exact comparisons of workingRate, mode and shaperOn have no such way out.
        float g, k, inputGain, highPassGain, feedbackAmount, driveComp, outComp, linearGain, outputGain, shaperScale;
        bool shaperOn;
        float tol;
    };
    // The first row can be followed by hand: t = tan(pi * 1000 / 48000) = 0.065544, so g = 2t / (1
    // + t) = 0.12302 and k = 2 / (1 + t) = 1.87698. In the second row the ladder runs at twice the
    // host rate, 2 * 44100 = 88200, and its mode is the type plus 7, here 2 + 7 = 9.
    const Case cases[] = {
        { "LP12 1 kHz at 48 kHz", 48000.0, 0, 1000.0f, 0.0f, 0, 48000.0, 0,
          0.1230235f, 1.876976f, 1.0f, 0.880760f, NAN, 1.0f, 1.0f, 0.5f, 2.0f, 256.0f, false, 2e-6f },
        { "LP M 1 kHz res 0.5 drive 2 at 44.1 kHz", 44100.0, 2, 1000.0f, 0.5f, 2, 88200.0, 9,
          NAN, NAN, 1.0f, NAN, 0.49974f, 0.99833f, 1.831293f, 2.49582f, 0.366259f, 2.49582f * 512.0f, true, 1e-4f },
    };
    for (const auto& c : cases)
    {
        auto f = prepared(c.rate);
        f.design(c.type, c.cutoff, c.resonance, c.drive);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.workingRate, c.workingRate);
        EXPECT_EQ(f.mode, c.mode);
        // The scale widens the tolerance for values that are themselves scaled up. shaperScale is
        // 512 times linearGain, as in 0.5 * 512 = 256, so an error in the gain is 512 times larger
        // there and 2e-6 becomes about 1e-3.
        auto near = [&](float actual, float expected, float scale = 1.0f) {
            if (!std::isnan(expected))
            {
                EXPECT_NEAR(actual, expected, c.tol * scale);
            }
        };
        near(f.g, c.g);
        near(f.k, c.k);
        near(f.inputGain, c.inputGain);
        near(f.highPassGain, c.highPassGain);
        near(f.feedbackAmount, c.feedbackAmount);
        near(f.ladderDriveComp, c.driveComp);
        near(f.ladderOutComp, c.outComp);
        near(f.linearGain, c.linearGain);
        near(f.outputGain, c.outputGain);
        near(f.shaperScale, c.shaperScale, 512.0f);
        EXPECT_EQ(f.shaperOn, c.shaperOn);
    }
}

// At resonance 0 the state-variable types reduce to g = 2t/(1+t), k = 2/(1+t)
// with t the pre-warped cutoff, capped at 1.99.
TEST(VoiceFilterDesign, StateVariableTypesAtZeroResonance)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int type : { 0, 1, 4, 5 })
            for (float fc : { 20.0f, 440.0f, 5000.0f, 15000.0f, 30000.0f })
            {
                auto f = prepared(rate);
                f.design(type, fc, 0.0f, 0);
                // The formula needs the same two limits as design. 30 kHz is cut to 19845 Hz at a
                // rate of 44100 but stays as it is at 96000, where the limit is 43200. At the two
                // lower rates the tangent then exceeds 1.99 and is capped, which gives g = 3.98 /
                // 2.99 = 1.3311 and k = 2 / 2.99 = 0.6689.
                const double fcl = std::min<double>(fc, 0.45 * rate);
                const double t = std::min(std::tan(tavreltest::kPi * fcl / rate), 1.99);
                EXPECT_NEAR(f.g, 2 * t / (1 + t), 2e-6 * (1 + t)) << rate << " " << type << " " << fc;
                EXPECT_NEAR(f.k, 2 / (1 + t), 2e-6) << rate << " " << type << " " << fc;
                EXPECT_EQ(f.inputGain, type == 4 ? 1.98f : 1.0f);
            }
}

// Type 4 starts at twice the gain of type 0 at half resonance (1.98 against 0.99), yet both end at
// the same 0.0155 at full resonance. The one filter is redesigned throughout, so each call must
// fully replace the gain left by the one before.
TEST(VoiceFilterDesign, InputGainFallsAboveHalfResonance)
{
    auto f = prepared(48000.0);
    f.design(0, 1000.0f, 0.5f, 0);
    EXPECT_NEAR(f.inputGain, 0.99f, 1e-6f);
    f.design(0, 1000.0f, 1.0f, 0);
    EXPECT_NEAR(f.inputGain, 0.0155f, 1e-4f);
    f.design(4, 1000.0f, 0.0f, 0);
    EXPECT_NEAR(f.inputGain, 1.98f, 1e-6f);
    f.design(4, 1000.0f, 1.0f, 0);
    EXPECT_NEAR(f.inputGain, 0.0155f, 1e-4f);
    // Damping at full resonance is small but positive (about 0.00012).
    f.design(0, 1000.0f, 1.0f, 0);
    EXPECT_GT(f.k, 0.0f);
    EXPECT_NEAR(f.k, 0.00012f, 0.00002f);
}

// Out-of-range arguments must give exactly the coefficients of the nearest legal ones, hence
// EXPECT_EQ. The limits seen here are 1 Hz to 0.45 of the rate for the cutoff, 1 for resonance, 3
// for drive and 0 to 6 for the type.
TEST(VoiceFilterDesign, ArgumentsAreClamped)
{
    auto a = prepared(48000.0), b = prepared(48000.0);
    a.design(0, 0.0f, 0.0f, 0);
    b.design(0, 1.0f, 0.0f, 0);
    EXPECT_EQ(a.g, b.g);
    // b still holds the 1 Hz design, so it serves as the reference for the negative arguments too.
    a.design(0, -50.0f, -1.0f, -3);
    EXPECT_EQ(a.g, b.g);
    a.design(0, 1e6f, 2.0f, 9);
    b.design(0, 0.45f * 48000.0f, 1.0f, 3);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.k, b.k);
    EXPECT_EQ(a.shaperScale, b.shaperScale);

    auto t = prepared(48000.0);
    // Type 9 ends up as 6, which keeps the shaper off even at full drive. The two gains must then
    // cancel exactly, or the through type would change the level.
    t.design(9, 1000.0f, 0.3f, 3);
    EXPECT_EQ(t.type, 6);
    EXPECT_EQ(t.mode, 6);
    EXPECT_FALSE(t.shaperOn);
    EXPECT_EQ(t.linearGain * t.outputGain, 1.0f);
    t.design(-4, 1000.0f, 0.3f, 0);
    EXPECT_EQ(t.type, 0);
}

TEST(VoiceFilterDesign, OversamplingFollowsRateAndType)
{
    auto f = prepared(44100.0);
    EXPECT_TRUE(f.oversampleLadder);
    f.design(2, 1000.0f, 0.0f, 0);
    EXPECT_EQ(f.workingRate, 88200.0);
    EXPECT_EQ(f.mode, 9);
    // Starts right after an oversampled ladder design, so the first pass also proves that leaving
    // type 2 returns the filter to the host rate.
    for (int type : { 0, 1, 3, 4, 5, 6 })
    {
        f.design(type, 1000.0f, 0.0f, 0);
        EXPECT_FALSE(f.oversampled) << type;
        EXPECT_EQ(f.mode, type);
        EXPECT_EQ(f.workingRate, 44100.0);
    }
    auto h = prepared(96000.0);
    EXPECT_FALSE(h.oversampleLadder);
    h.design(2, 1000.0f, 0.0f, 0);
    EXPECT_EQ(h.workingRate, 96000.0);
    EXPECT_EQ(h.mode, 2);
    // A NaN fails every ordered comparison, so it can slip through a plain range check. prepare
    // has to turn it into a usable rate, here 8000.
    auto low = prepared(std::nan(""));
    EXPECT_EQ(low.sampleRate, 8000.0);
}

TEST(VoiceFilterDesign, LpHpResonanceMovesOnlyTheHighPassAndCutoffOnlyTheLowPass)
{
    auto f = prepared(48000.0);
    f.design(3, 1000.0f, 0.0f, 0);
    const float g = f.g, k = f.k, hpG = f.hpG, hpK = f.hpK, hpGain = f.highPassGain;
    // At resonance 0 the high-pass corner sits at 19.445 Hz.
    const double t2 = std::tan(tavreltest::kPi * 19.445 / 48000.0);
    EXPECT_NEAR(f.hpG, 2 * t2 / std::sqrt(1 + t2 + 2 * t2 * t2), 2e-4);
    f.design(3, 1000.0f, 0.6f, 0);
    EXPECT_EQ(f.g, g);
    EXPECT_EQ(f.k, k);
    EXPECT_NE(f.hpG, hpG);
    EXPECT_NE(f.hpK, hpK);
    // highPassGain depends on both sections: it moves with the resonance here and again with the
    // cutoff below, although hpG and hpK stay put then. Treating it as a value of the high-pass
    // alone would leave it stale after a cutoff change.
    EXPECT_NE(f.highPassGain, hpGain);
    const float hpG2 = f.hpG, hpK2 = f.hpK, hpGain2 = f.highPassGain;
    f.design(3, 3000.0f, 0.6f, 0);
    EXPECT_NE(f.g, g);
    EXPECT_NE(f.k, k);
    EXPECT_EQ(f.hpG, hpG2);
    EXPECT_EQ(f.hpK, hpK2);
    EXPECT_NE(f.highPassGain, hpGain2);
}

TEST(VoiceFilterDesign, SameArgumentsTwiceChangeNothing)
{
    for (int type = 0; type <= 6; ++type)
    {
        auto f = prepared(48000.0);
        f.design(type, 800.0f, 0.7f, 2);
        float s = 0.3f;
        // Runs audio first so that the state is no longer zero. On a fresh filter, a repeated
        // design that wrongly cleared the state would go unseen.
        for (int i = 0; i < 100; ++i)
        {
            float x = std::sin(0.1f * i);
            f.processMono(x);
            s = x;
        }
        const VoiceFilter before = f;
        f.design(type, 800.0f, 0.7f, 2);
        EXPECT_TRUE(sameFilter(before, f)) << type << " " << s;
    }
}

// A stage with output A*x + B*xPrev - C*yPrev has a gain of (A + B) / (1 + C) for a constant
// input. In row 64 the divisor is 1 - 0.9467869 = 0.0532131, so A + B must be close to that as
// well. Such small differences of floats are why the tolerance is 4e-5.
TEST(VoiceFilterDesign, LadderStagesHaveUnityGainAtDcForEveryRow)
{
    using namespace filtertables;
    for (int i = 0; i <= 128; ++i)
        EXPECT_NEAR((ladderATable[i] + ladderBTable[i]) / (1.0f + ladderCTable[i]), 1.0f, 4e-5f) << i;
    // Given rows and ends of the maps.
    EXPECT_EQ(ladderCTable[64], -0.9467869f);
    EXPECT_EQ(ladderFeedbackTable[120], 3.128251f);
    EXPECT_EQ(ladderOutCompTable[0], 1.0f);
    EXPECT_EQ(ladderOutCompTable[127], 1.258925f);
    EXPECT_EQ(ladderOutCompTable[128], 1.258925f);
    // The semitone rule would put entry 128 at 440 * 2^(74/12), about 31.6 kHz, whose tangent at
    // the reference rate is near 2.2. The entry therefore holds the cap of 1.99, and the pitch
    // rule can't be tested there.
    EXPECT_EQ(lpHpHighPassCornerTable[128], 1.99f);
    // One semitone per entry, 440 Hz at entry 54, at the reference rate.
    EXPECT_NEAR(std::atan(lpHpHighPassCornerTable[54]) * 86804.6875 / tavreltest::kPi, 440.0, 1e-3);
    // Entry 0 lies 54 semitones below 440 Hz: 440 / 2^4.5 = 19.445 Hz, the corner the type 3 test
    // expects at zero resonance.
    EXPECT_NEAR(std::atan(lpHpHighPassCornerTable[0]) * 86804.6875 / tavreltest::kPi, 19.445, 1e-3);
}
