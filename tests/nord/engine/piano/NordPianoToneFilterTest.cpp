#include "nord/engine/piano/NordPianoToneFilter.h"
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
constexpr double kToneRate = 43402.34375;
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
    static const bool haveScipy = std::system("python3 -c 'import scipy.signal' >/dev/null 2>&1") == 0;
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
        py.precision(17);
        for (int i = 0; i < n; ++i)
            py << "[" << s[i].b0 << "," << s[i].b1 << "," << s[i].b2 << ",1," << s[i].a1 << "," << s[i].a2 << "],";
        py << "])\nf = np.array([";
        for (double f : kToneFrequencies)
            py << f << ",";
        py << "])\nw, h = sg.sosfreqz(sos, worN=f, fs=" << kToneRate << ")\n"
           << "print(' '.join('%.6f' % v for v in 20*np.log10(np.abs(h))))\n";
    }
    FILE* pipe = popen(("python3 " + script).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[1024] = {};
    const size_t got = fread(buffer, 1, sizeof buffer - 1, pipe);
    ASSERT_EQ(pclose(pipe), 0);
    std::istringstream in(std::string(buffer, got));

    NordPianoToneFilter filter;
    filter.prepare(kToneRate);
    filter.select(c.filterType, c.electric, false, 0, 0);
    std::vector<float> l(1 << 16, 0.0f), r(1 << 16, 0.0f);
    l[0] = r[0] = 1.0f;
    filter.process(l.data(), r.data(), (int) l.size());
    for (double f : kToneFrequencies)
    {
        double reference = 0.0;
        ASSERT_TRUE(in >> reference);
        std::complex<double> h = 0.0;
        for (size_t i = 0; i < l.size(); ++i)
            h += (double) l[i] * std::polar(1.0, -2.0 * M_PI * f / kToneRate * (double) i);
        EXPECT_NEAR(20.0 * std::log10(std::abs(h)), reference, 0.01) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, TonePreset, ::testing::ValuesIn(kToneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NordPianoToneFilter, EffectivePresets)
{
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
    const int n = NordPianoToneFilter::designSections(kToneRate, 0, false, true, 1, 0, s);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(cascadeDb(s, n, 10.0), 2.8, 0.1);      // low shelf +2.8 dB
    EXPECT_NEAR(cascadeDb(s, n, 20000.0), -1.8, 0.15); // high shelf -1.8 dB
}

TEST(NordPianoToneFilter, ChangeBlendsOverFiveMilliseconds)
{
    NordPianoToneFilter f;
    f.prepare(kToneRate);
    EXPECT_EQ(f.crossFadeSamples(), 217);
    f.select(1, false, false, 0, 0);
    EXPECT_FALSE(f.isCrossFading()); // before any audio: switched at once
    std::vector<float> l(1000, 0.25f), r(1000, 0.25f);
    f.process(l.data(), r.data(), 100);
    f.select(2, false, false, 0, 0);
    f.select(3, false, false, 0, 0); // remembered, served after the first blend
    f.select(2, true, false, 0, 0);
    EXPECT_TRUE(f.isCrossFading());
    f.process(l.data(), r.data(), 216);
    EXPECT_TRUE(f.isCrossFading());
    f.process(l.data(), r.data(), 1);
    EXPECT_TRUE(f.isCrossFading()); // the pending request starts the second blend
    f.process(l.data(), r.data(), 217);
    EXPECT_FALSE(f.isCrossFading());
    EXPECT_EQ(f.activeSectionCount(), 1);
}

} // namespace
