// The organ's random source and DSP building blocks against values worked out
// independently: SplitMix64's published first outputs, the formulas evaluated
// by hand, and the delay line's documented read positions.
#include "organ/engine/FractionalDelayLine.h"
#include "organ/engine/KeySet.h"
#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/OrganRandom.h"
#include "organ/engine/ParameterSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace tavreldaw::organ;

TEST(OrganRandom, Mix64GivesSplitMix64SequenceForSeedZero)
{
    // SplitMix64 seeded with 0 adds the golden gamma before each output.
    const std::uint64_t expected[] = { 0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full,
                                       0xF88BB8A8724C81ECull };
    for (std::uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(OrganRandom::mix64(i * OrganRandom::golden), expected[i]) << i;
}

TEST(OrganRandom, NoiseSourcesGiveTheirFirstOutputs)
{
    // xorshift64* (12, 25, 27) from state 1, worked out separately.
    std::uint64_t s = 1;
    EXPECT_FLOAT_EQ(OrganRandom::nextNoise24(s), -0.43832993507385254f);
    EXPECT_EQ(s, 0x2000001ull);
    EXPECT_FLOAT_EQ(OrganRandom::nextNoise24(s), 0.34227442741394043f);
    EXPECT_EQ(s, 0x4004000802801ull);
    std::uint64_t t = 1;
    EXPECT_DOUBLE_EQ(OrganRandom::nextNoise53(t), -0.43832989989928106);
    EXPECT_DOUBLE_EQ(OrganRandom::nextNoise53(t), 0.34227450605335275);
    EXPECT_DOUBLE_EQ(OrganRandom::nextNoise53(t), 0.45169229056673355);

    // 32-bit xorshift (13, 17, 5) from the SCAN tag.
    std::uint32_t u = OrganRandom::tag32("SCAN");
    EXPECT_EQ(u, 0x5343414Eu);
    EXPECT_FLOAT_EQ(OrganRandom::nextNoise32(u), (float) -0.3263850682415068);
    EXPECT_EQ(u, 0x5639039Bu);
    EXPECT_FLOAT_EQ(OrganRandom::nextNoise32(u), (float) 0.4922274937853217);
}

TEST(OrganRandom, Noise24StaysBelowOneAndStateNeverZero)
{
    std::uint64_t s = OrganRandom::nonZero(0);
    EXPECT_EQ(s, 1u);
    for (int i = 0; i < 200000; ++i)
    {
        const float v = OrganRandom::nextNoise24(s);
        ASSERT_LT(v, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_NE(s, 0u);
    }
}

TEST(OrganRandom, TagsAndUnitRanges)
{
    EXPECT_EQ(OrganRandom::tag("CLICKSEE"), 0x434C49434B534545ull);
    EXPECT_EQ(kDefaultOrganSeed, 0x54415652454C4F52ull); // "TAVRELOR"
    EXPECT_EQ(OrganRandom::unit53(0), 0.0);
    EXPECT_EQ(OrganRandom::unit53(~0ull), 1.0 - 0x1.0p-53);
    EXPECT_EQ(OrganRandom::signed53(0), -1.0);
    EXPECT_EQ(OrganRandom::unit53(1ull << 63), 0.5);
}

TEST(OrganCoefficients, FormulasAndGuards)
{
    const double pi2 = 6.283185307179586;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* what;
        float got;
        double expected;
    } rows[] = {
        { "onePole 1 kHz", coeff::onePoleCoefficient(48000, 1000), 1 - std::exp(-pi2 * 1000 / 48000) },
        { "onePole NaN rate", coeff::onePoleCoefficient(nan, 1000), 1 - std::exp(-pi2 * 1000 / 48000) },
        { "onePole low rate", coeff::onePoleCoefficient(100, 1000), 1 - std::exp(-pi2 * 1000 / 8000) },
        { "onePole above Nyquist", coeff::onePoleCoefficient(48000, 1e9), 1 - std::exp(-pi2 * 0.45) },
        { "onePole NaN hz", coeff::onePoleCoefficient(48000, nan), 1 - std::exp(-pi2 * 1000 / 48000) },
        { "onePole NaN hz, rate raised to 8000", coeff::onePoleCoefficient(1000, nan), 1 - std::exp(-pi2 * 1000 / 8000) },
        { "onePole 0 hz", coeff::onePoleCoefficient(48000, 0), 1 - std::exp(-pi2 / 48000) },
        { "time 20 ms", coeff::timeCoefficient(48000, 20), 1 - std::exp(-1.0 / 960) },
        { "time NaN ms", coeff::timeCoefficient(48000, nan), 1 - std::exp(-1.0 / 960) },
        { "time huge", coeff::timeCoefficient(48000, 1e9), 1 - std::exp(-1.0 / 480000) },
        { "time tiny", coeff::timeCoefficient(48000, 0), 1 - std::exp(-1.0 / 0.48) },
        { "smoothing below a sample", coeff::smoothingCoefficient(48000, 0.001), 1 - std::exp(-1.0) },
        { "decay 100 ms", coeff::decayMultiplier(48000, 100), std::pow(0.001, 1.0 / 4800) },
        { "dB -6", coeff::dbToGain(-6), 0.5011872336272722 },
        { "dB inf", coeff::dbToGain(inf), 1.0 },
        { "clamp01 NaN", coeff::clamp01(nan), 0.0 },
        { "clamp01 2", coeff::clamp01(2), 1.0 },
        { "finiteOr", coeff::finiteOr(nan, 3.5f), 3.5 },
        { "wrapUnit -0.25", (float) coeff::wrapUnit(-0.25), 0.75 },
    };
    for (const auto& r : rows)
        EXPECT_NEAR(r.got, r.expected, 1e-6 * std::max(1.0, std::abs(r.expected))) << r.what;
    // decayMultiplier falls by exactly 60 dB over its time.
    EXPECT_NEAR(std::pow((double) coeff::decayMultiplier(48000, 230), 0.23 * 48000), 0.001, 1e-5);
}

TEST(ParameterSmoother, ConfigureSnapAndStep)
{
    ParameterSmoother s;
    s.configure(48000, 10, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s.current, 0.0f);
    EXPECT_FLOAT_EQ(s.coefficient, coeff::timeCoefficient(48000, 10));
    s.setTarget(1.0f);
    EXPECT_EQ(s.current, 0.0f); // a target alone moves nothing
    EXPECT_FLOAT_EQ(s.step(), s.coefficient);
    // After one time constant (480 samples) about 63 % of the way.
    for (int i = 1; i < 480; ++i)
        s.step();
    EXPECT_NEAR(s.current, 1.0 - std::exp(-1.0), 1e-3);
    s.snap(0.25f);
    EXPECT_EQ(s.current, 0.25f);
    EXPECT_EQ(s.target, 0.25f);
}

TEST(FractionalDelayLine, ReadsDocumentedPositionsAndInterpolates)
{
    FractionalDelayLine d;
    d.clear();
    for (int i = 1; i <= 100; ++i)
        d.write((float) i); // newest is 100
    EXPECT_EQ(d.read(1), 99.0f); // one before the newest
    EXPECT_EQ(d.read(0.5), d.read(1));
    EXPECT_EQ(d.read(std::numeric_limits<double>::quiet_NaN()), 99.0f);
    EXPECT_EQ(d.read(5), 95.0f);
    // Catmull-Rom reproduces a straight line exactly.
    EXPECT_FLOAT_EQ(d.read(5.25), 94.75f);
    d.write(std::numeric_limits<float>::infinity());
    EXPECT_EQ(d.read(1), 100.0f);
    EXPECT_EQ(d.buffer[100], 0.0f);

    FractionalDelayLine full;
    full.clear();
    for (int i = 0; i < 9000; ++i)
        full.write((float) i);
    EXPECT_EQ(full.read(9000), full.read(8188));
    EXPECT_EQ(full.read(8188), (float) (8999 - 8188));
    // A quadratic is not reproduced exactly: check the cubic coefficients on
    // one set of neighbours by hand. Samples (older to newer) 0, 1, 4, 9.
    FractionalDelayLine q;
    q.clear();
    for (float v : { 0.0f, 1.0f, 4.0f, 9.0f, 16.0f })
        q.write(v);
    // d = 2.5: y0 = 4 (delay 2), ym1 = 9, y1 = 1, y2 = 0, f = 0.5.
    const float c1 = 0.5f * (1 - 9), c2 = 9 - 2.5f * 4 + 2 * 1 - 0.5f * 0, c3 = 1.5f * (4 - 1) + 0.5f * (0 - 9);
    EXPECT_FLOAT_EQ(q.read(2.5), ((c3 * 0.5f + c2) * 0.5f + c1) * 0.5f + 4);
}

// A run of reads taken after a stretch of writes gives, bit for bit, what
// read() gave after each write, at every kind of delay and wherever the write
// index stands against the wrap of the buffer.
TEST(FractionalDelayLine, ReadRunAfterTheWritesMatchesAReadAfterEachWrite)
{
    const double delays[] = { -3.0, 0.0, 0.5, 1.0, 1.25, 1.999, 2.0, 3.5, 7.75, 112.8, 113.0, 500.3125, 4000.77,
                              8000.0 - 130.5, std::numeric_limits<double>::quiet_NaN() };
    // Write index before the run: at the start, just before and across the
    // wrap, and in the middle.
    const std::uint64_t starts[] = { 0, 1, 2, 3, 5, 100, 8060, 8064, 8185, 8186, 8187, 8188, 8189, 8190, 8191 };
    const int counts[] = { 1, 3, 4, 5, 8, 31, 64, 128 };
    std::uint64_t noise = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        noise = noise * 6364136223846793005ull + 1442695040888963407ull;
        return (float) ((double) (noise >> 40) / (double) (1ull << 24) - 0.5);
    };
    int checked = 0;
    for (std::uint64_t s : starts)
        for (int count : counts)
            for (double d : delays)
            {
                FractionalDelayLine line;
                line.clear();
                // A full buffer of history, then the write index brought to s.
                for (std::uint64_t k = 0; k < FractionalDelayLine::size + s; ++k)
                    line.write(next());
                ASSERT_EQ(line.writeIndex, s);
                const std::uint64_t from = line.writeIndex;
                std::vector<float> expected((std::size_t) count), run((std::size_t) count, -99.0f);
                for (int j = 0; j < count; ++j)
                {
                    line.write(next());
                    expected[(std::size_t) j] = line.read(d);
                }
                line.readRun(from, d, run.data(), count);
                for (int j = 0; j < count; ++j)
                {
                    ASSERT_EQ(std::memcmp(&run[(std::size_t) j], &expected[(std::size_t) j], sizeof(float)), 0)
                            << "start " << s << " count " << count << " delay " << d << " sample " << j << ": "
                            << run[(std::size_t) j] << " vs " << expected[(std::size_t) j];
                    ++checked;
                }
                // One read at a past write index is the read made then.
                EXPECT_EQ(line.readAt(line.writeIndex, d), line.read(d));
            }
    EXPECT_EQ(checked, 15 * 15 * (1 + 3 + 4 + 5 + 8 + 31 + 64 + 128));
}

