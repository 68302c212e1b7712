/*
 * Pins the lookup functions that turn a kind, group and wave number into display names, counts,
 * table indices, output levels, FM ratios and phase modes. The calls share no state here, so the
 * tests can run in any order. Out-of-range numbers are mixed in with valid ones because their
 * fallbacks are part of the contract: some are clamped to the nearest entry, others give an empty
 * name, a zero count or a default.
 */
#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One row of the name table: the selection passed in and the exact text wanted, including the
// double space that kinds 2 to 4 put after the group name.
struct OscNameCase
{
    int kind, group, wave;
    const char* expected;
};

class NordOscCatalogueNames : public ::testing::TestWithParam<OscNameCase>
{};

TEST_P(NordOscCatalogueNames, DisplayNameOfSelection)
{
    const auto& c = GetParam();
    EXPECT_EQ(NordSynth::getOscillatorDisplayName(c.kind, c.group, c.wave), std::string(c.expected));
}

// No name generator is given, so GoogleTest numbers the cases by position, and a row inserted in
// the middle renames those after it. For kind 3 the label is the wave minus 12: wave 70 is clamped
// to 60 and reads "48".
INSTANTIATE_TEST_SUITE_P(
    Table, NordOscCatalogueNames,
    ::testing::Values(OscNameCase { 2, 0, 0, "Harmonic A  0.5" }, OscNameCase { 2, 4, 24, "Harmonic E  24" },
                      OscNameCase { 2, -3, 7, "Harmonic A  7" }, OscNameCase { 3, 1, 0, "Inharmonic B  -12" },
                      OscNameCase { 3, 9, 70, "Inharmonic E  48" }, OscNameCase { 3, 2, 12, "Inharmonic C  0" },
                      OscNameCase { 4, 3, 0, "Organ  Second" }, OscNameCase { 4, 0, 99, "Bells/Tines  Tubular Bells" },
                      OscNameCase { 4, 2, -5, "Digital  2nd Spectra" }, OscNameCase { 1, 8, 0, "Misc Pink Noise" },
                      OscNameCase { 1, 0, 20, "Pure White Noise" }, OscNameCase { 1, 0, 0, "Pure Sine" },
                      OscNameCase { 1, 6, 4, "Super Square Bright" }, OscNameCase { 0, 3, 3, "" },
                      OscNameCase { 7, 0, 0, "" }));

TEST(NordOscCatalogue, CountsOfKindsAndGroups)
{
    EXPECT_EQ(NordSynth::oscillatorGroupCount(0), 0);
    EXPECT_EQ(NordSynth::oscillatorGroupCount(1), 8);
    // Kinds outside the known range still report five groups, although their wave count is 0 (kind
    // 5 below).
    for (int kind : { 2, 3, 4, -1, 9 })
        EXPECT_EQ(NordSynth::oscillatorGroupCount(kind), 5) << kind;
    const int analog[8] = { 7, 3, 9, 5, 7, 6, 5, 3 };
    for (int g = 0; g < 8; ++g)
        EXPECT_EQ(NordSynth::oscillatorWaveCount(1, g), analog[g]) << g;
    // An analog group past the last is not clamped here: it counts one wave, whereas group -3 of
    // kind 4 is clamped to group 0 and counts six.
    EXPECT_EQ(NordSynth::oscillatorWaveCount(1, 8), 1);
    EXPECT_EQ(NordSynth::oscillatorWaveCount(2, 0), 25);
    EXPECT_EQ(NordSynth::oscillatorWaveCount(3, 4), 61);
    const int wave[5] = { 6, 6, 14, 10, 10 };
    int total = 0;
    for (int g = 0; g < 5; ++g)
    {
        EXPECT_EQ(NordSynth::oscillatorWaveCount(4, g), wave[g]) << g;
        total += wave[g];
    }
    // 6 + 6 + 14 + 10 + 10 = 46, so the groups must fill the flat wave table exactly; resizing a
    // group means changing the constant too.
    EXPECT_EQ(total, NordSynth::kWaveTableCount);
    EXPECT_EQ(NordSynth::oscillatorWaveCount(4, -3), 6);
    EXPECT_EQ(NordSynth::oscillatorWaveCount(0, 0), 0);
    EXPECT_EQ(NordSynth::oscillatorWaveCount(5, 0), 0);
}

