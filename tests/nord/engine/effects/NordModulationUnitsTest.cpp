#include "EffectUnitRender.h"

#include "nord/engine/effects/NordDeclick.h"
#include "nord/engine/effects/NordPanTremoloUnit.h"
#include "nord/engine/effects/NordPumpUnit.h"
#include "nord/engine/effects/NordRingModUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using nordfxtest::Signal;

// The free-running oscillator at rate 127: (127 * 16384 + 12800) per nominal
// tick of 2^32 / 21701.171875.
constexpr double kFastestLfoHz = (127.0 * 16384.0 + 12800.0) * 21701.171875 / 4294967296.0;

enum class Mod1
{
    pan1,
    pan2,
    trem1,
    trem2,
    ringMono,
    ringStereo,
    pump
};

const char* mod1Name(Mod1 m)
{
    static const char* names[] = { "PAN 1", "PAN 2", "TREM 1", "TREM 2", "RING MOD", "RING ST", "PUMP LFO" };
    return names[(int) m];
}

// One MOD 1 unit behind one interface, prepared at `rate` with rate and amount.
struct Mod1Unit
{
    NordPanTremoloUnit pan { false }, trem { true };
    NordRingModUnit ring;
    NordPumpUnit pump;
    Mod1 kind;

    Mod1Unit(Mod1 k, double sampleRate, float rate, float amount, float syncHz = 0.0f) : kind(k)
    {
        switch (kind)
        {
        case Mod1::pan1:
        case Mod1::pan2:
            pan.setParameters(rate, amount, kind == Mod1::pan2, syncHz);
            pan.prepare(sampleRate);
            break;
        case Mod1::trem1:
        case Mod1::trem2:
            trem.setParameters(rate, amount, kind == Mod1::trem2, syncHz);
            trem.prepare(sampleRate);
            break;
        case Mod1::ringMono:
        case Mod1::ringStereo:
            ring.setParameters(rate, amount, kind == Mod1::ringStereo);
            ring.prepare(sampleRate);
            break;
        case Mod1::pump:
            pump.setParameters(rate, amount, syncHz);
            pump.prepare(sampleRate);
            break;
        }
    }

    void process(float& l, float& r)
    {
        switch (kind)
        {
        case Mod1::pan1:
        case Mod1::pan2: pan.process(l, r); break;
        case Mod1::trem1:
        case Mod1::trem2: trem.process(l, r); break;
        case Mod1::ringMono:
        case Mod1::ringStereo: ring.process(l, r); break;
        case Mod1::pump: pump.process(l, r); break;
        }
    }
};

const Mod1 kAllMod1[] = { Mod1::pan1, Mod1::pan2, Mod1::trem1, Mod1::trem2, Mod1::ringMono, Mod1::ringStereo, Mod1::pump };

class Mod1AtRate : public ::testing::TestWithParam<double>
{
};

// Amount 0 is transparent: impulses, sines and noise come out bit-identical.
TEST_P(Mod1AtRate, AmountZeroPassesImpulsesSinesAndNoiseUnchanged)
{
    const double rate = GetParam();
    for (Mod1 kind : kAllMod1)
        for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
        {
            Mod1Unit unit(kind, rate, 127.0f, 0.0f);
            const auto in = nordfxtest::makeSignal(s, rate, (size_t) (rate / 4));
            const auto out = nordfxtest::render(unit, in);
            ASSERT_EQ(out.left, in.left) << mod1Name(kind) << " signal " << (int) s;
            ASSERT_EQ(out.right, in.right) << mod1Name(kind) << " signal " << (int) s;
        }
}

