// The pipe organ rendered offline: A4 pitch per temperament measured from the
// output, couplers, crescendo thresholds, swell law, tremulant and setter
// clamps, wind sag, retuning, mono fold-down, placement, queue rules,
// determinism per seed, silence and no heap allocation in process.
#include "organ/engine/PipeOrganEngine.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

PipeOrganConfig configFor(double sr = 48000, std::uint64_t block = 256, std::uint8_t quality = 1,
                          std::uint8_t temperament = 1)
{
    PipeOrganConfig c;
    c.sampleRate = sr;
    c.maximumBlock = block;
    c.quality = quality;
    c.temperament = temperament;
    return c;
}

std::unique_ptr<PipeOrganEngine> makePipe(const PipeOrganConfig& c = configFor())
{
    auto e = std::make_unique<PipeOrganEngine>();
    EXPECT_TRUE(e->prepare(c));
    return e;
}

using Stereo = tavreltest::Stereo;

// Renders in blocks of `block`; mono (right absent) when `mono`.
void render(PipeOrganEngine& e, std::size_t samples, std::size_t block, Stereo& out, bool mono = false)
{
    std::vector<float> l(block), r(block);
    for (std::size_t done = 0; done < samples; done += block)
    {
        const std::size_t n = std::min(block, samples - done);
        ASSERT_TRUE(e.process(l.data(), mono ? nullptr : r.data(), n));
        out.left.insert(out.left.end(), l.begin(), l.begin() + (long) n);
        if (!mono)
            out.right.insert(out.right.end(), r.begin(), r.begin() + (long) n);
    }
}

void silenceAllRanks(PipeOrganEngine& e)
{
    for (int d = 0; d < 3; ++d)
        for (int r = 0; r < 11; ++r)
            e.setRankLevel(d, r, 0.0f);
}

// Lets the 24 ms level glides (and the 55 ms crescendo) settle.
void settle(PipeOrganEngine& e, std::size_t samples = 48000)
{
    Stereo ignored;
    render(e, samples, e.getConfig().maximumBlock, ignored);
}

constexpr float crescendoThreshold[11] = { 0, 0.08f, 0.18f, 0.1f, 0.28f, 0.52f, 0.38f, 0.62f, 0.74f, 0.42f, 0.16f };
constexpr float crescendoLevel[11] = { 0.82f, 0.68f, 0.72f, 0.78f, 0.74f, 0.72f, 0.68f, 0.72f, 0.82f, 0.66f, 0.9f };
} // namespace

// Principal alone, key 69, at each temperament: the pitch read from the
// rendered output's zero crossings.
class PipePitch : public ::testing::TestWithParam<std::tuple<double, int>>
{};

TEST_P(PipePitch, PrincipalA4FollowsTheTemperament)
{
    const auto [rate, temperament] = GetParam();
    constexpr double cents[4] = { 0.0, 1.7, 4.0, -9.2 }; // pitch class A
    auto e = makePipe(configFor(rate, 256, 1, (std::uint8_t) temperament));
    silenceAllRanks(*e);
    e->setRankLevel(0, 0, 1.0f);
    settle(*e, 4800);
    ASSERT_TRUE(e->noteOn(0, 69, 100, 0));
    Stereo out;
    render(*e, (std::size_t)(rate * 3), 256, out, true);
    const double hz = tavreltest::zeroCrossingHz(out.left, rate, (std::size_t)(rate * 0.5));
    const double expected = 440.0 * std::pow(2.0, cents[temperament] / 1200.0);
    // Wind noise, wobble and the sag of one pipe move the pitch by a small
    // fraction of a cent on average.
    EXPECT_NEAR(1200.0 * std::log2(hz / expected), 0.0, 0.3) << hz;
    EXPECT_GT(tavreltest::rms(out.left, (std::size_t) rate), 0.01);
}

INSTANTIATE_TEST_SUITE_P(RatesAndTemperaments, PipePitch,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 96000.0),
                                            ::testing::Values(0, 1, 2, 3)));

