// The worship layers' value arithmetic against the worked values: layer
// clamps, factory rows, intensity curves, the voice recipes and the
// automatic mix's law.
#include "organ/engine/AutoWorshipMix.h"
#include "organ/engine/WorshipLayerCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tavreldaw::organ;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

double toDb(float g) { return 20.0 * std::log10((double) g); }
} // namespace

TEST(WorshipLayerCurves, ClampLayerSettingsEdgeCases)
{
    WorshipLayerSettings s;
    s.lowKey = 100;
    s.highKey = 40;
    s.lowCutHz = 15000;
    s.highCutHz = 10000;
    s.attackMs = notANumber;
    s.level = 2;
    s.enabled = false;
    const auto c = clampLayerSettings(s);
    EXPECT_EQ(c.lowKey, 40);
    EXPECT_EQ(c.highKey, 100);
    EXPECT_FLOAT_EQ(c.lowCutHz, 8800.0f);
    EXPECT_FLOAT_EQ(c.highCutHz, 10000.0f);
    EXPECT_FLOAT_EQ(c.attackMs, 250.0f);
    EXPECT_FLOAT_EQ(c.level, 1.2f);
    EXPECT_FALSE(c.enabled);

    // Every NaN field takes its documented value.
    WorshipLayerSettings all;
    all.level = all.releaseMs = all.velocitySensitivity = all.expressionSensitivity = all.width = notANumber;
    all.lowCutHz = all.highCutHz = all.duckSensitivity = all.space = notANumber;
    const auto d = clampLayerSettings(all);
    EXPECT_EQ(d.level, 0.0f);
    EXPECT_EQ(d.releaseMs, 1600.0f);
    EXPECT_EQ(d.velocitySensitivity, 0.0f);
    EXPECT_EQ(d.expressionSensitivity, 0.8f);
    EXPECT_EQ(d.width, 0.5f);
    EXPECT_EQ(d.lowCutHz, 120.0f);
    EXPECT_EQ(d.highCutHz, 12000.0f);
    EXPECT_EQ(d.duckSensitivity, 0.7f);
    EXPECT_EQ(d.space, 0.35f);
}

TEST(WorshipLayerCurves, FactoryRows)
{
    struct Row
    {
        float level, attack, release;
        int lo, hi;
        float width, lowCut, highCut, space;
    };
    const Row rows[7] = {
        { 0.46f, 420, 2400, 24, 112, 0.58f, 105, 7800, 0.36f },   { 0.16f, 680, 3100, 36, 127, 0.88f, 1750, 16500, 0.64f },
        { 0.29f, 285, 1850, 36, 112, 0.72f, 165, 10600, 0.4f },   { 0.12f, 930, 4100, 48, 127, 0.92f, 620, 17200, 0.8f },
        { 0.18f, 190, 1250, 36, 100, 0.38f, 135, 9200, 0.3f },    { 0.105f, 1250, 4600, 24, 127, 1.0f, 480, 6800, 0.68f },
        { 0.17f, 1080, 2900, 36, 112, 0.82f, 185, 11600, 0.58f },
    };
    for (int k = 0; k < 7; ++k)
    {
        SCOPED_TRACE(k);
        const auto f = getFactoryLayer(k);
        EXPECT_TRUE(f.enabled);
        EXPECT_EQ(f.level, rows[k].level);
        EXPECT_EQ(f.attackMs, rows[k].attack);
        EXPECT_EQ(f.releaseMs, rows[k].release);
        EXPECT_EQ(f.lowKey, rows[k].lo);
        EXPECT_EQ(f.highKey, rows[k].hi);
        EXPECT_EQ(f.width, rows[k].width);
        EXPECT_EQ(f.lowCutHz, rows[k].lowCut);
        EXPECT_EQ(f.highCutHz, rows[k].highCut);
        EXPECT_EQ(f.space, rows[k].space);
    }
    const auto bloom = getFactoryLayer(6), beyond = getFactoryLayer(9);
    EXPECT_EQ(beyond.level, bloom.level);
    EXPECT_EQ(beyond.attackMs, bloom.attackMs);
    EXPECT_EQ(beyond.duckSensitivity, bloom.duckSensitivity);
    EXPECT_EQ(beyond.velocitySensitivity, bloom.velocitySensitivity);
}

