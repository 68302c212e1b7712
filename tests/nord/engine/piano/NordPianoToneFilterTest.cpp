/*
 * Checks the piano tone filter at three levels: the raw preset table, the sections that
 * designSections returns, and the running filter. cascadeDb turns a list of sections into a
 * magnitude at one frequency, and both magnitude tables are compared through it at the same eleven
 * frequencies. The running filter is measured by its impulse response against scipy, then tested
 * for its blend between settings and for its clipping. Those tests call prepare, select and
 * process in that order, because a select before the first audio switches at once while a later
 * one starts a blend.
 */
#include "nord/engine/piano/NordPianoToneFilter.h"
#include "nord/engine/piano/detail/NordPianoTonePresets.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Half of this rate is about 21.7 kHz, so the highest frequencies tested, 16 and 20 kHz, stay
// below Nyquist.
constexpr double kToneRate = 43402.34375;
// Index i here pairs with db[i] in both magnitude tables, so a change of order or count has to be
// made in all three.
constexpr double kToneFrequencies[11] = { 50, 100, 250, 500, 1000, 2000, 3500, 5000, 8000, 12000, 16000 };

struct ToneCase
{
    const char* name;
    int filterType;
    bool electric;
    double db[11]; // magnitudes of the tabled preset
};

const ToneCase kToneCases[] = {
    { "acousticSoft", 1, false, { 6.0, 6.0, 6.0, 6.0, 5.7, 3.0, -4.4, -10.7, -20.1, -30.4, -41.8 } },
    { "acousticMid", 2, false, { 0.1, 0.3, 2.0, 6.0, 5.9, 1.9, 0.6, 0.3, 0.1, 0, 0 } },
    { "electricMid", 2, true, { 0, 0.1, 0.4, 1.4, 4.7, 10.0, 5.7, 3.1, 1.2, 0.4, 0.1 } },
};