TEST(PipeOrgan, TemperamentOneRaisesA4By1Point7CentsOverEqual)
{
    // Same seed: wind and wobble are the same in both renders, so the two
    // measured pitches differ by the temperament alone.
    double hz[2] {};
    for (int t = 0; t < 2; ++t)
    {
        auto e = makePipe(configFor(48000, 256, 1, (std::uint8_t) t));
        silenceAllRanks(*e);
        e->setRankLevel(0, 0, 1.0f);
        settle(*e, 4800);
        e->noteOn(0, 69, 100, 0);
        Stereo out;
        render(*e, 48000 * 3, 256, out, true);
        hz[t] = tavreltest::zeroCrossingHz(out.left, 48000, 24000);
    }
    EXPECT_NEAR(hz[0], 440.0, 440.0 * (std::pow(2.0, 0.3 / 1200.0) - 1.0));
    EXPECT_NEAR(1200.0 * std::log2(hz[1] / hz[0]), 1.7, 0.01);
}

TEST(PipeOrgan, DefaultRegistrationAndSettings)
{
    auto e = makePipe();
    const float want[3][11] = {
        { 0.8f, 0.3f, 0, 0, 0.48f, 0.16f, 0.14f, 0, 0, 0, 0 },
        { 0, 0.38f, 0.72f, 0, 0, 0, 0, 0.1f, 0, 0.44f, 0 },
        { 0.18f, 0, 0, 0.54f, 0, 0, 0, 0, 0, 0, 0.84f },
    };
    for (int d = 0; d < 3; ++d)
        for (int r = 0; r < 11; ++r)
        {
            EXPECT_EQ(e->getRankLevel(d, r), want[d][r]) << d << " " << r;
            EXPECT_EQ(e->getRankLevelCurrent(d, r), want[d][r]) << d << " " << r;
        }
    EXPECT_EQ(e->getSwell(0), 1.0f);
    EXPECT_EQ(e->getSwell(1), 0.86f);
    EXPECT_EQ(e->getSwell(2), 1.0f);
    EXPECT_EQ(e->getCrescendo(), 0.0f);
    EXPECT_EQ(e->getTemperament(), 1);
    for (int s = 0; s < 3; ++s)
        for (int d = 0; d < 3; ++d)
            EXPECT_FALSE(e->isCouplerOn(s, d));
    const PipeOrganConfig defaults;
    EXPECT_EQ(defaults.sampleRate, 48000.0);
    EXPECT_EQ(defaults.maximumBlock, 128u);
    EXPECT_EQ(defaults.seed, 0x504950454F524741ull); // "PIPEORGA"
    EXPECT_EQ(defaults.quality, 1);
    EXPECT_EQ(defaults.temperament, 1);
    EXPECT_EQ(defaults.tuningA, 440.0f);
    EXPECT_EQ(defaults.trim, 0.082f);
    EXPECT_EQ(defaults.stereoWidth, 0.72f);
    EXPECT_STREQ(PipeOrganEngine::getRankName(10), "Pedal");

    // The tremulant rates of prepare: 5.9, 5.5 and 4.8 Hz, seen in the value
    // after a known number of samples from phase 0.
    const float rates[3] = { 5.9f, 5.5f, 4.8f };
    settle(*e, 1000);
    for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(e->getTremulantValue(d), std::sin(2.0 * M_PI * rates[d] * 1000.0 / 48000.0), 2e-4) << d;
}

TEST(PipeOrgan, LevelsGlideWithTheirSmoothingTimes)
{
    // One sample after a step from 0: a rank level moves by c(24 ms), the
    // crescendo by c(55 ms), which the Principal turns into its smoothstep.
    auto e = makePipe();
    silenceAllRanks(*e);
    settle(*e);
    e->setRankLevel(1, 3, 1.0f);
    e->setCrescendo(1.0f);
    std::vector<float> l(1), r(1);
    ASSERT_TRUE(e->process(l.data(), r.data(), 1));
    const double c24 = 1.0 - std::exp(-1.0 / (24 * 48.0)), c55 = 1.0 - std::exp(-1.0 / (55 * 48.0));
    EXPECT_NEAR(e->getRankLevelCurrent(1, 3), c24, 1e-7);
    EXPECT_NEAR(e->getEffectiveRankLevel(0, 0), (3 - 2 * c55) * c55 * c55 * 0.82, 1e-10);
}