// Worked values of the intensity curves: weights of the seven layers, then
// brightness, width scale, space scale and normalisation.
struct CurveCase
{
    float intensity;
    float weight[7];
    float brightness, widthScale, spaceScale, normalisation;
};

class WorshipIntensityCurveTable : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(WorshipIntensityCurveTable, MatchesWorkedValues)
{
    const auto& w = GetParam();
    const auto c = computeIntensityCurves(w.intensity);
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(c.weight[(std::size_t) k], w.weight[k], 1e-5) << "layer " << k;
    EXPECT_NEAR(c.brightness, w.brightness, 1e-5);
    EXPECT_NEAR(c.widthScale, w.widthScale, 1e-5);
    EXPECT_NEAR(c.spaceScale, w.spaceScale, 1e-5);
    EXPECT_NEAR(c.normalisation, w.normalisation, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Worship, WorshipIntensityCurveTable,
    ::testing::Values(CurveCase { 0.0f, { 0.025f, 0.006f, 0.006f, 0, 0.018f, 0.004f, 0.006f }, 0.18f, 0.1f, 0.08f, 1.0f },
                      CurveCase { 1.0f, { 1, 1, 1, 1, 0.798f, 0.824f, 0.886f }, 1, 1, 1, 0.7906f },
                      // Out of range and NaN clamp to the ends.
                      CurveCase { 3.0f, { 1, 1, 1, 1, 0.798f, 0.824f, 0.886f }, 1, 1, 1, 0.7906f },
                      CurveCase { std::numeric_limits<float>::quiet_NaN(),
                                  { 0.025f, 0.006f, 0.006f, 0, 0.018f, 0.004f, 0.006f }, 0.18f, 0.1f, 0.08f, 1.0f }));

TEST(WorshipLayerCurves, ParameterDefaultIntensityIsAnAlmostBarePad)
{
    const auto c = computeIntensityCurves(0.18f);
    EXPECT_NEAR(c.weight[worshipPad], 0.061f, 0.0005f);
    EXPECT_EQ(c.weight[worshipShimmer], 0.0f);
    // The pad fills in first; shimmer only above 0.76.
    EXPECT_EQ(computeIntensityCurves(0.76f).weight[worshipShimmer], 0.0f);
    EXPECT_GT(computeIntensityCurves(0.77f).weight[worshipShimmer], 0.0f);
}

TEST(WorshipLayerCurves, TimeCoefficientAndTargets)
{
    EXPECT_NEAR(layerTimeCoefficient(48000, 250), 1.0 - std::exp(-1.0 / 12000.0), 1e-9);
    EXPECT_EQ(layerTimeCoefficient(notANumber, notANumber), layerTimeCoefficient(48000, 20));
    EXPECT_EQ(layerTimeCoefficient(1e9, 1e9), layerTimeCoefficient(384000, 30000));
    EXPECT_EQ(layerTimeCoefficient(100, 0.001), layerTimeCoefficient(8000, 0.05));

    const auto curves = computeIntensityCurves(1.0f);
    auto pad = getFactoryLayer(worshipPad);
    const auto t = layerTargets(pad, worshipPad, curves, 48000);
    EXPECT_FLOAT_EQ(t.level, 0.46f);
    EXPECT_FLOAT_EQ(t.weight, 1.0f);
    EXPECT_FLOAT_EQ(t.width, 0.58f);               // (0.72 + 0.28) x width
    EXPECT_FLOAT_EQ(t.space, 0.36f);               // (0.7 + 0.3) x space
    EXPECT_NEAR(t.highCutCoefficient, 1.0 - std::exp(-2.0 * M_PI * 7800.0 / 48000.0), 1e-6);
    EXPECT_NEAR(t.lowCutCoefficient, 1.0 - std::exp(-2.0 * M_PI * 105.0 / 48000.0), 1e-6);
    pad.enabled = false;
    EXPECT_EQ(layerTargets(pad, worshipPad, curves, 48000).level, 0.0f);
}

TEST(WorshipLayerCurves, VoiceRecipes)
{
    WorshipVoiceValues v;
    v.s1 = v.s2 = 0.6f;
    v.c1 = v.c2 = 0.8f;
    // Pad at s2 = s1: left = right = s1 before panning (pan 0 here).
    const auto pad = voiceLayerSample(worshipPad, v, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(pad.left, 0.6f * 0.70710677f);
    EXPECT_FLOAT_EQ(pad.right, 0.6f * 0.70710677f);

    // Texture: the beat term x moves opposite ways in left and right.
    WorshipVoiceValues a = v, b = v;
    b.s2 = -0.6f; // changes x only (noise and h3 are 0)
    const auto ta = voiceLayerSample(worshipTexture, a, 1.0f, 0.0f);
    const auto tb = voiceLayerSample(worshipTexture, b, 1.0f, 0.0f);
    EXPECT_NEAR(tb.left - ta.left, -(tb.right - ta.right), 1e-6);
    EXPECT_LT(tb.left - ta.left, 0.0f);

    // Panning: t = width x pan x 0.42.
    v.pan = 1.0f;
    const auto panned = voiceLayerSample(worshipPad, v, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(panned.left, 0.6f * (1.0f - 0.21f) * 0.70710677f);
    EXPECT_FLOAT_EQ(panned.right, 0.6f * (1.0f + 0.21f) * 0.70710677f);

    // A note above the limit is silent in every layer.
    v.audible = false;
    for (int k = 0; k < 7; ++k)
    {
        const auto s = voiceLayerSample(k, v, 1.0f, 1.0f);
        EXPECT_EQ(s.left, 0.0f);
        EXPECT_EQ(s.right, 0.0f);
    }
}

TEST(WorshipLayerCurves, SoftClip)
{
    EXPECT_EQ(worshipSoftClip(0.3f, 0.48f, 0.68f), 0.3f);
    // t = (0.88 - 0.48) / 0.2 = 2: 0.48 + 2 x 0.2 / 3.
    EXPECT_FLOAT_EQ(worshipSoftClip(0.88f, 0.48f, 0.68f), 0.48f + 0.4f / 3.0f);
    EXPECT_FLOAT_EQ(worshipSoftClip(-0.88f, 0.48f, 0.68f), -(0.48f + 0.4f / 3.0f));
    EXPECT_LE(worshipSoftClip(1e30f, 0.48f, 0.68f), 0.68f);
    EXPECT_EQ(worshipSoftClip(notANumber, 0.48f, 0.68f), 0.0f);
    // A ceiling below the knee is raised to knee + 0.001.
    EXPECT_LE(worshipSoftClip(5.0f, 0.5f, 0.1f), 0.501f);
}

// ---- Automatic worship mix ----

namespace
{
AutoMixGains settle(AutoWorshipMix& mix, const HybridEnvelopeInputs& in)
{
    mix.setInputs(in);
    AutoMixGains g;
    for (int i = 0; i < 6000; ++i) // 60 s of 480-sample blocks
        g = mix.update(480);
    return g;
}

struct MixCase
{
    const char* name;
    HybridEnvelopeInputs inputs;
    double db[6]; // layerDuck, lowMid, mid, organTrim, outputTrim, roomLift
};

class AutoWorshipMixTable : public ::testing::TestWithParam<MixCase>
{
};
} // namespace

TEST_P(AutoWorshipMixTable, DefaultSettingsWorkedValues)
{
    const auto& c = GetParam();
    AutoWorshipMix mix;
    ASSERT_TRUE(mix.prepare(48000, 480));
    const auto g = settle(mix, c.inputs);
    const float got[6] = { g.layerDuck, g.lowMidGain, g.midGain, g.organTrim, g.outputTrim, g.roomLift };
    const char* names[6] = { "layerDuck", "lowMidGain", "midGain", "organTrim", "outputTrim", "roomLift" };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(toDb(got[i]), c.db[i], 0.0006) << c.name << " " << names[i];
}

INSTANTIATE_TEST_SUITE_P(Worship, AutoWorshipMixTable,
                         ::testing::Values(MixCase { "all0", { 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0.144 } },
                                           MixCase { "piano1", { 1, 0, 0, 0 }, { -0.0829, -0.0874, -0.428, 0, 0, 0 } },
                                           MixCase { "pad1", { 0, 1, 0, 0 }, { -0.826, -0.262, -0.0746, 0, 0, 0 } },
                                           MixCase { "master1", { 0, 0, 0, 1 }, { 0, 0, 0, -0.467, -0.864, 0 } },
                                           // Strings alone, worked by hand from the target-gain rules:
                                           // s = 1, k = 0.32 x 3 dB; c1 = 0.32 x 0.58, c2 = 0.68 x 0.65,
                                           // c3 = 0.28 x 0.72; the busiest source is at 1, so no lift.
                                           MixCase { "strings1",
                                                     { 0, 0, 1, 0 },
                                                     { -0.32 * 0.58 * 0.96, -0.7 * 0.68 * 0.65 * 0.96,
                                                       -0.72 * 0.28 * 0.72 * 0.96, 0, 0, 0 } }));

// Each bit of the sidechain mask lets one source in: with its bit cleared a
// full input of that source leaves every gain where no input leaves it (the
// "all 0" row), with only its bit set it gives that source's row.
TEST(AutoWorshipMix, EachMaskBitLetsItsOwnSourceIn)
{
    const double allZero[6] = { 0, 0, 0, 0, 0, 0.144 };
    const struct
    {
        std::uint32_t bit;
        HybridEnvelopeInputs inputs;
        double db[6];
    } sources[] = {
        { 1u, { 1, 0, 0, 0 }, { -0.0829, -0.0874, -0.428, 0, 0, 0 } },
        { 2u, { 0, 1, 0, 0 }, { -0.826, -0.262, -0.0746, 0, 0, 0 } },
        { 4u, { 0, 0, 1, 0 }, { -0.32 * 0.58 * 0.96, -0.7 * 0.68 * 0.65 * 0.96, -0.72 * 0.28 * 0.72 * 0.96, 0, 0, 0 } },
        { 8u, { 0, 0, 0, 1 }, { 0, 0, 0, -0.467, -0.864, 0 } },
    };
    for (const auto& source : sources)
        for (const bool set : { false, true })
        {
            AutoWorshipMix mix;
            ASSERT_TRUE(mix.prepare(48000, 480));
            HybridAutoMixSettings settings;
            settings.sidechainMask = set ? source.bit : 15u & ~source.bit;
            mix.setSettings(settings);
            const auto g = settle(mix, source.inputs);
            const float got[6] = { g.layerDuck, g.lowMidGain, g.midGain, g.organTrim, g.outputTrim, g.roomLift };
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(toDb(got[i]), set ? source.db[i] : allZero[i], 0.0006)
                    << "bit " << source.bit << (set ? " alone" : " cleared") << ", gain " << i;
        }
}

TEST(AutoWorshipMix, ExtremesAndOffSwitches)
{
    AutoWorshipMix mix;
    ASSERT_TRUE(mix.prepare(48000, 512));
    HybridAutoMixSettings s;
    s.amount = 1;
    s.maximumAttenuation = 6;
    s.pianoConflict = s.padConflict = s.stringsConflict = s.masterProtection = s.lowMidZone = s.midZone = 1;
    mix.setSettings(s);
    auto g = settle(mix, { 1, 1, 1, 1 });
    EXPECT_NEAR(g.layerDuck, 0.501, 0.001);
    EXPECT_NEAR(g.outputTrim, 0.501, 0.001);
    EXPECT_NEAR(toDb(g.lowMidGain), -4.2, 0.001);
    EXPECT_NEAR(toDb(g.midGain), -4.32, 0.001);
    EXPECT_NEAR(toDb(g.organTrim), -3.24, 0.001);
    EXPECT_NEAR(g.roomLift, 1.0, 1e-5); // single-precision glides settle within a few ulps

    // Disabled, or amount 0: every gain returns to 1 whatever the inputs.
    for (int variant = 0; variant < 2; ++variant)
    {
        HybridAutoMixSettings off = s;
        if (variant == 0)
            off.enabled = false;
        else
            off.amount = 0;
        mix.setSettings(off);
        g = settle(mix, { 1, 1, 1, 1 });
        for (float x : { g.layerDuck, g.lowMidGain, g.midGain, g.organTrim, g.outputTrim, g.roomLift })
            EXPECT_NEAR(x, 1.0f, 1e-5) << variant;
    }
}

TEST(AutoWorshipMix, MaskClampsTimesAndFollowers)
{
    AutoWorshipMix mix;
    // Unprepared: transparent.
    mix.setInputs({ 1, 1, 1, 1 });
    EXPECT_EQ(mix.update(512).layerDuck, 1.0f);
    EXPECT_FALSE(mix.prepare(7999, 512));
    EXPECT_FALSE(mix.prepare(48000, 0));
    ASSERT_TRUE(mix.prepare(48000, 512));

    // Clearing the pad bit makes a full pad input change nothing.
    HybridAutoMixSettings s;
    s.sidechainMask = 15 & ~2u;
    mix.setSettings(s);
    const auto g = settle(mix, { 0, 1, 0, 0 });
    EXPECT_NEAR(toDb(g.layerDuck), 0.0, 1e-5);
    EXPECT_NEAR(toDb(g.roomLift), 0.144, 0.0006);

    // Reaction 100 is stored as 250; reaction 1000 with recovery 800 gives
    // a recovery of 1.35 s. NaN fields take their defaults.
    s = HybridAutoMixSettings {};
    s.reaction = 100;
    s.recovery = std::numeric_limits<float>::quiet_NaN();
    s.maximumAttenuation = 9;
    mix.setSettings(s);
    EXPECT_EQ(mix.getSettings().reaction, 250.0f);
    EXPECT_EQ(mix.getSettings().recovery, 1900.0f);
    EXPECT_EQ(mix.getSettings().maximumAttenuation, 6.0f);
    s.reaction = 1000;
    s.recovery = 800;
    mix.setSettings(s);
    EXPECT_FLOAT_EQ(mix.getRecoverySeconds(), 1.35f);

    // From rest, a rising gain moves by 1 - exp(-dt / recovery) of the way
    // in one block.
    mix.setSettings(HybridAutoMixSettings {});
    mix.reset();
    mix.setInputs({ 0, 0, 0, 0 });
    const auto before = mix.getGains();
    EXPECT_EQ(mix.update(0).roomLift, before.roomLift); // update(0) changes nothing
    const float lift = mix.update(4800).roomLift;      // rising toward +0.144 dB with the recovery time
    const double expected = 1.0 + (std::pow(10.0, 0.144 / 20.0) - 1.0) * (1.0 - std::exp(-0.1 / 1.9));
    EXPECT_NEAR(lift, expected, 1e-6);

    // A pad step: its follower moves by 1 - exp(-dt / reaction) in one block,
    // and the falling layer duck by 1 - exp(-dt / reaction) toward its target.
    mix.reset();
    mix.setInputs({ 0, 1, 0, 0 });
    const float duck = mix.update(4800).layerDuck;
    const double a = std::exp(-0.1 / 0.72);
    const double follower = 1.0 - a;
    const double t = std::clamp((follower - 0.10) / (float) (0.88f - 0.10f), 0.0, 1.0);
    const double target = std::pow(10.0, -(t * t * (3 - 2 * t) * 0.86 * 0.96) / 20.0);
    EXPECT_NEAR(duck, target + (1.0 - target) * a, 1e-5);

    // Inputs are clamped, NaN is 0.
    mix.setInputs({ std::numeric_limits<float>::quiet_NaN(), 2, -1, 0.5f });
    EXPECT_EQ(mix.getInputs().pianoEnvelope, 0.0f);
    EXPECT_EQ(mix.getInputs().padEnvelope, 1.0f);
    EXPECT_EQ(mix.getInputs().stringsEnvelope, 0.0f);
    EXPECT_EQ(mix.getInputs().masterProximity, 0.5f);
}
