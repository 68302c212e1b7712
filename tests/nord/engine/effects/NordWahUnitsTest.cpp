#include "Mod2UnitTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kWahReference = NordEffectUnitBase::kReferenceRate;

// Centre of the wah filter for a row value h: the filter's coefficient is
// sin(pi fc / 86804.6875).
double centreHz(float h)
{
    return std::asin((double) h) * kWahReference / 3.14159265358979;
}

// The probe frequency (1/24-octave grid, 200 Hz..6 kHz) where a wah-only
// "WAH PED" at panel rate `pedal` answers loudest.
double loudestHz(double rate, float pedal)
{
    double best = 0.0, bestGain = 0.0;
    for (double hz = 200.0; hz < 6000.0; hz *= std::exp2(1.0 / 24.0))
    {
        NordWahUnit unit;
        unit.setParameters(pedal, 127.0f, false, 0.0f);
        unit.prepare(rate);
        tavreltest::Stereo in;
        for (int i = 0; i < (int) (rate * 0.3); ++i)
        {
            in.left.push_back((float) (0.1 * std::sin(2.0 * tavreltest::kPi * hz * i / rate)));
            in.right.push_back(in.left.back());
        }
        const auto out = nordfxtest::render(unit, in);
        const double gain = tavreltest::rms(out.left, in.left.size() / 2);
        if (gain > bestGain)
            bestGain = gain, best = hz;
    }
    return best;
}

class WahAtRate : public ::testing::TestWithParam<double>
{};

// The pedal moves the resonance from about 484 Hz (heel) to about 1.99 kHz
// (toe), the same at every host rate.
TEST_P(WahAtRate, PedalPlacesTheResonanceWhereTheRowSays)
{
    const double rate = GetParam();
    const float toe = 0.9921875f * 0.9921875f;
    EXPECT_NEAR(loudestHz(rate, 0.0f), centreHz(0.0175f), 0.05 * centreHz(0.0175f));
    EXPECT_NEAR(loudestHz(rate, 127.0f), centreHz(0.0175f + 0.0553f * toe), 0.05 * centreHz(0.0175f + 0.0553f * toe));
}

// On silence the envelope stays at 0 and the filter sits at the row's base.
TEST_P(WahAtRate, AutoWahOnSilenceSitsAtTheRowBase)
{
    for (bool variant : { false, true })
    {
        NordAutoWahUnit unit;
        unit.setParameters(127.0f, 127.0f, variant);
        unit.prepare(GetParam());
        nordfxtest::render(unit, nordfxtest::constantSignal(0.0f, 4096));
        const NordWahRow& row = variant ? kNordWahRowAuto2 : kNordWahRowAuto1;
        for (const auto& c : unit.filter.channels)
        {
            EXPECT_EQ(c.control, 0.0f);
            EXPECT_EQ(c.damping, row.dampingBase);
            EXPECT_NEAR(centreHz(c.frequency) * GetParam() / kWahReference, centreHz(row.frequencyBase),
                        1e-3 * centreHz(row.frequencyBase));
        }
        EXPECT_EQ(unit.envelope[0], 0.0f);
    }
}

// A loud input opens the auto-wah: the control value rises above 0.
TEST_P(WahAtRate, AutoWahFollowsTheInputLevel)
{
    NordAutoWahUnit unit;
    unit.setParameters(127.0f, 127.0f, false);
    unit.prepare(GetParam());
    nordfxtest::render(unit, nordfxtest::makeSignal(nordfxtest::Signal::sine, GetParam(), (size_t) (GetParam() / 4)));
    EXPECT_GT(unit.filter.channels[0].control, 0.5f);
}

// "WAH PED" at rate 127: position 0.9921875, control value about 0.98438.
TEST_P(WahAtRate, PedalAtTopApproachesItsControlValue)
{
    NordWahUnit unit;
    unit.setParameters(127.0f, 127.0f, false, 0.0f);
    unit.prepare(GetParam());
    EXPECT_FLOAT_EQ(unit.pedalPosition, 0.9921875f);
    nordfxtest::render(unit, nordfxtest::constantSignal(0.0f, (size_t) GetParam()));
    EXPECT_NEAR(unit.filter.channels[0].control, 0.98438f, 5e-4f);
}

INSTANTIATE_TEST_SUITE_P(Rates, WahAtRate, ::testing::ValuesIn(nordfxtest::kRates));

TEST(WahUnits, AmountSetsTheMixTarget)
{
    NordAutoWahUnit autoWah;
    NordWahUnit wah;
    autoWah.setParameters(0.0f, 127.0f, false);
    wah.setParameters(0.0f, 127.0f, true, 0.0f);
    EXPECT_EQ(autoWah.mixTarget, 0.0f);
    EXPECT_EQ(wah.mixTarget, 0.0f);
    autoWah.setParameters(0.0f, 0.0f, false);
    wah.setParameters(0.0f, 0.0f, true, 0.0f);
    EXPECT_EQ(autoWah.mixTarget, -0.5f);
    EXPECT_EQ(wah.mixTarget, -0.49609375f);
}

// At the reference rate the row's value is the coefficient, unwarped.
TEST(WahUnits, ReferenceRateUsesTheRowValueUnwarped)
{
    NordWahUnit unit;
    unit.setParameters(64.0f, 127.0f, false, 0.0f);
    unit.prepare(kWahReference);
    float l = 0.0f, r = 0.0f;
    unit.process(l, r);
    const auto& c = unit.filter.channels[0];
    EXPECT_EQ(c.frequency, kNordWahRowPedal.frequencyBase + c.control * kNordWahRowPedal.frequencySlope);
}

// A tempo-synchronised "WAH LFO" runs at the given frequency.
TEST(WahUnits, SyncedOscillatorRunsAtTheGivenFrequency)
{
    NordWahUnit unit;
    unit.setParameters(0.0f, 127.0f, true, 2.0f);
    unit.prepare(48000.0);
    EXPECT_NEAR(nordfxtest::lfoHz(unit.increment, unit), 2.0, 1e-3);
}
} // namespace