// Levels that have reached their targets still glide, as from a step, when a
// target or the crescendo moves again: each case holds one rank at a level
// (reached at once by a reset), sets another and, 10 ms on, reads the level the
// 24 ms one-pole gives from the first to the second (the pedal division's
// softer ranks at 0.72 of it); then the crescendo opens fully and, settled,
// every rank sounds at least at its crescendo level.
TEST(PipeOrgan, SettledLevelsGlideAgainWhenTheirTargetsMove)
{
    struct Case
    {
        int division, rank;
        float first, second;
    };
    const Case cases[] = {
        { 0, 0, 0.8f, 0.2f }, { 0, 4, 0.0f, 1.0f }, { 1, 9, 0.44f, 0.0f },
        { 2, 3, 0.54f, 0.9f }, { 2, 6, 0.0f, 0.6f }, { 2, 10, 1.0f, 0.84f },
    };
    const double remaining = std::exp(-480.0 / (24 * 48.0)); // of the step, after 10 ms
    for (const Case& c : cases)
    {
        auto e = makePipe();
        silenceAllRanks(*e);
        e->setRankLevel(c.division, c.rank, c.first);
        e->reset(); // every level at its target at once
        settle(*e, 480);
        const float softer = c.division == 2 && c.rank != 0 && c.rank != 3 && c.rank != 10 ? 0.72f : 1.0f;
        EXPECT_EQ(e->getRankLevelCurrent(c.division, c.rank), c.first) << c.division << " " << c.rank;
        EXPECT_EQ(e->getEffectiveRankLevel(c.division, c.rank), c.first * softer) << c.division << " " << c.rank;
        e->setRankLevel(c.division, c.rank, c.second);
        settle(*e, 480);
        const double want = c.second + (c.first - c.second) * remaining;
        EXPECT_NEAR(e->getRankLevelCurrent(c.division, c.rank), want, 1e-4) << c.division << " " << c.rank;
        EXPECT_NEAR(e->getEffectiveRankLevel(c.division, c.rank), want * softer, 1e-4)
            << c.division << " " << c.rank;
        // The other divisions' levels stay at 0.
        EXPECT_EQ(e->getEffectiveRankLevel((c.division + 1) % 3, c.rank), 0.0f);

        settle(*e, 96000); // the glide stops, a little short of its target where its step rounds away
        e->setCrescendo(1.0f);
        settle(*e, 96000);
        for (int r = 0; r < 11; ++r)
        {
            const float own = r == c.rank ? c.second : 0.0f;
            const float pedal = c.division == 2 && r != 0 && r != 3 && r != 10 ? 0.72f : 1.0f;
            EXPECT_NEAR(e->getEffectiveRankLevel(c.division, r), std::max(own, crescendoLevel[r]) * pedal, 1e-4)
                << c.division << " " << r;
        }
    }
}

TEST(PipeOrgan, DeterministicForASeed)
{
    auto play = [](std::uint64_t seed) {
        PipeOrganConfig c = configFor(48000, 128, 2);
        c.seed = seed;
        auto e = makePipe(c);
        e->setTremulant(1, true, 0.6f, 6.0f);
        e->setCoupler(0, 1, true);
        for (int k : { 48, 55, 60, 64, 67 })
            e->noteOn(0, k, 90, (std::uint32_t) k);
        e->noteOn(2, 36, 90, 3);
        Stereo out;
        render(*e, 24000, 128, out);
        e->noteOff(0, 60, 10);
        render(*e, 12000, 128, out);
        return out;
    };
    const Stereo a = play(7), b = play(7), c = play(8);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_NE(a.left, c.left);
    EXPECT_GT(tavreltest::rms(a.left), 0.01);
}