// At full amount "PAN 1" and "TREM 1" swing between gains 0 and 1 at the
// oscillator rate; the pan keeps the sum of both sides at 1.
TEST_P(Mod1AtRate, FullAmountSwingsBetweenZeroAndOneAtTheOscillatorRate)
{
    const double rate = GetParam();
    for (Mod1 kind : { Mod1::pan1, Mod1::trem1, Mod1::pan2, Mod1::trem2 })
    {
        Mod1Unit unit(kind, rate, 127.0f, 127.0f);
        const auto out = nordfxtest::render(unit, nordfxtest::constantSignal(1.0f, (size_t) (2.0 * rate)));
        const auto [lo, hi] = std::minmax_element(out.left.begin() + (long) (rate / 2), out.left.end());
        // The smoothing of the sine takes about 2.5 % off the swing at 10.6 Hz.
        EXPECT_NEAR(*lo, 0.0f, 0.03f) << mod1Name(kind);
        EXPECT_NEAR(*hi, 1.0f, 0.03f) << mod1Name(kind);
        EXPECT_NEAR(nordfxtest::modulationHz(out.left, rate, (size_t) (rate / 2)), kFastestLfoHz, 0.02 * kFastestLfoHz)
            << mod1Name(kind);
        if (kind == Mod1::pan1 || kind == Mod1::pan2)
        {
            for (size_t i = 0; i < out.left.size(); i += 97)
                ASSERT_NEAR(out.left[i] + out.right[i], 1.0f, 1e-5f) << mod1Name(kind);
        }
    }
}

// "TREM 2" and "PAN 2" drive the sine into the limit: nearly square.
TEST_P(Mod1AtRate, SecondVariantsAreNearlySquare)
{
    const double rate = GetParam();
    for (Mod1 kind : { Mod1::trem1, Mod1::trem2 })
    {
        Mod1Unit unit(kind, rate, 64.0f, 127.0f);
        const auto out = nordfxtest::render(unit, nordfxtest::constantSignal(1.0f, (size_t) (4.0 * rate)));
        const auto atAnEdge = std::count_if(out.left.begin(), out.left.end(), [](float g) { return g < 0.05f || g > 0.95f; });
        const double share = (double) atAnEdge / (double) out.left.size();
        if (kind == Mod1::trem2)
            EXPECT_GT(share, 0.6) << rate;
        else
            EXPECT_LT(share, 0.35) << rate; // a sine spends about 29 % there
    }
}

TEST_P(Mod1AtRate, TempoSyncSetsTheOscillatorFrequency)
{
    const double rate = GetParam();
    Mod1Unit unit(Mod1::trem1, rate, 0.0f, 127.0f, 4.0f);
    const auto out = nordfxtest::render(unit, nordfxtest::constantSignal(1.0f, (size_t) (3.0 * rate)));
    EXPECT_NEAR(nordfxtest::modulationHz(out.left, rate, (size_t) (rate / 2)), 4.0, 0.02);
}

// The ring modulator's frequency from its table rows, at every host rate:
// rate 64 gives 81.0 Hz and 127.9 stays at 2663.8 Hz (entries 127 and 128 equal).
TEST_P(Mod1AtRate, RingFrequencyFollowsTheTableAtEveryRate)
{
    const double rate = GetParam();
    for (auto [knob, hz] : { std::pair { 64.0f, 81.0 }, std::pair { 127.9f, 2663.8 }, std::pair { 127.0f, 2663.8 } })
    {
        Mod1Unit unit(Mod1::ringMono, rate, knob, 127.0f);
        const auto out = nordfxtest::render(unit, nordfxtest::constantSignal(1.0f, (size_t) rate));
        EXPECT_NEAR(tavreltest::zeroCrossingHz(out.left, rate, (size_t) (rate / 10)), hz, 0.002 * hz) << knob;
    }
}

// "RING ST": the right side a quarter cycle behind: sine and cosine.
TEST_P(Mod1AtRate, StereoRingPutsTheSidesInQuadrature)
{
    const double rate = GetParam();
    Mod1Unit unit(Mod1::ringStereo, rate, 40.0f, 127.0f);
    const auto out = nordfxtest::render(unit, nordfxtest::constantSignal(1.0f, (size_t) (rate / 2)));
    for (size_t i = (size_t) (rate / 10); i < out.left.size(); i += 13)
        ASSERT_NEAR(out.left[i] * out.left[i] + out.right[i] * out.right[i], 1.0f, 2e-3f) << i;
}