// Multiplies the sections' responses at z^-1 = e^(-j2πf/rate). The denominator adds a1 and a2, so
// feedback coefficients of the opposite sign must be negated before the call. With count 0 the
// product stays 1, which is 0 dB.
double cascadeDb(const NordPianoToneFilter::Section* s, int count, double hz)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / kToneRate);
    std::complex<double> h = 1.0;
    for (int i = 0; i < count; ++i)
        h *= (s[i].b0 + s[i].b1 * z1 + s[i].b2 * z1 * z1) / (1.0 + s[i].a1 * z1 + s[i].a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

class TonePreset : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P(TonePreset, MagnitudesMatchTheTable)
{
    const auto& c = GetParam();
    NordPianoToneFilter::Section s[NordPianoToneFilter::kMaxSections];
    // The table has one decimal, so its rounding alone can take 0.05 dB of the 0.15 dB allowed
    // below.
    const int n = NordPianoToneFilter::designSections(kToneRate, c.filterType, c.electric, false, 0, 0, s);
    ASSERT_GT(n, 0);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(cascadeDb(s, n, kToneFrequencies[i]), c.db[i], 0.15) << kToneFrequencies[i] << " Hz";
}

// scipy.signal.freqz of the same sections is the independent reference for
// the filter's own evaluation: the filter's impulse response, transformed,
// must give scipy's magnitudes.
TEST_P(TonePreset, ImpulseResponseMatchesScipyFreqz)
{
    // Static, so Python is started for this check once and not again for each of the three cases.
    static const bool haveScipy = std::system("/usr/bin/python3 -c 'import scipy.signal' >/dev/null 2>&1") == 0;
    if (!haveScipy)
        GTEST_SKIP() << "python3-scipy is not installed";
    const auto& c = GetParam();
    NordPianoToneFilter::Section s[NordPianoToneFilter::kMaxSections];
    const int n = NordPianoToneFilter::designSections(kToneRate, c.filterType, c.electric, false, 0, 0, s);

    tavreltest::TempDir dir;
    const std::string script = (dir / "freqz.py").getFullPathName().toStdString();
    {
        std::ofstream py(script);
        py << "import numpy as np, scipy.signal as sg\nsos = np.array([";
        // 17 significant digits carry a double through text unchanged; the default six would hand
        // scipy slightly different sections.
        py.precision(17);
        // A scipy section row is b0, b1, b2, a0, a1, a2, hence the constant 1 in fourth place.
        for (int i = 0; i < n; ++i)
            py << "[" << s[i].b0 << "," << s[i].b1 << "," << s[i].b2 << ",1," << s[i].a1 << "," << s[i].a2 << "],";
        py << "])\nf = np.array([";
        for (double f : kToneFrequencies)
            py << f << ",";
        py << "])\nw, h = sg.sosfreqz(sos, worN=f, fs=" << kToneRate << ")\n"
           << "print(' '.join('%.6f' % v for v in 20*np.log10(np.abs(h))))\n";
    }
    FILE* pipe = popen(("/usr/bin/python3 " + script).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[1024] = {};
    const size_t got = fread(buffer, 1, sizeof buffer - 1, pipe);
    ASSERT_EQ(pclose(pipe), 0);
    std::istringstream in(std::string(buffer, got));

    NordPianoToneFilter filter;
    filter.prepare(kToneRate);
    // No audio has run yet, so this switches at once and the impulse meets only the chosen preset;
    // during a blend the response would mix two settings.
    filter.select(c.filterType, c.electric, false, 0, 0);
    std::vector<float> l(1 << 16, 0.0f), r(1 << 16, 0.0f);
    l[0] = r[0] = 1.0f;
    filter.process(l.data(), r.data(), (int) l.size());
    for (double f : kToneFrequencies)
    {
        double reference = 0.0;
        ASSERT_TRUE(in >> reference);
        // Fourier sum at exactly f, not at the nearest FFT bin. It covers 65536 samples, about 1.5
        // s, so any ringing after that is left out.
        std::complex<double> h = 0.0;
        for (size_t i = 0; i < l.size(); ++i)
            h += (double) l[i] * std::polar(1.0, -2.0 * M_PI * f / kToneRate * (double) i);
        EXPECT_NEAR(20.0 * std::log10(std::abs(h)), reference, 0.01) << f << " Hz";
    }
}

// The generator's text becomes part of the test name, so each case name must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Presets, TonePreset, ::testing::ValuesIn(kToneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Magnitudes (dB) of every preset at the tone frequencies, and how close the
// sections must come: the three presets given section by section exactly,
// the fitted ones within the fit's tolerance.
struct PresetMagnitudes
{
    int preset;
    // In dB. The comparison adds 1e-9, which leaves preset 0, with tolerance 0, room for rounding.
    double tolerance;
    double db[11];
};

// Rows 16, 17 and 20 hold the same magnitudes as kToneCases: here they test the raw table, there
// the sections chosen by filter type.
const PresetMagnitudes kPresetMagnitudes[] = {
    { 0, 0.0, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { 1, 0.45, { -9.1, -3.9, -0.1, -1.5, -5.9, -9.9, -11.5, -12.0, -12.3, -12.4, -12.4 } },
    { 2, 0.25, { -14.0, -8.3, -2.3, -0.1, 0.3, -1.1, -2.5, -2.9, -3.1, -3.2, -3.2 } },
    { 3, 0.35, { -12.4, -7.1, -2.1, -0.6, -0.6, -1.9, -3.2, -3.5, -3.7, -3.8, -3.8 } },
    { 4, 0.35, { -15.2, -2.4, 3.5, 4.2, 6.6, 5.8, 3.6, 2.8, 2.3, 2.1, 2.0 } },
    { 5, 0.25, { -5.4, -5.8, -5.2, -1.5, 4.8, 4.7, 3.1, 2.5, 2.1, 2.0, 1.9 } },
    { 6, 0.25, { -13.4, -8.4, -4.2, -1.8, 3.7, 4.6, 2.9, 2.4, 2.1, 2.0, 1.9 } },
    { 7, 1.75, { -10.1, -6.4, -4.1, -2.6, 2.8, 4.2, 2.6, 2.2, 1.9, 1.8, 1.8 } },
    { 8, 0.55, { -27.0, -21.0, -13.0, -6.9, -0.5, 6.5, 9.4, 8.0, 6.1, 5.4, 5.1 } },
    { 9, 0.35, { -5.7, -5.9, -7.0, -15.8, -5.4, 4.9, 7.0, 6.1, 4.8, 4.1, 3.9 } },
    { 10, 0.85, { -15.2, -9.9, -5.2, -4.0, -4.8, 0.3, 6.8, 6.0, 4.6, 4.0, 3.8 } },
    { 11, 0.85, { -10.2, -5.3, -1.6, -0.7, -0.2, 4.1, 9.1, 8.2, 6.7, 6.2, 6.0 } },
    { 12, 0.35, { -14.8, -2.0, 9.1, 8.4, 7.7, 5.7, -2.6, 9.0, 7.7, 7.8, 7.9 } },
    { 13, 0.35, { -8.7, -9.0, -8.2, -2.9, 2.1, 3.4, 5.5, 6.6, 3.8, 3.1, 2.9 } },
    { 14, 0.25, { -18.2, -12.3, -4.9, -0.3, 3.3, 4.0, -6.2, 8.0, 4.7, 3.7, 3.4 } },
    { 15, 0.25, { -4.4, -4.3, -3.7, -1.8, 2.9, 3.1, -7.8, 6.7, 3.7, 2.3, 1.8 } },
    { 16, 0.15, { 6.0, 6.0, 6.0, 6.0, 5.7, 3.0, -4.4, -10.7, -20.1, -30.4, -41.8 } },
    { 17, 0.15, { 0.1, 0.3, 2.0, 6.0, 5.9, 1.9, 0.6, 0.3, 0.1, 0, 0 } },
    { 18, 0.25, { 0, 0, 0, 0.1, 0.2, 1.1, 5.3, 10.0, 9.9, 7.7, 6.7 } },
    { 19, 0.35, { 2.0, 2.0, 2.0, 2.0, 1.9, 0.5, -7.2, -17.7, -35.9, -56.3, -79.2 } },
    { 20, 0.15, { 0, 0.1, 0.4, 1.4, 4.7, 10.0, 5.7, 3.1, 1.2, 0.4, 0.1 } },
    { 21, 0.25, { 0, 0.1, 0.4, 1.6, 5.5, 12.7, 12.5, 14.0, 10.5, 4.3, 1.4 } },
    { 22, 1.05, { -4.4, -2.6, -2.1, -1.9, 2.6, 16.1, 17.5, 18.3, 19.0, 18.7, 17.5 } },
    { 23, 2.15, { 5.7, 8.4, -1.5, -3.8, -3.6, 10.5, 17.1, 19.3, 20.6, 20.8, 20.1 } },
    { 24, 1.95, { 5.1, 6.9, -6.4, -22.1, -2.3, 11.6, 17.5, 19.4, 20.6, 20.6, 19.4 } },
};

class PresetTable : public ::testing::TestWithParam<PresetMagnitudes>
{
};

TEST_P(PresetTable, SectionsMatchTheMagnitudes)
{
    const auto& c = GetParam();
    const auto& p = NordPianoTonePresets::kPresets[c.preset];
    // The table stores its feedback terms with the opposite sign, so they are negated for
    // cascadeDb. Preset 16 becomes a1 = -1.5948 and a2 = 0.6641; at 0 Hz that gives 0.13819 /
    // 0.06926 = 1.995, the 6.0 dB of its row.
    NordPianoToneFilter::Section s[10];
    for (int i = 0; i < p.count; ++i)
        s[i] = { p.sections[i].b0, p.sections[i].b1, p.sections[i].b2, -p.sections[i].c1, -p.sections[i].c2 };
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(cascadeDb(s, p.count, kToneFrequencies[i]), c.db[i], c.tolerance + 1e-9)
            << "preset " << c.preset << " at " << kToneFrequencies[i] << " Hz";
}

INSTANTIATE_TEST_SUITE_P(AllPresets, PresetTable, ::testing::ValuesIn(kPresetMagnitudes),
                         [](const auto& info) { return "preset" + std::to_string(info.param.preset); });

TEST(NordPianoToneFilter, GivenPresetsAreCopiedExactly)
{
    const auto& p16 = NordPianoTonePresets::kPresets[16].sections[0];
    EXPECT_EQ(NordPianoTonePresets::kPresets[16].count, 1);
    EXPECT_EQ(p16.b0, 0.03454864025115967);
    EXPECT_EQ(p16.b1, 0.06909728795289993);
    EXPECT_EQ(p16.c1, 1.5947976112365723);
    EXPECT_EQ(p16.b2, 0.03454864025115967);
    EXPECT_EQ(p16.c2, -0.6640589237213135);
    const auto& p17 = NordPianoTonePresets::kPresets[17].sections[0];
    EXPECT_EQ(p17.b0, 1.0614655017852783);
    EXPECT_EQ(p17.c2, -0.9103592038154602);
    const auto& p20 = NordPianoTonePresets::kPresets[20].sections[0];
    EXPECT_EQ(p20.b0, 1.222455620765686);
    EXPECT_EQ(p20.c2, -0.7942395806312561);
    // -c2 is a2, the product of a section's two poles, and for a complex pair the square of their
    // radius: preset 16 has 0.664, a radius of 0.815.
    for (int p = 0; p < 25; ++p)
    {
        const auto& preset = NordPianoTonePresets::kPresets[p];
        // The preset table test copies the sections into an array of ten, which a larger count
        // would overrun.
        EXPECT_LE(preset.count, 10);
        // Every section is stable: poles inside the unit circle.
        for (int i = 0; i < preset.count; ++i)
            EXPECT_LT(-preset.sections[i].c2, 1.0) << p;
    }
}

TEST(NordPianoToneFilter, EffectivePresets)
{
    // In these cases acoustic types count up from 15 and electric ones from 18: type 1 gives 16 or
    // 19, electric type 5 gives 23. With the third argument set, type 3 gives 8, unless a nonzero
    // last argument names the preset itself.
    EXPECT_EQ(NordPianoToneFilter::effectivePreset(1, false, false, 0), 16);
    EXPECT_EQ(NordPianoToneFilter::effectivePreset(1, true, false, 0), 19);
    EXPECT_EQ(NordPianoToneFilter::effectivePreset(5, true, false, 0), 23);
    EXPECT_EQ(NordPianoToneFilter::effectivePreset(0, false, false, 0), 0);
    EXPECT_EQ(NordPianoToneFilter::effectivePreset(3, false, true, 0), 8);
    EXPECT_EQ(NordPianoToneFilter::effectivePreset(3, false, true, 5), 5);
}

TEST(NordPianoToneFilter, ClavinetEqualiserComesFirst)
{
    NordPianoToneFilter::Section s[NordPianoToneFilter::kMaxSections];
    // Filter type 0 adds no section here, so the two returned are the equaliser's shelves, each
    // measured near its own end of the spectrum.
    const int n = NordPianoToneFilter::designSections(kToneRate, 0, false, true, 1, 0, s);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(cascadeDb(s, n, 10.0), 2.8, 0.1);      // low shelf +2.8 dB
    EXPECT_NEAR(cascadeDb(s, n, 20000.0), -1.8, 0.15); // high shelf -1.8 dB
}

TEST(NordPianoToneFilter, ChangeBlendsOverFiveMilliseconds)
{
    NordPianoToneFilter f;
    f.prepare(kToneRate);
    // 0.005 s × 43402.34 Hz = 217.01, taken as 217 samples.
    EXPECT_EQ(f.crossFadeSamples(), 217);
    f.select(1, false, false, 0, 0);
    EXPECT_FALSE(f.isCrossFading()); // before any audio: switched at once
    std::vector<float> l(1000, 0.25f), r(1000, 0.25f);
    f.process(l.data(), r.data(), 100);
    f.select(2, false, false, 0, 0);
    f.select(3, false, false, 0, 0); // remembered, served after the first blend
    // Two requests now wait behind the running blend, yet fading ends after 2 × 217 samples, so
    // they cost one further blend and not two.
    f.select(2, true, false, 0, 0);
    EXPECT_TRUE(f.isCrossFading());
    // One sample short of the first blend's end; the single sample after it checks the exact
    // boundary.
    f.process(l.data(), r.data(), 216);
    EXPECT_TRUE(f.isCrossFading());
    f.process(l.data(), r.data(), 1);
    EXPECT_TRUE(f.isCrossFading()); // the pending request starts the second blend
    f.process(l.data(), r.data(), 217);
    EXPECT_FALSE(f.isCrossFading());
    EXPECT_EQ(f.activeSectionCount(), 1);
}

} // namespace

namespace
{
TEST(NordPianoToneFilter, DynoPresetClipsSoftly)
{
    NordPianoToneFilter f;
    f.prepare(kToneRate);
    // Selected before any audio, so the preset and its clipping apply from the first sample.
    f.select(4, true, false, 0, 0);
    ASSERT_GT(f.activeSectionCount(), 0);
    // Opposite signs test both sides of the limit, and the right channel's -4 starts far beyond
    // 0.975.
    std::vector<float> l(256, 1.0f), r(256, -4.0f);
    f.process(l.data(), r.data(), 256);
    for (size_t i = 0; i < l.size(); ++i)
    {
        EXPECT_LE(std::abs(l[i]), 0.975f);
        EXPECT_LE(std::abs(r[i]), 0.975f);
    }
}
} // namespace
