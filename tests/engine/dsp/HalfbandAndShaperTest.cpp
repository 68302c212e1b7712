#include "engine/dsp/VoiceFilter.h"
#include "support/SignalMeasures.h"

#include "engine/dsp/DriveSetting.h"
#include "engine/dsp/detail/FilterTables.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

using namespace filtertables;

namespace
{
double db(double v) { return 20.0 * std::log10(std::max(v, 1e-30)); }

// Host-rate gain of a sine of `omega` (radians per oversampled sample) through
// the downsampler alone, fed at twice the host rate.
double downsamplerGain(double omega)
{
    VoiceFilter f;
    const int n = 16384, settle = 4096;
    double sumIn = 0.0, sumOut = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float first = static_cast<float>(std::sin(omega * (2 * i)));
        const float second = static_cast<float>(std::sin(omega * (2 * i + 1)));
        const float y = f.downsample2x(0, first, second);
        if (i >= settle)
        {
            sumIn += 0.5;
            sumOut += static_cast<double>(y) * y;
        }
    }
    return std::sqrt(sumOut / sumIn);
}
} // namespace

// Magnitude of the upsampler, from the FFT of its impulse response at the
// doubled rate (the interleaved pairs), halved so that the pass band reads 0 dB.
//
// Reference values: one-time independent computation with SciPy 1.10 (Debian
// python3-scipy), scipy.signal.freqz of
//   H(z) = 1/2 * (A0(z^2) A2(z^2) + z^-1 A1(z^2) A3(z^2)),  Ai(z) = (ci + z^-1) / (1 + ci z^-1)
// with c0..c3 = 0.0790129, 0.26709184, 0.52591634, 0.82909054, at the listed
// fractions of the oversampled Nyquist frequency. SciPy also gave: largest
// pass-band deviation up to 0.46 = 0.0493 dB; highest stop-band level from 0.58
// up = -50.347 dB.
TEST(Halfband, UpsamplerMagnitudeMatchesIndependentReference)
{
    struct Point { double fraction, dB; };
    const Point reference[] = {
        { 0.0, 0.0 }, { 0.1, -1.84e-05 }, { 0.25, -2.68e-05 }, { 0.4, -3.28e-05 }, { 0.46, -0.049555 },
        { 0.5, -3.010300 }, { 0.54, -19.451760 }, { 0.58, -50.346951 }, { 0.6, -51.214830 },
        { 0.7, -54.784971 }, { 0.8, -51.446729 }, { 0.9, -53.720823 },
    };
    constexpr int order = 13, size = 1 << order; // 8192 samples at the doubled rate
    VoiceFilter f;
    std::vector<float> data(2 * size, 0.0f);
    for (int n = 0; n < size / 2; ++n)
        f.upsample2x(0, n == 0 ? 1.0f : 0.0f, data[static_cast<size_t>(2 * n)], data[static_cast<size_t>(2 * n + 1)]);
    juce::dsp::FFT fft(order);
    fft.performFrequencyOnlyForwardTransform(data.data());
    auto magnitudeAt = [&](double fraction) { return db(data[static_cast<size_t>(std::lround(fraction * size / 2))] / 2.0); };

    for (const auto& p : reference)
    {
        // Transition-band points are steep: the float coefficients move them slightly.
        const double tol = p.dB > -1.0 ? 0.002 : (p.dB > -25.0 ? 0.05 : 0.5);
        EXPECT_NEAR(magnitudeAt(p.fraction), p.dB, tol) << p.fraction;
    }
    double passWorst = 0.0, stopWorst = -300.0;
    for (int bin = 0; bin <= size / 2; ++bin)
    {
        const double fr = 2.0 * bin / size;
        const double m = db(data[static_cast<size_t>(bin)] / 2.0);
        if (fr <= 0.46)
            passWorst = std::max(passWorst, std::abs(m));
        if (fr >= 0.58)
            stopWorst = std::max(stopWorst, m);
    }
    EXPECT_LE(passWorst, 0.05);
    EXPECT_LE(stopWorst, -50.0);
    EXPECT_NEAR(stopWorst, -50.347, 0.05);
}

TEST(Halfband, DownsamplerRejectsTheUpperBand)
{
    // Same reference values as above: the downsampler has the upsampler's magnitude.
    struct Point { double fraction, dB; };
    for (const Point p : { Point{ 0.1, 0.0 }, Point{ 0.4, 0.0 }, Point{ 0.6, -51.214830 }, Point{ 0.7, -54.784971 },
                           Point{ 0.8, -51.446729 }, Point{ 0.9, -53.720823 } })
        EXPECT_NEAR(db(downsamplerGain(p.fraction * tavreltest::kPi)), p.dB, p.dB < -1.0 ? 1.5 : 0.01) << p.fraction;
}

TEST(Halfband, PairPassesDcAtUnity)
{
    VoiceFilter f;
    float y = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        float a = 0.0f, b = 0.0f;
        f.upsample2x(0, 1.0f, a, b);
        y = f.downsample2x(0, a, b);
    }
    EXPECT_NEAR(y, 1.0f, 1e-6f);
}