// At rate 0 the ring modulation fades out and leaves a gain of exactly 1
// within 1000 nominal control ticks (46 ms).
TEST_P(Mod1AtRate, RingAtRateZeroFadesOutToExactlyOne)
{
    const double rate = GetParam();
    Mod1Unit unit(Mod1::ringMono, rate, 50.0f, 127.0f);
    EXPECT_EQ(unit.ring.fade, -1.0f);
    unit.ring.setParameters(0.0f, 127.0f, false);
    const auto out = nordfxtest::render(unit, nordfxtest::constantSignal(1.0f, (size_t) (0.1 * rate)));
    const auto settled = (size_t) std::ceil(1000.0 / 21701.171875 * rate) + (size_t) unit.ring.controlDecimation;
    for (size_t i = settled; i < out.left.size(); ++i)
        ASSERT_EQ(out.left[i], 1.0f) << i;
    EXPECT_NE(out.left[settled / 2], 1.0f);
}

// "PUMP LFO": at each cycle start the gain falls to 1 - depth and recovers
// to 1; at amount 127 it reaches near 0 and back to 1 once per cycle.
TEST_P(Mod1AtRate, PumpDucksOncePerCycle)
{
    const double rate = GetParam();
    Mod1Unit unit(Mod1::pump, rate, 127.0f, 127.0f);
    const auto out = nordfxtest::render(unit, nordfxtest::constantSignal(1.0f, (size_t) (2.0 * rate)));
    const auto [lo, hi] = std::minmax_element(out.left.begin() + (long) (rate / 2), out.left.end());
    EXPECT_LT(*lo, 0.15f);
    EXPECT_GT(*hi, 0.9f);
    EXPECT_NEAR(nordfxtest::modulationHz(out.left, rate, (size_t) (rate / 2)), kFastestLfoHz, 0.03 * kFastestLfoHz);
    EXPECT_EQ(out.left, out.right);
}

TEST_P(Mod1AtRate, EveryUnitPassesTheRobustnessCheckAtExtremeSettings)
{
    const double rate = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Mod1 kind : kAllMod1)
        for (auto [r, a] : { std::pair { 127.0f, 127.0f }, std::pair { 0.0f, 127.0f }, std::pair { nan, nan },
                             std::pair { 1e9f, -1e9f } })
        {
            SCOPED_TRACE(mod1Name(kind));
            Mod1Unit unit(kind, rate, r, a, (r != r) ? nan : 0.0f);
            nordfxtest::expectUnitRobust(unit);
        }
}

INSTANTIATE_TEST_SUITE_P(Rates, Mod1AtRate, ::testing::ValuesIn(nordfxtest::kRates));

TEST(PanTremolo, PanOneAtFullAmountAndSinePeakGivesLeftOneRightZero)
{
    NordPanTremoloUnit pan;
    pan.setParameters(0.0f, 127.0f, false, 0.0f);
    pan.prepare(48000.0);
    EXPECT_FLOAT_EQ(pan.centre, 0.5f);
    EXPECT_FLOAT_EQ(pan.depth, 0.25f);
    // Hold the smoothed sine at +1 and run a control tick.
    pan.lfo = 1.0f;
    pan.increment = 0;
    pan.phase = 0x80000000u + pan.phaseOffset;
    float l = 1.0f, r = 1.0f;
    pan.process(l, r);
    EXPECT_NEAR(l, 1.0f, 1e-5f);
    EXPECT_NEAR(r, 0.0f, 1e-5f);
}

TEST(PanTremolo, ParametersAreClampedAndRatesMatchTheWorkedValues)
{
    NordPanTremoloUnit trem(true);
    trem.prepare(43402.34375); // one nominal tick per control tick
    trem.setParameters(-3.0f, 400.0f, false, 0.0f);
    EXPECT_EQ(trem.rate, 0.0f);
    EXPECT_EQ(trem.amount, 127.0f);
    EXPECT_EQ(trem.increment, 12800u); // 0.065 Hz
    trem.setParameters(127.0f, 0.0f, false, 0.0f);
    EXPECT_EQ(trem.increment, 127u * 16384u + 12800u);
    EXPECT_NEAR(kFastestLfoHz, 10.58, 0.005);
}

