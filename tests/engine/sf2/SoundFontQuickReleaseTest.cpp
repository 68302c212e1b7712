// A voice silenced at once enters a release of no release time, whose length
// and factor are the same for every voice at one rate: the synthesizer makes
// them once and hands them to startReleaseOf. Checked here against
// startRelease itself, with the length and factor worked out by hand, for
// volume and modulation envelopes caught in every segment at several rates,
// over the rest of the release.
#include "engine/sf2/SoundFontEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace tavrelsf2;

namespace quickrelease
{
uint32_t bitsOf(float x)
{
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

::testing::AssertionResult same(const SoundFontEnvelope& a, const SoundFontEnvelope& b)
{
    if (a.segment != b.segment || a.flags != b.flags || bitsOf(a.level) != bitsOf(b.level)
        || bitsOf(a.slope) != bitsOf(b.slope) || a.samplesLeft != b.samplesLeft || a.expSamples != b.expSamples
        || bitsOf(a.expSlope) != bitsOf(b.expSlope))
        return ::testing::AssertionFailure()
               << "segment " << int(a.segment) << "/" << int(b.segment) << " flags " << int(a.flags) << "/"
               << int(b.flags) << " level " << a.level << "/" << b.level << " slope " << a.slope << "/" << b.slope
               << " left " << a.samplesLeft << "/" << b.samplesLeft << " exp " << a.expSamples << "/" << b.expSamples
               << " " << a.expSlope << "/" << b.expSlope;
    return ::testing::AssertionSuccess();
}

struct Case
{
    const char* name;
    SoundFontEnvelopeParams params; // delay attack hold decay sustain release keyToHold keyToDecay
    bool isVolume;
};

const Case cases[] = {
    { "volume, full shape", { 0.01f, 0.05f, 0.02f, 0.8f, 0.3f, 0.4f, 0, 0 }, true },
    { "volume, long decay to nothing", { 0, 0.002f, 0, 3.0f, 0, 1.2f, 0, 0 }, true },
    { "volume, release as long as the quick one", { 0, 0.01f, 0, 0.3f, 0.5f, 0.01f, 0, 0 }, true },
    { "volume, sustain only", { 0, 0, 0, 0, 1.0f, 0, 0, 0 }, true },
    { "modulation, full shape", { 0.01f, 0.05f, 0.02f, 0.3f, 0.4f, 0.2f, 0, 0 }, false },
    { "modulation, no attack", { 0, 0, 0.05f, 0.5f, 0.2f, 0.3f, 0, 0 }, false },
    { "modulation, sustain only", { 0, 0, 0, 0, 0.7f, 0, 0, 0 }, false },
};
const float rates[] = { 8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f };
// Samples the envelope runs before it is silenced, to catch it in each segment
// (and, after a release, in a release of its own).
const int runs[] = { 0, 5, 200, 700, 1500, 4000, 30000, 120000 };
} // namespace quickrelease

TEST(SoundFontQuickRelease, StartsAsStartReleaseWithNoReleaseTime)
{
    int compared = 0;
    for (const auto& c : quickrelease::cases)
        for (const float rate : quickrelease::rates)
        {
            // By hand: a release time of nothing lasts the least release,
            // 0.01 s, and falls 80 dB (by e^-9.226) over its whole samples.
            const auto samples = static_cast<int32_t>(double(0.01f) * rate);
            ASSERT_GT(samples, 0);
            const float factor = std::exp(-9.226f / static_cast<float>(samples));
            for (const int run : quickrelease::runs)
                for (const bool releasedFirst : { false, true })
                {
                    SoundFontEnvelope e;
                    e.setup(c.params, 60, 100, c.isVolume, rate);
                    for (int left = run; left > 0; left -= 64)
                        e.advance(left < 64 ? left : 64, rate);
                    if (releasedFirst)
                    {
                        e.startRelease(rate);
                        e.advance(37, rate);
                    }
                    SoundFontEnvelope a = e, b = e;
                    a.params.release = 0;
                    b.params.release = 0;
                    a.startRelease(rate);
                    b.startReleaseOf(samples, factor);
                    SCOPED_TRACE(::testing::Message() << c.name << " at " << rate << " after " << run
                                                      << (releasedFirst ? " released" : ""));
                    ASSERT_TRUE(quickrelease::same(a, b));
                    for (int step = 0; step < 40; ++step)
                    {
                        a.advance(16, rate);
                        b.advance(16, rate);
                        ASSERT_TRUE(quickrelease::same(a, b)) << " step " << step;
                    }
                    ++compared;
                }
        }
    EXPECT_EQ(compared, 7 * 6 * 8 * 2);
}