// With an identity step between them, up then down equals the input through
// the four sections c0, c2, c1, c3 in series: an allpass.
TEST(Halfband, PairAloneIsTheFourSectionsInSeries)
{
    for (double freq : { 100.0, 3000.0, 15000.0, 21000.0 })
    {
        VoiceFilter f;
        HalfbandAllpassSection s0, s2, s1, s3;
        double sumIn = 0.0, sumOut = 0.0, maxDiff = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const float x = static_cast<float>(0.5 * std::sin(2.0 * tavreltest::kPi * freq * i / 48000.0));
            float a = 0.0f, b = 0.0f;
            f.upsample2x(0, x, a, b);
            const float y = f.downsample2x(0, a, b);
            const float ref = s3.process(s1.process(s2.process(s0.process(x, halfband::c0), halfband::c2), halfband::c1), halfband::c3);
            maxDiff = std::max(maxDiff, static_cast<double>(std::abs(y - ref)));
            if (i > 4800)
            {
                sumIn += static_cast<double>(x) * x;
                sumOut += static_cast<double>(y) * y;
            }
        }
        EXPECT_LT(maxDiff, 2e-6) << freq;
        EXPECT_NEAR(db(std::sqrt(sumOut / sumIn)), 0.0, 0.01) << freq;
    }
}

TEST(Shaper, DriveLookupEdges)
{
    EXPECT_EQ(VoiceFilter::shaperLookup(driveShaperTable, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(VoiceFilter::shaperLookup(driveShaperTable, -600.0f, 1.0f), -0.9999999f);
    EXPECT_NEAR(VoiceFilter::shaperLookup(driveShaperTable, 600.0f, 1.0f), 0.3125f, 1e-4f);
    EXPECT_NEAR(VoiceFilter::shaperLookup(driveShaperTable, 1.0f, 600.0f), 0.3125f, 1e-4f);
    // A value that is not a number stays inside the table.
    EXPECT_TRUE(std::isfinite(VoiceFilter::shaperLookup(driveShaperTable, std::nanf(""), 256.0f)));
    EXPECT_TRUE(std::isfinite(VoiceFilter::shaperLookup(ladderOutputShaperTable, INFINITY, 256.0f)));
}

TEST(Shaper, TablesPassThroughTheirAnchorRows)
{
    const float driveRows[][2] = { { 0, -0.9999999f }, { 256, -0.7710382f }, { 512, 0.0f }, { 704, 0.2868788f }, { 1024, 0.3125014f } };
    for (const auto& r : driveRows)
        EXPECT_EQ(driveShaperTable[static_cast<int>(r[0])], r[1]);
    const float ladderRows[][2] = { { 0, -0.9985245f }, { 512, 0.00001056f }, { 832, 0.9360081f }, { 1024, 0.9451128f } };
    for (const auto& r : ladderRows)
        EXPECT_EQ(ladderOutputShaperTable[static_cast<int>(r[0])], r[1]);
    // Positive drive side stays in its shallow band from u = 0.375 up.
    for (int i = 704; i <= 1024; ++i)
    {
        EXPECT_GE(driveShaperTable[i], 0.2868788f - 1e-6f) << i;
        EXPECT_LE(driveShaperTable[i], 0.3189365f + 0.003f) << i;
    }
    // Centre slopes per unit of u: 1.568 (drive) and 2.737 (ladder output).
    EXPECT_NEAR((driveShaperTable[513] - driveShaperTable[511]) * 256.0f, 1.568f, 0.03f);
    EXPECT_NEAR((ladderOutputShaperTable[513] - ladderOutputShaperTable[511]) * 256.0f, 2.737f, 0.03f);
}

TEST(Shaper, FeedbackClipperIsOddAndFlatBeyondItsKnee)
{
    for (int n = 0; n <= 512; ++n)
        EXPECT_EQ(ladderFeedbackClipTable[512 + n], -ladderFeedbackClipTable[512 - n]) << n;
    for (float x : { 81.0f, 100.0f, 511.0f, 511.99997f, 700.0f })
        EXPECT_NEAR(VoiceFilter::feedbackClipLookup(x, 1.0f), 0.6316406f, 1e-7f) << x;
    EXPECT_EQ(VoiceFilter::feedbackClipLookup(512.0f, 1.0f), 0.6316406f);
    EXPECT_EQ(VoiceFilter::feedbackClipLookup(-900.0f, 1.0f), -0.6316406f);
    EXPECT_NEAR((ladderFeedbackClipTable[513] - ladderFeedbackClipTable[511]) * 256.0f, 5.989f, 0.01f);
}

// Small-signal gain of each drive row: centre slope x drive gain x output factor.
TEST(Shaper, DriveRowsSmallSignalGain)
{
    const float normal[] = { 1.0f, 1.33f, 1.69f, 1.88f };
    const float ladder[] = { 1.13f, 1.15f, 1.37f, 1.75f };
    const float driveSlope = (driveShaperTable[513] - driveShaperTable[511]) * 256.0f;
    const float ladderSlope = (ladderOutputShaperTable[513] - ladderOutputShaperTable[511]) * 256.0f;
    for (size_t r = 0; r < 4; ++r)
    {
        const auto& n = normalDriveSet[r];
        const float gn = (n.shaperOn ? driveSlope : 1.0f) * n.driveGain * n.outputFactor;
        EXPECT_NEAR(gn, normal[r], 0.02f) << r;
        EXPECT_NEAR(ladderSlope * ladderDriveSet[r].driveGain * ladderDriveSet[r].outputFactor, ladder[r], 0.02f) << r;
    }
}