TEST(RingMod, FrequencyTableRows)
{
    const auto& t = NordRingModUnit::frequencyTable();
    EXPECT_EQ(t[0], 900);
    EXPECT_EQ(t[1], 951);
    EXPECT_EQ(t[2], 1005);
    EXPECT_EQ(t[3], 1062);
    EXPECT_EQ(t[126], 974147);
    EXPECT_EQ(t[127], 1029691);
    EXPECT_EQ(t[128], 1029691);
    for (size_t i = 1; i < 128; ++i)
        ASSERT_GT(t[i], t[i - 1]);
    // Entry 0 is 2.33 Hz and entry 64 81.0 Hz at the reference rate.
    EXPECT_NEAR(t[0] * 128.0 * 86804.6875 / 4294967296.0, 2.33, 0.005);
    EXPECT_NEAR(t[64] * 128.0 * 86804.6875 / 4294967296.0, 81.0, 0.05);
}

TEST(RingMod, AtTheReferenceRateThePhaseFollowsTheTickPhase)
{
    NordRingModUnit ring;
    ring.setParameters(100.0f, 127.0f, false);
    ring.prepare(86804.6875);
    ASSERT_TRUE(ring.atReference);
    float l = 1.0f, r = 1.0f;
    for (int i = 0; i < 4000; ++i)
        ring.process(l, r);
    EXPECT_EQ(ring.phase, 4000u * ring.referenceIncrement);
}

TEST(Pump, AmountZeroIsExactlyOneAndThePedalDucksToATenth)
{
    NordPumpUnit pump;
    pump.setParameters(100.0f, 0.0f, 0.0f);
    pump.prepare(48000.0);
    float l = 0.3f, r = -0.7f;
    for (int i = 0; i < 10000; ++i)
    {
        pump.process(l, r);
        ASSERT_EQ(pump.gain, 1.0f);
    }
    EXPECT_EQ(NordPumpUnit::pedalGain(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(NordPumpUnit::pedalGain(1.0f), 0.1f);
}

TEST(Declick, LengthIsFourMillisecondsAndAtLeastSixteen)
{
    EXPECT_EQ(NordDeclick::lengthFor(48000.0), 192);
    EXPECT_EQ(NordDeclick::lengthFor(44100.0), 176);
    EXPECT_EQ(NordDeclick::lengthFor(96000.0), 384);
    EXPECT_EQ(NordDeclick::lengthFor(192000.0), 768);
    EXPECT_EQ(NordDeclick::lengthFor(2000.0), 16);
}

// A switch from one effect type to another at 48 kHz: the step between the
// last old output and the first new one is hidden and fades over 192 samples.
TEST(Declick, TypeSwitchFadesTheStepOver192SamplesAt48k)
{
    NordDeclick d;
    float x = 0.5f, y = -0.25f;
    for (int i = 0; i < 10; ++i)
    {
        x = 0.5f, y = -0.25f;
        d.process(x, y);
    }
    d.start(NordDeclick::lengthFor(48000.0));
    std::vector<float> left;
    for (int i = 0; i < 300; ++i)
    {
        x = -0.5f, y = 0.25f; // the new type's output
        d.process(x, y);
        left.push_back(x);
    }
    EXPECT_NEAR(left[0], 0.5f, 1.0f / 192.0f + 1e-6f);
    for (size_t i = 1; i < 192; ++i)
        ASSERT_LE(std::abs(left[i] - left[i - 1]), 1.0f / 192.0f + 1e-6f) << i;
    for (size_t i = 191; i < left.size(); ++i)
        ASSERT_EQ(left[i], -0.5f) << i;
}
} // namespace