#if defined(__SSE2__)
// Four reads at once, of two lines at two write positions, against readAt()
// of each, bit for bit, at every kind of float delay (below one, not finite,
// beyond the longest, whole and fractional) and at places on both sides of
// the wrap of the buffer; a whole delay within range reads the sample that
// many places before the position, as documented.
TEST(FractionalDelayLine, FourReadsAtOnceAreReadAtOneByOne)
{
    FractionalDelayLine a, b;
    a.clear();
    b.clear();
    std::uint64_t noise = 0x243F6A8885A308D3ull;
    auto next = [&] {
        noise = noise * 6364136223846793005ull + 1442695040888963407ull;
        return (float) ((double) (noise >> 40) / (double) (1ull << 24) - 0.5);
    };
    for (std::uint64_t k = 0; k < FractionalDelayLine::size; ++k)
    {
        a.write(next());
        b.write(next());
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float delays[] = { -3.0f, 0.0f, 0.5f, 1.0f, 1.25f, 1.999f, 2.0f, 3.5f, 112.8f, 113.0f, 500.3125f, 4000.77f,
                             8187.9f, 8188.0f, 8188.5f, 9000.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf };
    const std::uint64_t places[] = { 0, 1, 2, 3, 4, 100, 4096, 8188, 8189, 8190, 8191, 8192 + 5, 3 * 8192 + 8190 };
    const FractionalDelayLine* const lines[4] = { &a, &b, &a, &b };
    int checked = 0, whole = 0;
    const int numDelays = (int) (sizeof delays / sizeof delays[0]), numPlaces = (int) (sizeof places / sizeof places[0]);
    for (int i = 0; i < numDelays; ++i)
        for (int k = 0; k < numPlaces; ++k)
        {
            // Each lane its own delay and place, from the table in turn.
            float d[4];
            std::uint64_t at[4];
            for (int j = 0; j < 4; ++j)
            {
                d[j] = delays[(i + 5 * j) % numDelays];
                at[j] = places[(k + 3 * j) % numPlaces];
            }
            alignas(16) float four[4];
            _mm_store_ps(four, FractionalDelayLine::readFourAt(lines, at, _mm_setr_ps(d[0], d[1], d[2], d[3])));
            for (int j = 0; j < 4; ++j)
            {
                const float one = lines[j]->readAt(at[j], (double) d[j]);
                ASSERT_EQ(std::memcmp(&four[j], &one, sizeof one), 0)
                        << "delay " << d[j] << " at " << at[j] << ": " << four[j] << " vs " << one;
                if (d[j] >= 1.0f && d[j] <= 8188.0f && d[j] == std::floor(d[j]))
                {
                    EXPECT_EQ(four[j], lines[j]->buffer[(at[j] - 1 - (std::uint64_t) d[j]) & FractionalDelayLine::mask]);
                    ++whole;
                }
                ++checked;
            }
        }
    EXPECT_EQ(checked, 4 * 19 * 13);
    EXPECT_GT(whole, 100);
}
#endif

TEST(KeySet, AddRemoveAndOrder)
{
    KeySet k;
    EXPECT_TRUE(k.add(60));
    k.removeAt(0);
    EXPECT_EQ(k.count, 0u);
    EXPECT_EQ(k.index[60], -1);
    EXPECT_FALSE(k.contains(60));

    for (int key : { 10, 20, 30, 40 })
        k.add(key);
    k.add(20); // no duplicate
    EXPECT_EQ(k.count, 4u);
    k.remove(10); // the last entry moves into its place
    EXPECT_EQ(k.list[0], 40);
    EXPECT_EQ(k.index[40], 0);
    EXPECT_EQ(k.count, 3u);
    EXPECT_FALSE(k.add(128));
    EXPECT_FALSE(k.contains(-1));

    KeySet all;
    for (int key = 0; key < 128; ++key)
        EXPECT_TRUE(all.add(key));
    EXPECT_EQ(all.count, 128u);
}