TEST(PipeOrgan, SilenceInGivesSilenceOut)
{
    auto e = makePipe();
    Stereo out;
    render(*e, 48000, 256, out);
    for (std::size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(out.left[i] == 0.0f && out.right[i] == 0.0f) << i;

    // After every key is released the pipes die away and the entries leave.
    e->noteOn(0, 60, 100, 0);
    e->noteOn(2, 36, 100, 0);
    render(*e, 24000, 256, out);
    e->allNotesOff(0, 0);
    e->allNotesOff(2, 0);
    Stereo tail;
    render(*e, 240000, 256, tail); // the Pedal rank's 260 ms release reaches 1e-6 in about 3.6 s
    EXPECT_EQ(e->getActivePipeCount(), 0u);
    EXPECT_EQ(e->getStatus().maxVoices, 0u);
    EXPECT_LT(tavreltest::rms(tail.left, tail.left.size() - 48000), 1e-6);
    // And the output returns to exact silence.
    for (std::size_t i = tail.left.size() - 4800; i < tail.left.size(); ++i)
        ASSERT_TRUE(tail.left[i] == 0.0f && tail.right[i] == 0.0f) << i;
}

TEST(PipeOrgan, CouplerSoundsTheDestinationDivision)
{
    auto e = makePipe();
    e->setCoupler(0, 1, true);
    ASSERT_TRUE(e->noteOn(0, 60, 100, 0));
    settle(*e, 480);
    EXPECT_EQ(e->triggerCountOf(0, 60), 1u);
    EXPECT_EQ(e->triggerCountOf(1, 60), 1u);
    EXPECT_EQ(e->triggerCountOf(2, 60), 0u);
    EXPECT_TRUE(e->isKeySounding(1, 60));
    EXPECT_FALSE(e->isKeySounding(2, 60));
    // Division 1's default ranks: Flute, Gedackt, Reed, Choir.
    EXPECT_EQ(e->activeRanksOf(1, 60), (1u << 1) | (1u << 2) | (1u << 7) | (1u << 9));
    EXPECT_EQ(e->activeRanksOf(0, 60), (1u << 0) | (1u << 1) | (1u << 4) | (1u << 5) | (1u << 6));
    EXPECT_EQ(e->getActivePipeCount(), 2u);
    EXPECT_EQ(e->getStatus().maxVoices, 9u);

    // Releasing the source key releases both divisions.
    e->noteOff(0, 60, 0);
    settle(*e, 240000);
    EXPECT_EQ(e->getActivePipeCount(), 0u);
    EXPECT_EQ(e->activeRanksOf(1, 60), 0u);
    EXPECT_EQ(e->triggerCountOf(1, 60), 1u); // the count stays

    // Turning a coupler on while a key is held starts the destination at once.
    e->setCoupler(0, 1, false);
    e->noteOn(0, 62, 100, 0);
    settle(*e, 256);
    EXPECT_EQ(e->activeRanksOf(2, 62), 0u);
    e->setCoupler(0, 2, true);
    std::vector<float> l(1), r(1);
    ASSERT_TRUE(e->process(l.data(), r.data(), 1));
    EXPECT_EQ(e->activeRanksOf(2, 62), (1u << 0) | (1u << 3) | (1u << 10));
    EXPECT_EQ(e->triggerCountOf(2, 62), 0u); // joined, not struck
    e->setCoupler(1, 1, true);               // a division never couples to itself
    EXPECT_FALSE(e->isCouplerOn(1, 1));
}

TEST(PipeOrgan, CrescendoBringsRanksInAtTheirThresholds)
{
    for (float crescendo : { 1.0f, 0.5f, 0.2f })
    {
        auto e = makePipe();
        silenceAllRanks(*e);
        e->setCrescendo(crescendo);
        settle(*e);
        for (int d = 0; d < 3; ++d)
            for (int r = 0; r < 11; ++r)
            {
                const float th = crescendoThreshold[r];
                const float b = std::clamp((crescendo - th) / std::max(1.0f - th, 0.001f), 0.0f, 1.0f);
                float want = (3 - 2 * b) * b * b * crescendoLevel[r];
                if (d == 2 && r != 0 && r != 3 && r != 10)
                    want *= 0.72f;
                EXPECT_NEAR(e->getEffectiveRankLevel(d, r), want, 1e-4) << crescendo << " " << d << " " << r;
            }
    }
    // At 0.5, Mixture, Reed and Trumpet (thresholds from 0.5 up) stay silent;
    // at 1.0, every rank sounds at its crescendo level.
    auto e = makePipe();
    silenceAllRanks(*e);
    e->setCrescendo(0.5f);
    settle(*e);
    for (int r : { 5, 7, 8 })
        EXPECT_LT(e->getEffectiveRankLevel(0, r), 1e-6f); // the registration glides out
    e->noteOn(0, 60, 100, 0);
    settle(*e, 4800);
    EXPECT_EQ(e->activeRanksOf(0, 60) & ((1u << 5) | (1u << 7) | (1u << 8)), 0u);
    EXPECT_EQ(e->activeRanksOf(0, 60), 0x7FFu & ~((1u << 5) | (1u << 7) | (1u << 8)));

    // Raising the crescendo while a key is held whose entry had left: the held
    // key sounds again.
    auto f = makePipe();
    silenceAllRanks(*f);
    settle(*f);
    f->noteOn(0, 60, 100, 0);
    settle(*f, 256);
    EXPECT_EQ(f->getActivePipeCount(), 0u);
    f->setCrescendo(1.0f);
    EXPECT_EQ(f->getActivePipeCount(), 1u);
    settle(*f, 4800);
    EXPECT_EQ(f->activeRanksOf(0, 60), 0x7FFu);
}

TEST(PipeOrgan, SwellClosedLeavesItsFloorLevel)
{
    struct Case
    {
        int division, key, rank;
        double floor;
    };
    for (const Case& c : { Case { 0, 60, 0, 0.16 }, Case { 1, 60, 2, 0.16 }, Case { 2, 36, 10, 0.62 } })
    {
        double level[2] {};
        for (int closed = 0; closed < 2; ++closed)
        {
            auto e = makePipe();
            silenceAllRanks(*e);
            e->setRankLevel(c.division, c.rank, 1.0f);
            e->setSwell(c.division, closed ? 0.0f : 1.0f);
            settle(*e, 9600);
            e->noteOn(c.division, c.key, 100, 0);
            Stereo out;
            render(*e, 48000, 256, out);
            level[closed] = tavreltest::rms(out.left, 9600) + tavreltest::rms(out.right, 9600);
        }
        EXPECT_NEAR(level[1] / level[0], c.floor, 0.002) << c.division;
    }
}

TEST(PipeOrgan, SettersClampAsDocumented)
{
    auto e = makePipe();
    struct LevelCase
    {
        float in, out;
    };
    for (const LevelCase& c :
         { LevelCase { 1.7f, 1.0f }, { -0.5f, 0.0f }, { qnan, 0.0f }, { infinity, 0.0f }, { 0.25f, 0.25f } })
    {
        e->setRankLevel(1, 4, c.in);
        EXPECT_EQ(e->getRankLevel(1, 4), c.out) << c.in;
        e->setSwell(2, c.in);
        EXPECT_EQ(e->getSwell(2), c.out) << c.in;
        e->setCrescendo(c.in);
        EXPECT_EQ(e->getCrescendo(), c.out) << c.in;
    }
    // Out-of-range indices are ignored.
    e->setRankLevel(3, 0, 1.0f);
    e->setRankLevel(0, 11, 1.0f);
    e->setSwell(3, 0.0f);
    EXPECT_EQ(e->getRankLevel(3, 0), 0.0f);
    EXPECT_EQ(e->getSwell(0), 1.0f);

    e->setTemperament(4);
    EXPECT_EQ(e->getTemperament(), 1);
    e->setTemperament(3);
    EXPECT_EQ(e->getTemperament(), 3);

    struct EnvelopeCase
    {
        float attack, release, attackOut, releaseOut;
    };
    for (const EnvelopeCase& c : { EnvelopeCase { 0.001f, 20000, 0.02f, 12000 },
                                   { 3000, 0.001f, 2000, 0.02f },
                                   { qnan, -5, 0, 0 },
                                   { 50, infinity, 50, 0 },
                                   { 0, 0, 0, 0 } })
    {
        e->setAttackRelease(c.attack, c.release);
        EXPECT_EQ(e->getAttackOverride(), c.attackOut);
        EXPECT_EQ(e->getReleaseOverride(), c.releaseOut);
    }
    // An override reaches the rank coefficients; 0 gives each rank its own time.
    e->setAttackRelease(0.001f, 0);
    EXPECT_NEAR(e->getTables().attackCoefficient(3), 1.0 - std::exp(-1.0 / (0.02 * 48.0)), 1e-6);
    EXPECT_NEAR(e->getTables().releaseCoefficient(3), 1.0 - std::exp(-1.0 / (220 * 48.0)), 1e-7);
}

TEST(PipeOrgan, TremulantRateIsClampedAndANaNRateKept)
{
    // Rate 20 stores 9: from phase 0 the value follows sin(2 pi 9 t).
    auto e = makePipe();
    e->setTremulant(0, true, 2.0f, 20.0f);
    e->setTremulant(1, true, qnan, 1.0f);
    e->setTremulant(2, false, 0.3f, 3.0f);
    e->setTremulant(2, true, 0.3f, qnan); // keeps 3 Hz, stores enabled and depth
    e->reset();
    settle(*e, 1000);
    EXPECT_NEAR(e->getTremulantValue(0), std::sin(2.0 * M_PI * 9.0 * 1000.0 / 48000.0), 2e-4);
    EXPECT_NEAR(e->getTremulantValue(1), std::sin(2.0 * M_PI * 2.0 * 1000.0 / 48000.0), 2e-4);
    EXPECT_NEAR(e->getTremulantValue(2), std::sin(2.0 * M_PI * 3.0 * 1000.0 / 48000.0), 2e-4);
    e->setTremulant(3, true, 1.0f, 5.0f); // ignored
    EXPECT_EQ(e->getTremulantValue(3), 0.0f);
}

TEST(PipeOrgan, InvalidConfigurationIsRefusedWhole)
{
    auto e = makePipe(configFor(44100, 64));
    const auto with = [](auto change) {
        PipeOrganConfig c = configFor();
        change(c);
        return c;
    };
    const PipeOrganConfig bad[] = {
        with([](PipeOrganConfig& c) { c.sampleRate = 31999; }),
        with([](PipeOrganConfig& c) { c.sampleRate = 384001; }),
        with([](PipeOrganConfig& c) { c.sampleRate = NAN; }),
        with([](PipeOrganConfig& c) { c.maximumBlock = 0; }),
        with([](PipeOrganConfig& c) { c.maximumBlock = 8193; }),
        with([](PipeOrganConfig& c) { c.quality = 3; }),
        with([](PipeOrganConfig& c) { c.temperament = 4; }),
        with([](PipeOrganConfig& c) { c.tuningA = 399.9f; }),
        with([](PipeOrganConfig& c) { c.tuningA = 480.1f; }),
        with([](PipeOrganConfig& c) { c.tuningA = qnan; }),
        with([](PipeOrganConfig& c) { c.trim = 0.26f; }),
        with([](PipeOrganConfig& c) { c.trim = -0.01f; }),
        with([](PipeOrganConfig& c) { c.stereoWidth = 1.01f; }),
        with([](PipeOrganConfig& c) { c.stereoWidth = infinity; }),
    };
    for (const PipeOrganConfig& c : bad)
    {
        EXPECT_FALSE(PipeOrganEngine::isConfigValid(c));
        EXPECT_FALSE(e->prepare(c));
        EXPECT_EQ(e->getConfig().sampleRate, 44100);
        EXPECT_EQ(e->getConfig().maximumBlock, 64u);
    }
    EXPECT_TRUE(PipeOrganEngine::isConfigValid(with([](PipeOrganConfig& c) {
        c.sampleRate = 384000;
        c.maximumBlock = 8192;
        c.trim = 0.25f;
    })));
}

TEST(PipeOrgan, QueueAndBlockRules)
{
    PipeOrganEngine cold;
    EXPECT_FALSE(cold.noteOn(0, 60, 100, 0)); // not prepared: counted
    std::vector<float> l(256), r(256);
    EXPECT_FALSE(cold.process(l.data(), r.data(), 1));

    auto e = makePipe(configFor(48000, 256));
    EXPECT_FALSE(e->noteOn(3, 60, 100, 0)); // invalid: not counted
    EXPECT_FALSE(e->noteOn(0, 128, 100, 0));
    EXPECT_FALSE(e->noteOn(0, 60, 0, 0));
    EXPECT_FALSE(e->noteOn(0, 60, 128, 0));
    EXPECT_FALSE(e->noteOff(0, -1, 0));
    EXPECT_FALSE(e->allNotesOff(3, 0));
    EXPECT_FALSE(e->queueEvent({ OrganEngineEvent::expression, 0, 0, 64, 0 }));
    EXPECT_FALSE(e->noteOn(0, 60, 100, 256)); // beyond the maximum block: counted
    EXPECT_TRUE(e->process(nullptr, nullptr, 0));
    EXPECT_EQ(e->getStatus().droppedEvents, 1u);
    EXPECT_FALSE(e->process(nullptr, nullptr, 1)); // samples need a left channel
    EXPECT_FALSE(e->process(l.data(), r.data(), 257));

    // An event past the end of the block: refused, queue emptied, never sounds.
    ASSERT_TRUE(e->noteOn(0, 60, 100, 128));
    EXPECT_FALSE(e->process(l.data(), r.data(), 128));
    ASSERT_TRUE(e->process(l.data(), r.data(), 256));
    EXPECT_EQ(e->getActivePipeCount(), 0u);
    EXPECT_EQ(e->triggerCountOf(0, 60), 0u);

    // A full queue counts the rest.
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(e->noteOff(0, i % 128, (std::uint32_t)(i % 256)));
    EXPECT_FALSE(e->noteOff(0, 1, 0));
    ASSERT_TRUE(e->process(l.data(), r.data(), 256));
    EXPECT_EQ(e->getStatus().droppedEvents, 2u);

    // Events at one offset run in the order queued: on then off leaves the
    // key up; off then on leaves it held.
    ASSERT_TRUE(e->noteOn(0, 64, 100, 5));
    ASSERT_TRUE(e->noteOff(0, 64, 5));
    ASSERT_TRUE(e->noteOff(0, 65, 5));
    ASSERT_TRUE(e->noteOn(0, 65, 100, 5));
    ASSERT_TRUE(e->noteOn(0, 66, 100, 9));
    ASSERT_TRUE(e->noteOff(0, 66, 2)); // earlier offset runs first
    ASSERT_TRUE(e->process(l.data(), r.data(), 16));
    EXPECT_FALSE(e->isKeySounding(0, 64));
    EXPECT_TRUE(e->isKeySounding(0, 65));
    EXPECT_TRUE(e->isKeySounding(0, 66));
    EXPECT_EQ(e->triggerCountOf(0, 64), 1u);
    EXPECT_EQ(e->getStatus().totalSamples, 256u + 256u + 16u);
}

TEST(PipeOrgan, RankOffReleasesAndOnAgainResounds)
{
    auto e = makePipe();
    e->noteOn(0, 60, 100, 0);
    settle(*e, 4800);
    EXPECT_NE(e->activeRanksOf(0, 60) & 1u, 0u);
    e->setRankLevel(0, 0, 0.0f);
    settle(*e, 144000);
    EXPECT_EQ(e->activeRanksOf(0, 60) & 1u, 0u);
    EXPECT_EQ(e->getActivePipeCount(), 1u); // the other ranks keep the entry
    e->setRankLevel(0, 0, 0.5f);
    settle(*e, 256);
    EXPECT_NE(e->activeRanksOf(0, 60) & 1u, 0u);
}

TEST(PipeOrgan, ManyPipesSagTheWindNoFurtherThanItsFloor)
{
    auto e = makePipe(configFor(48000, 256, 1));
    for (int d = 0; d < 3; ++d)
        for (int r = 0; r < 11; ++r)
            e->setRankLevel(d, r, 1.0f);
    for (int d = 0; d < 3; ++d)
        for (int k = 50; k < 60; ++k)
            e->noteOn(d, k, 100, 0);
    float lowest = 1.0f;
    std::vector<float> l(256), r(256);
    for (int b = 0; b < 375; ++b)
    {
        ASSERT_TRUE(e->process(l.data(), r.data(), 256));
        for (float p : e->getStatus().windPressure)
            lowest = std::min(lowest, p);
    }
    // Demand saturates at 0.07; the noise moves the target by at most 0.006
    // and the floor is 0.925: at most about 2.5 cents flat.
    EXPECT_GE(lowest, 0.925f);
    for (float p : e->getStatus().windPressure)
        EXPECT_NEAR(p, 0.93f, 0.0065f);
    EXPECT_EQ(e->getStatus().maxVoices, 330u);

    // One pipe barely moves it.
    auto one = makePipe();
    one->noteOn(1, 60, 100, 0);
    settle(*one, 48000);
    EXPECT_GT(one->getStatus().windPressure[1], 0.99f);
}

TEST(PipeOrgan, TemperamentChangeRetunesSoundingPipesWithin16Samples)
{
    // Two engines, same seed: one starts at temperament 0, the other switches
    // to it while the key is held. Within 16 samples their increments agree.
    auto a = makePipe(configFor(48000, 256, 1, 0)), b = makePipe(configFor(48000, 256, 1, 1));
    a->noteOn(0, 70, 100, 3);
    b->noteOn(0, 70, 100, 3);
    settle(*a, 4800 + 7);
    settle(*b, 4800 + 7);
    EXPECT_NE(a->voiceOf(0, 70, 0).increment, b->voiceOf(0, 70, 0).increment);
    b->setTemperament(0);
    settle(*a, 16);
    settle(*b, 16);
    for (int r : { 0, 1, 4, 5, 6 })
    {
        EXPECT_EQ(a->voiceOf(0, 70, r).increment, b->voiceOf(0, 70, r).increment) << r;
        EXPECT_EQ(a->voiceOf(0, 70, r).celesteIncrement, b->voiceOf(0, 70, r).celesteIncrement) << r;
    }
}

TEST(PipeOrgan, MonoIsTheSoftClippedScaledSumOfBothSides)
{
    auto stereo = makePipe(), mono = makePipe();
    for (auto* e : { stereo.get(), mono.get() })
    {
        e->noteOn(0, 48, 100, 0);
        e->noteOn(0, 84, 100, 0);
        e->noteOn(2, 36, 100, 7);
    }
    Stereo s, m;
    render(*stereo, 9600, 256, s);
    render(*mono, 9600, 256, m, true);
    ASSERT_EQ(m.left.size(), s.left.size());
    for (std::size_t i = 0; i < s.left.size(); ++i)
    {
        const float y = (s.left[i] + s.right[i]) * 0.70710677f;
        ASSERT_FLOAT_EQ(m.left[i], 0.97f * y / std::sqrt(1.0f + y * y)) << i;
    }
}

TEST(PipeOrgan, PlacementPutsLowKeysLeftAndHighKeysRight)
{
    const double spreads[3] = { 0.52, 0.82, 1.0 }; // Eco, Standard, Ultra
    for (int quality = 0; quality < 3; ++quality)
    {
        PipeOrganConfig c = configFor(48000, 256, (std::uint8_t) quality);
        c.seed = 1234;
        c.stereoWidth = 0.5f;
        auto e = makePipe(c);
        const double spread = spreads[quality];
        for (int d = 0; d < 3; ++d)
            for (int r : { 0, 6, 10 })
                for (int k : { 0, 36, 64, 127 })
                {
                    const std::uint64_t x = (std::uint64_t)(k + 1) ^ ((std::uint64_t)(r + 1) << 28)
                                            ^ ((std::uint64_t)(d + 1) << 44) ^ 1234u;
                    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
                    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                    z ^= z >> 31;
                    const double u = (double) (z >> 11) * 0x1.0p-53;
                    const double o[3] = { -0.08, 0.08, 0.0 };
                    const double position =
                        std::clamp(((2 * u - 1) * 0.075 + (2.0 * k / 127 - 1) * 0.62 + o[d]) * 0.5 * spread, -1.0, 1.0);
                    const double angle = (position + 1) * M_PI / 4;
                    EXPECT_NEAR(e->panLeftOf(d, r, k), std::cos(angle), 1e-6);
                    EXPECT_NEAR(e->panRightOf(d, r, k), std::sin(angle), 1e-6);
                }
        EXPECT_GT(e->panLeftOf(0, 0, 24), e->panRightOf(0, 0, 24));
        EXPECT_LT(e->panLeftOf(0, 0, 100), e->panRightOf(0, 0, 100));
    }

    // Heard in the output too.
    auto low = makePipe(), high = makePipe();
    low->noteOn(0, 30, 100, 0);
    high->noteOn(0, 100, 100, 0);
    Stereo a, b;
    render(*low, 24000, 256, a);
    render(*high, 24000, 256, b);
    EXPECT_GT(tavreltest::rms(a.left, 4800), 1.3 * tavreltest::rms(a.right, 4800));
    EXPECT_GT(tavreltest::rms(b.right, 4800), 1.3 * tavreltest::rms(b.left, 4800));
}

TEST(PipeOrgan, ProcessDoesNotAllocate)
{
    auto e = makePipe(configFor(48000, 128, 2));
    std::vector<float> l(128), r(128);
    tavreltest::AllocationProbe probe;
    e->setCoupler(0, 1, true);
    e->setTremulant(0, true, 0.5f, 6.0f);
    for (int k = 0; k < 24; ++k)
        e->noteOn(k % 3, 36 + k, 100, (std::uint32_t) k);
    for (int b = 0; b < 400; ++b)
    {
        if (b == 100)
        {
            e->setCrescendo(0.8f);
            e->setTemperament(2);
            e->setAttackRelease(30, 40); // short releases: every pipe is done well within the run
        }
        if (b == 200)
            for (int d = 0; d < 3; ++d)
                e->allNotesOff(d, 0);
        ASSERT_TRUE(e->process(l.data(), b % 2 ? r.data() : nullptr, 128));
    }
    for (int b = 0; b < 300; ++b)
    {
        ASSERT_TRUE(e->process(l.data(), r.data(), 128));
    }
    EXPECT_EQ(probe.count(), 0);
    EXPECT_EQ(e->getActivePipeCount(), 0u);
}
