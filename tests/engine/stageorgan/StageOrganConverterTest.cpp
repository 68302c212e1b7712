// The engine-rate converter's kernel and the pitch factor tables.
#include "engine/stageorgan/StageOrganConverter.h"
#include "engine/stageorgan/StageOrganPitch.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tavrel::stageorgan;

TEST(StageOrganKernel, CutoffAndRatioFollowTheHostRate)
{
    struct Case
    {
        double host, rate, cutoff;
    };
    const Case cases[] = { { 48000.0, 48000.0, 0.94 },
                           { 96000.0, 96000.0, 0.94 },
                           { 22050.0, 22050.0, 0.94 * 22050.0 / 43402.34375 },
                           { 0.0, 48000.0, 0.94 },
                           { 500.0, 48000.0, 0.94 } };
    for (const auto& c : cases)
    {
        StageOrganKernel k;
        k.prepare(c.host);
        SCOPED_TRACE(c.host);
        EXPECT_DOUBLE_EQ(k.hostRate(), c.rate);
        EXPECT_DOUBLE_EQ(k.cutoff(), c.cutoff);
        EXPECT_DOUBLE_EQ(k.ratio(), 43402.34375 / c.rate);
    }
}

// The table against the Kaiser window written with the standard library's
// own Bessel function (independent of the power series the kernel uses).
TEST(StageOrganKernel, TableIsTheKaiserWindowedSincAt48k)
{
    StageOrganKernel k;
    k.prepare(48000.0);
    const double cut = 0.94;
    const double i0of8 = std::cyl_bessel_i(0.0, 8.0);
    EXPECT_NEAR(i0of8, 427.56411572180474, 1e-9);
    for (int i : { 0, 1, 128, 256, 300, 777, 1024, 1500, 2047, 2048 })
    {
        const double t = i / 256.0;
        const double sinc = i == 0 ? 1.0 : std::sin(tavreltest::kPi * cut * t) / (tavreltest::kPi * cut * t);
        const double win = std::cyl_bessel_i(0.0, 8.0 * std::sqrt(std::max(0.0, 1.0 - t * t / 64.0))) / i0of8;
        EXPECT_NEAR(k.entry(i), cut * sinc * win, 1e-6) << i;
    }
    EXPECT_FLOAT_EQ(k.entry(0), 0.94f);
    EXPECT_EQ(k.weight(8.0), 0.0f); // index 2048 and beyond contribute nothing
    EXPECT_NEAR(k.weight(0.5 / 256.0), 0.5 * (k.entry(0) + k.entry(1)), 1e-7);
}

// A sine made at the engine rate comes out at the host rate with its pitch and
// (within the passband) its level.
TEST(StageOrganConverter, ConvertsASineToTheHostRate)
{
    for (double host : { 44100.0, 48000.0, 96000.0 })
    {
        StageOrganConverter<1> conv;
        conv.prepare(host);
        double phase = 0.0;
        const double f = 1000.0;
        std::vector<float> out;
        for (int i = 0; i < (int) host; ++i)
        {
            float v[1];
            conv.next(
                [&](float(&s)[1][2]) {
                    for (int j = 0; j < 2; ++j)
                    {
                        s[0][j] = (float) std::sin(phase);
                        phase += 2.0 * tavreltest::kPi * f / kEngineRate;
                    }
                },
                v);
            out.push_back(v[0]);
        }
        SCOPED_TRACE(host);
        EXPECT_NEAR(tavreltest::strongestHz(out, host, 4096, 16384, 500.0, 2000.0), f, 0.2);
        EXPECT_NEAR(tavreltest::rms(out, 4096), std::sqrt(0.5), 0.01);
    }
}

TEST(StageOrganPitch, TablesCoverTwoSemitonesAroundTheirCentres)
{
    EXPECT_EQ(pitchIndex(8191), 511);
    EXPECT_EQ(pitchIndex(-8192), 0);
    EXPECT_EQ(pitchIndex(0), 256);
    EXPECT_EQ(pitchIndex(99999), 512);
    EXPECT_EQ(pitchIndex(-33), 254); // arithmetic shift rounds down
    for (auto centre : { kPitchCentreWheel, kPitchCentreDivider })
    {
        const auto& t = pitchTable(centre);
        EXPECT_EQ(t[256], centre);
        EXPECT_NEAR((double) t[512] / centre, std::pow(2.0, 2.0 / 12.0), 1e-6);
        EXPECT_NEAR((double) t[0] / centre, std::pow(2.0, -2.0 / 12.0), 1e-6);
        EXPECT_EQ(pitchFactor(centre, 8192), t[512]);
    }
    EXPECT_EQ(pitchTable(kPitchCentreDivider)[256], 1073741824);
    EXPECT_EQ(pitchTable(kPitchCentreWheel)[256], 1067461120);
}