TEST(NordOscCatalogue, AnalogNamesAndWaveTables)
{
    EXPECT_EQ(NordSynth::analogOscillatorName(8, 0), "Analog");
    EXPECT_EQ(NordSynth::analogOscillatorName(-1, 0), "Analog");
    EXPECT_EQ(NordSynth::analogOscillatorName(2, 8), "Sync Chop Square");
    EXPECT_EQ(NordSynth::analogOscillatorName(5, 99), "Multi Saw 8ve 5th+");
    // The flat index is the sizes of the earlier groups plus the clamped wave: 6 + 6 + 13 = 25.
    EXPECT_EQ(NordSynth::waveTableIndex(2, 20), 25);
    EXPECT_EQ(NordSynth::waveDisplayName(25), "Triplets");
    EXPECT_EQ(NordSynth::waveTableIndex(-4, -4), 0);
    EXPECT_EQ(NordSynth::waveTableIndex(9, 3), 39);
    EXPECT_EQ(NordSynth::waveDisplayName(-1), "Bell");
    EXPECT_EQ(NordSynth::waveDisplayName(46), "Clavinet 3");
    // The key is a C string, so it is compared by content rather than by pointer.
    EXPECT_STREQ(NordSynth::waveTableKey(34), "FullOrganPlus");
    EXPECT_STREQ(NordSynth::waveTableKey(12), "2nd-spectra");
    EXPECT_STREQ(NordSynth::waveTableKey(5), "TubBells");
}

TEST(NordOscCatalogue, LevelsAndFmRatios)
{
    EXPECT_FLOAT_EQ(NordSynth::oscillatorLevel(0, 3, 3), 0.49134156f);
    EXPECT_FLOAT_EQ(NordSynth::oscillatorLevel(2, 0, 0), 0.25f);
    EXPECT_FLOAT_EQ(NordSynth::oscillatorLevel(4, 0, 0), 0.25f);
    // An unknown analog group gets the default level 0.25, while a wave that is too high is
    // clamped within its group.
    EXPECT_FLOAT_EQ(NordSynth::oscillatorLevel(1, 9, 0), 0.25f);
    EXPECT_FLOAT_EQ(NordSynth::oscillatorLevel(1, 0, 3), 0.1737f);
    EXPECT_FLOAT_EQ(NordSynth::oscillatorLevel(1, 3, 3), 0.4968f);
    EXPECT_FLOAT_EQ(NordSynth::oscillatorLevel(1, 3, 40), 0.2488f); // clamped to "Parabolic"
    EXPECT_FLOAT_EQ(NordSynth::oscillatorLevel(1, 6, 1), 0.2481f);
    EXPECT_DOUBLE_EQ(NordSynth::fmModulatorRatio(2, 0), 0.5);
    EXPECT_DOUBLE_EQ(NordSynth::fmModulatorRatio(2, 24), 24.0);
    EXPECT_DOUBLE_EQ(NordSynth::fmModulatorRatio(2, 99), 24.0);
    EXPECT_DOUBLE_EQ(NordSynth::fmModulatorRatio(3, 0), 0.5);
    EXPECT_DOUBLE_EQ(NordSynth::fmModulatorRatio(3, 12), 1.0);
    // Kind 3 steps in semitones around wave 12: 2^((60 - 12) / 12) = 16.
    EXPECT_DOUBLE_EQ(NordSynth::fmModulatorRatio(3, 60), 16.0);
    EXPECT_DOUBLE_EQ(NordSynth::fmModulatorRatio(3, -7), 0.5);
}

TEST(NordOscCatalogue, FmPhaseModes)
{
    EXPECT_EQ(NordSynth::fmPhaseMode(2, 0, 0), 0x285);
    EXPECT_EQ(NordSynth::fmPhaseMode(2, 0, 9), 0x2000);
    EXPECT_EQ(NordSynth::fmPhaseMode(2, 3, 0), 0x1E8D);
    EXPECT_EQ(NordSynth::fmPhaseMode(2, 2, 5), 0x118D);
    EXPECT_EQ(NordSynth::fmPhaseMode(2, 4, 2), 0x91F);
    // Wave 3 differs from wave 2 in the same group, so the mode depends on the wave as well as the
    // group.
    EXPECT_EQ(NordSynth::fmPhaseMode(2, 4, 3), 0xC09);
    EXPECT_EQ(NordSynth::fmPhaseMode(3, 2, 24), 0x8D);
    EXPECT_EQ(NordSynth::fmPhaseMode(3, 1, 12), 0x50D);
    EXPECT_EQ(NordSynth::fmPhaseMode(3, 3, 30), 0x409);
    EXPECT_EQ(NordSynth::fmPhaseMode(3, 9, 0), 0x4AF);   // group clamped to 4
    EXPECT_EQ(NordSynth::fmPhaseMode(2, -2, -5), 0x285); // group and wave clamped to 0
}
} // namespace
