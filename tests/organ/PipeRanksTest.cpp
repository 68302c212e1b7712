// The pipe ranks, their tables and the pipe voice: the voicing tables as
// given, pipe pitch per temperament, harmonic counts, wavetables built from the
// harmonic recipes (checked against std::sin, not our sine table), envelope
// coefficients, table reads, voice seeding, celeste and chiff rules.
#include "organ/engine/PipeRankTables.h"
#include "organ/engine/PipeVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

using namespace tavreldaw::organ;

namespace
{
// Reference SplitMix64 (first output of a generator whose state is x).
std::uint64_t splitMix64(std::uint64_t x)
{
    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct VoicingRow
{
    const char* name;
    int offset;
    float attack, release, spectrum, brightness, chiffDecay, chiffLevel, wobble, gain, detune, threshold, level;
};
constexpr VoicingRow voicing[11] = {
    { "Principal", 0, 8, 95, 58, 0.2f, 13, 0.07f, 1.25f, 0.86f, 0, 0, 0.82f },
    { "Flute", 0, 24, 155, 105, 0.08f, 18, 0.045f, 0.75f, 0.78f, 0, 0.08f, 0.68f },
    { "Gedackt", 0, 17, 145, 88, 0.12f, 16, 0.05f, 0.85f, 0.82f, 0, 0.18f, 0.72f },
    { "Bourdon", -12, 32, 220, 120, 0.1f, 20, 0.038f, 0.68f, 0.76f, 0, 0.1f, 0.78f },
    { "Octave", 12, 6, 82, 48, 0.24f, 10, 0.082f, 1.45f, 0.66f, 0, 0.28f, 0.74f },
    { "Mixture", 0, 4.5f, 72, 42, 0.35f, 8, 0.095f, 1.8f, 0.52f, 0, 0.52f, 0.72f },
    { "Strings", 0, 30, 180, 135, 0.18f, 20, 0.035f, 1.05f, 0.62f, 3.4f, 0.38f, 0.68f },
    { "Reed", 0, 11, 105, 72, 0.28f, 14, 0.06f, 1.35f, 0.68f, 0, 0.62f, 0.72f },
    { "Trumpet", 0, 8, 92, 54, 0.34f, 11, 0.075f, 1.55f, 0.72f, 0, 0.74f, 0.82f },
    { "Choir", 0, 20, 150, 96, 0.11f, 17, 0.042f, 0.8f, 0.66f, 0, 0.42f, 0.66f },
    { "Pedal", -12, 38, 260, 145, 0.08f, 22, 0.028f, 0.55f, 0.84f, 0, 0.16f, 0.9f },
};

constexpr double harmonics[11][12] = {
    { 1, 0.46, 0.3, 0.2, 0.14, 0.1, 0.072, 0.052, 0.037, 0.027, 0.019, 0.013 },
    { 1, 0.17, 0.055, 0.022, 0.009, 0.004, 0.002, 0.001, 0, 0, 0, 0 },
    { 1, 0, 0.31, 0, 0.135, 0, 0.06, 0, 0.027, 0, 0.012, 0 },
    { 1, 0, 0.39, 0, 0.18, 0, 0.082, 0, 0.036, 0, 0.016, 0 },
    { 1, 0.44, 0.28, 0.18, 0.12, 0.08, 0.055, 0.038, 0.026, 0.018, 0.012, 0.008 },
    { 0, 0.78, 0.64, 0.49, 0.35, 0.24, 0.16, 0.11, 0.075, 0.05, 0.034, 0.022 },
    { 1, 0.57, 0.43, 0.32, 0.24, 0.18, 0.135, 0.102, 0.077, 0.058, 0.043, 0.032 },
    { 1, 0.83, 0.68, 0.55, 0.45, 0.37, 0.3, 0.245, 0.198, 0.158, 0.125, 0.098 },
    { 0.82, 0.78, 1, 0.91, 0.74, 0.57, 0.43, 0.32, 0.235, 0.17, 0.121, 0.085 },
    { 1, 0.27, 0.125, 0.062, 0.032, 0.017, 0.009, 0.005, 0.003, 0.002, 0.001, 0 },
    { 1, 0.32, 0.13, 0.055, 0.024, 0.011, 0.005, 0.002, 0.001, 0, 0, 0 },
};

constexpr double temperaments[4][12] = {
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 1.8, -2.2, 1.1, -1.4, 2.0, -0.6, 1.3, -2.0, 1.7, -1.1, 0.5 },
    { 0, -4.2, 3.1, -5.8, 2.2, -2.7, -6.4, 2.8, -3.5, 4.0, -5.0, 1.2 },
    { 0, 2.4, -7.8, -1.8, -9.6, -5.2, -1.4, 1.6, -7.0, -9.2, -5.8, -10.6 },
};

std::unique_ptr<PipeRankTables> makeTables(int quality, double sr = 48000, int temperament = 1)
{
    auto t = std::make_unique<PipeRankTables>();
    t->build(sr, quality, temperament, 440.0, 0, 0);
    return t;
}
} // namespace

TEST(PipeRanks, VoicingTableAsGiven)
{
    for (int r = 0; r < 11; ++r)
    {
        const VoicingRow& v = voicing[r];
        const PipeRank& p = pipe::rank(r);
        SCOPED_TRACE(v.name);
        EXPECT_STREQ(pipe::rankName(r), v.name);
        EXPECT_EQ(p.offset, v.offset);
        const float got[] = { p.attackMs,     p.releaseMs,          p.attackSpectrumMs, p.brightness,
                              p.chiffDecayMs, p.chiffLevel,         p.wobbleCents,      p.gain,
                              p.detuneCents,  p.crescendoThreshold, p.crescendoLevel };
        const float want[] = { v.attack, v.release, v.spectrum, v.brightness, v.chiffDecay, v.chiffLevel,
                               v.wobble, v.gain,    v.detune,   v.threshold,  v.level };
        for (std::size_t i = 0; i < std::size(want); ++i)
            EXPECT_EQ(got[i], want[i]) << "column " << i;
        for (int h = 0; h < 12; ++h)
            EXPECT_EQ(p.harmonics[(std::size_t) h], (float) harmonics[r][h]) << "harmonic " << h + 1;
    }
    EXPECT_STREQ(pipe::rankName(11), "");
    EXPECT_STREQ(pipe::rankName(-1), "");
}

TEST(PipeRanks, PitchOfEveryPitchClassUnderEachTemperament)
{
    for (int t = 0; t < 4; ++t)
        for (int key = 60; key < 72; ++key)
        {
            const double want = 440.0 * std::pow(2.0, ((key - 69) + temperaments[t][key - 60] / 100.0) / 12.0);
            EXPECT_NEAR(pipe::pipeFrequency(0, key, t, 440.0), want, want * 1e-12) << t << " " << key;
        }
    // A4 of the Principal: 440 Hz in equal temperament, +1.7 cents in temperament 1.
    EXPECT_DOUBLE_EQ(pipe::pipeFrequency(0, 69, 0, 440.0), 440.0);
    EXPECT_NEAR(1200.0 * std::log2(pipe::pipeFrequency(0, 69, 1, 440.0) / 440.0), 1.7, 1e-12);
    // Bourdon at key 0: n = -12, pitch class C.
    for (int t = 0; t < 4; ++t)
        EXPECT_NEAR(pipe::pipeFrequency(3, 0, t, 415.0), 415.0 * std::pow(2.0, -81.0 / 12.0), 1e-9);
    // A negative n keeps its pitch class: Pedal at key 1 is n = -11, C sharp.
    EXPECT_NEAR(pipe::pipeFrequency(10, 1, 1, 440.0), 440.0 * std::pow(2.0, (-80.0 + 0.018) / 12.0), 1e-9);
    // Octave sounds an octave above the key.
    EXPECT_NEAR(pipe::pipeFrequency(4, 57, 0, 440.0), 440.0, 1e-9);
}

TEST(PipeRanks, HarmonicCountFitsBelowTheBandLimit)
{
    struct Case
    {
        double frequency, rate;
        int limit, count;
    };
    const Case cases[] = {
        { 3000, 48000, 8, 7 },   { 3000, 48000, 12, 7 },  { 3000, 48000, 4, 4 }, { 100, 48000, 12, 12 },
        { 22080, 48000, 12, 1 }, { 22081, 48000, 12, 0 }, { 0, 48000, 8, 8 },    { 1000, 32000, 12, 12 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pipe::harmonicCount(c.frequency, c.rate, c.limit), c.count) << c.frequency << " " << c.limit;
    EXPECT_EQ(pipe::harmonicLimit(0), 4);
    EXPECT_EQ(pipe::harmonicLimit(1), 8);
    EXPECT_EQ(pipe::harmonicLimit(2), 12);

    // The Octave at key 127 (n = 139, about 26.6 kHz) is above 0.46 x 48000: silent.
    auto t = makeTables(2);
    EXPECT_EQ(t->harmonics(4, 127), 0);
    EXPECT_EQ(t->harmonics(0, 69), 12);
}

TEST(PipeRanks, WavetablesFollowTheHarmonicRecipes)
{
    for (int quality = 0; quality < 3; ++quality)
    {
        auto t = makeTables(quality);
        const int H = pipe::harmonicLimit(quality);
        for (int r = 0; r < 11; ++r)
        {
            double sum = 0;
            for (int j = 0; j < H; ++j)
                sum += std::fabs(harmonics[r][j]);
            const double norm = 1.0 / sum;
            ASSERT_NEAR(t->normaliser(r), norm, 1e-6);
            for (int b = 1; b <= H; ++b)
                for (int n = 0; n < 1024; n += 37)
                {
                    double steady = 0, attack = 0;
                    for (int j = 0; j < b; ++j)
                    {
                        const double s = std::sin(2.0 * M_PI * (j + 1) * n / 1024.0);
                        steady += harmonics[r][j] * s;
                        attack += harmonics[r][j] * (1.0 + voicing[r].brightness * j / std::max(H - 1, 1)) * s;
                    }
                    ASSERT_NEAR(t->steady(r, b)[n], norm * steady, 2e-6) << quality << " " << r << " " << b << " " << n;
                    ASSERT_NEAR(t->attack(r, b)[n], norm * attack, 2e-6) << quality << " " << r << " " << b << " " << n;
                }
        }
    }
}

// The lanes read each attack table at a fixed distance past the steady table
// of the same rank and harmonic count: what lies there must be the attack
// recipe (worked out here from the harmonics and brightness), for every rank,
// count and quality, and the same table the accessor gives, also for the
// ranks and counts the accessors clamp.
TEST(PipeRanks, AttackTablesLieAtOneDistancePastTheSteadyOnes)
{
    const std::ptrdiff_t distance = PipeRankTables::attackDistance();
    ASSERT_GT(distance, 0);
    for (int quality = 0; quality < 3; ++quality)
    {
        auto t = makeTables(quality);
        const int H = pipe::harmonicLimit(quality);
        for (int r = -1; r <= 11; ++r)
            for (int b = -1; b <= H + 1; ++b)
                ASSERT_EQ(t->steady(r, b) + distance, t->attack(r, b)) << quality << " " << r << " " << b;
        for (int r = 0; r < 11; ++r)
        {
            double sum = 0;
            for (int j = 0; j < H; ++j)
                sum += std::fabs(harmonics[r][j]);
            for (int b = 1; b <= H; ++b)
                for (int n = 5; n < 1024; n += 101)
                {
                    double attack = 0;
                    for (int j = 0; j < b; ++j)
                        attack += harmonics[r][j] * (1.0 + voicing[r].brightness * j / std::max(H - 1, 1))
                                  * std::sin(2.0 * M_PI * (j + 1) * n / 1024.0);
                    ASSERT_NEAR(t->steady(r, b)[distance + n], attack / sum, 2e-6)
                        << quality << " " << r << " " << b << " " << n;
                }
        }
    }
}

// Past its last point every table holds its first again, so that a linear
// read of four lanes takes each point and the next in one load wherever the
// phase lies: every table (the accessors' clamped ranks and counts too) of
// every quality, and four-lane reads at and near the table's edge, against
// the scalar read of the same table, bit for bit.
TEST(PipeRanks, EveryTableRepeatsItsFirstPointPastItsLast)
{
    constexpr int size = PipeRankTables::tableSize;
    static_assert(PipeRankTables::tableRow > size, "room for the repeated point");
    for (int quality = 0; quality < 3; ++quality)
    {
        auto t = makeTables(quality);
        const int H = pipe::harmonicLimit(quality);
        for (int r = -1; r <= 11; ++r)
            for (int b = -1; b <= H + 1; ++b)
            {
                ASSERT_EQ(t->steady(r, b)[size], t->steady(r, b)[0]) << quality << " " << r << " " << b;
                ASSERT_EQ(t->attack(r, b)[size], t->attack(r, b)[0]) << quality << " " << r << " " << b;
            }
    }
    auto t = makeTables(1);
    const int H = pipe::harmonicLimit(1);
    // Phases in the last point's span (read with the first), at its start,
    // and elsewhere, one per lane, each lane from another rank and count.
    const float phases[][4] = {
        { 1023.25f / 1024.0f, 1023.75f / 1024.0f, 1023.5f / 1024.0f, 1.0f - 0x1.0p-24f },
        { 1023.0f / 1024.0f, 0.0f, 0.5f / 1024.0f, 1022.5f / 1024.0f },
        { 0.3f, 1023.9f / 1024.0f, 0.77f, 1023.01f / 1024.0f },
    };
    for (int r = 0; r < 11; ++r)
        for (int b = 1; b <= H; ++b)
            for (const auto& x : phases)
            {
                const float* tables[4];
                for (int lane = 0; lane < 4; ++lane)
                    tables[lane] = t->steady((r + 3 * lane) % 11, (b + lane - 1) % H + 1);
                const auto at = detail::pipeLanePoint<1, true>(_mm_loadu_ps(x));
                float steady[4], attack[4];
                _mm_storeu_ps(steady, detail::pipeLaneRead<1>(tables, at));
                _mm_storeu_ps(attack, detail::pipeLaneRead<1, PipeRankTables::attackDistance()>(tables, at));
                for (int lane = 0; lane < 4; ++lane)
                {
                    const int rank = (r + 3 * lane) % 11, count = (b + lane - 1) % H + 1;
                    const float wantSteady = PipeRankTables::readAs<1>(t->steady(rank, count), x[lane]);
                    const float wantAttack = PipeRankTables::readAs<1>(t->attack(rank, count), x[lane]);
                    ASSERT_EQ(std::memcmp(&steady[lane], &wantSteady, sizeof(float)), 0)
                        << r << " " << b << " " << lane << " " << x[lane];
                    ASSERT_EQ(std::memcmp(&attack[lane], &wantAttack, sizeof(float)), 0)
                        << r << " " << b << " " << lane << " " << x[lane];
                }
            }
}

// The table each pipe reads and the ranks with a celeste, as kept ahead,
// against the accessors they stand for and the voicing table's detunes, for
// every quality and after a new temperament or envelope override.
TEST(PipeRanks, EachPipesTableAndTheDetunedRanksKeptAhead)
{
    for (int quality = 0; quality < 3; ++quality)
        for (int temperament = 0; temperament < 4; temperament += 3)
        {
            auto t = makeTables(quality, quality == 1 ? 44100 : 48000, temperament);
            for (int pass = 0; pass < 3; ++pass)
            {
                if (pass == 1)
                    t->setTemperament(2);
                if (pass == 2)
                    t->setEnvelopeOverrides(40, 900);
                std::uint32_t detuned = 0;
                for (int r = 0; r < 11; ++r)
                {
                    detuned |= voicing[r].detune != 0.0f ? 1u << r : 0u;
                    for (int key = 0; key < 128; ++key)
                        ASSERT_EQ(t->steadyOf(r, key), t->steady(r, t->harmonics(r, key)))
                            << quality << " " << temperament << " " << pass << " " << r << " " << key;
                }
                ASSERT_NE(detuned, 0u);
                ASSERT_EQ(t->detunedRanks(), detuned) << quality << " " << pass;
            }
        }
}

TEST(PipeRanks, EnvelopeCoefficientsPerRankAndOverride)
{
    const double sr = 44100;
    auto t = makeTables(1, sr);
    for (int r = 0; r < 11; ++r)
    {
        EXPECT_NEAR(t->attackCoefficient(r), 1.0 - std::exp(-1.0 / (voicing[r].attack * sr / 1000.0)), 1e-7);
        EXPECT_NEAR(t->releaseCoefficient(r), 1.0 - std::exp(-1.0 / (voicing[r].release * sr / 1000.0)), 1e-7);
        EXPECT_NEAR(t->attackSpectrumDecay(r), std::exp(std::log(0.001) / (voicing[r].spectrum * sr / 1000.0)), 1e-7);
        EXPECT_NEAR(t->chiffDecay(r), std::exp(std::log(0.001) / (voicing[r].chiffDecay * sr / 1000.0)), 1e-7);
    }
    t->setEnvelopeOverrides(100, 0);
    EXPECT_NEAR(t->attackCoefficient(5), 1.0 - std::exp(-1.0 / (100 * sr / 1000.0)), 1e-7);
    EXPECT_NEAR(t->releaseCoefficient(5), 1.0 - std::exp(-1.0 / (72 * sr / 1000.0)), 1e-7);
}

TEST(PipeRanks, TableReadPerQuality)
{
    std::array<float, 1024> table {};
    for (int i = 0; i < 1024; ++i)
        table[(std::size_t) i] = (float) (i * i % 1000);
    // Around index 2 the values are 1, 4, 9, 16: a parabola.
    const float x = 2.5f / 1024.0f;
    EXPECT_EQ(PipeRankTables::read(table.data(), x, 0), 4.0f);        // nearest (floor)
    EXPECT_FLOAT_EQ(PipeRankTables::read(table.data(), x, 1), 6.5f);  // linear
    EXPECT_FLOAT_EQ(PipeRankTables::read(table.data(), x, 2), 6.25f); // Catmull-Rom keeps the parabola
    EXPECT_EQ(PipeRankTables::read(table.data(), x + 1.0f, 0), 4.0f); // wrapped once
    EXPECT_EQ(PipeRankTables::read(table.data(), -1.0f / 1024.0f, 0), table[1023]);
    // The neighbours wrap around the end of the table.
    EXPECT_FLOAT_EQ(PipeRankTables::read(table.data(), 1023.5f / 1024.0f, 1), 0.5f * (table[1023] + table[0]));
}

TEST(PipeVoice, StartPhasesArePureFunctionsOfSeedAndTriggerCount)
{
    const std::uint64_t seed = 0x504950454F524741ull;
    PipeVoice a, b, c;
    seedPipeVoice(a, seed, 1, 60, 6, 3);
    seedPipeVoice(b, seed, 1, 60, 6, 3);
    seedPipeVoice(c, seed, 1, 60, 6, 4);
    EXPECT_EQ(a.phase, b.phase);
    EXPECT_EQ(a.celestePhase, b.celestePhase);
    EXPECT_EQ(a.random, b.random);
    EXPECT_NE(a.phase, c.phase);

    const std::uint64_t g = 3ull ^ (2ull << 52) ^ (61ull << 20) ^ (7ull << 36) ^ seed;
    EXPECT_EQ(a.random, splitMix64(g));
    EXPECT_EQ(a.phase, (float) ((splitMix64(g ^ 0xA0761D6478BD642Full) >> 11) * 0x1.0p-53));
    EXPECT_EQ(a.celestePhase, (float) ((splitMix64(g ^ 0xE7037ED1A0B428DBull) >> 11) * 0x1.0p-53));
    EXPECT_EQ(a.envelope, 0.0f);
    EXPECT_EQ(a.attackBlend, 1.0f);
    EXPECT_EQ(a.chiffEnvelope, 1.0f);
    EXPECT_TRUE(a.active);
}

TEST(PipeVoice, CelesteRulesPerQuality)
{
    EXPECT_TRUE(celesteHeard(2, 10));
    EXPECT_TRUE(celesteHeard(2, 384));
    EXPECT_TRUE(celesteHeard(1, 95));
    EXPECT_FALSE(celesteHeard(1, 96));
    EXPECT_FALSE(celesteHeard(0, 0));

    // Strings with and without the celeste differ; the Principal (no detune) does not.
    for (int quality : { 1, 2 })
    {
        auto t = makeTables(quality);
        for (int rank : { 6, 0 })
        {
            PipeVoiceContext on;
            on.tables = t.get();
            on.quality = quality;
            on.wobbleCoefficient = 0.01f;
            on.chiffHighPass = 0.1f;
            on.chiffLowPass = 0.5f;
            PipeVoiceContext off = on;
            off.celesteHeard = false;
            PipeVoice a, b;
            double diff = 0;
            for (std::uint64_t s = 0; s < 4800; ++s)
            {
                on.sampleCounter = off.sampleCounter = s;
                diff += std::fabs(renderPipeVoice(a, on, {}, 60, rank, 1, 1.0f, true)
                                  - renderPipeVoice(b, off, {}, 60, rank, 1, 1.0f, true));
            }
            if (rank == 6)
                EXPECT_GT(diff, 1.0) << quality;
            else
                EXPECT_EQ(diff, 0.0) << quality;
        }
    }

    // Eco: the celeste phase never moves and there is no chiff.
    auto eco = makeTables(0);
    PipeVoiceContext c;
    c.tables = eco.get();
    c.quality = 0;
    c.celesteHeard = false;
    c.chiffHighPass = 0.1f;
    c.chiffLowPass = 0.5f;
    PipeVoice v;
    renderPipeVoice(v, c, {}, 60, 6, 1, 1.0f, true);
    const float celeste = v.celestePhase;
    for (std::uint64_t s = 1; s < 2000; ++s)
    {
        c.sampleCounter = s;
        renderPipeVoice(v, c, {}, 60, 6, 1, 1.0f, true);
    }
    EXPECT_EQ(v.celestePhase, celeste);
    EXPECT_EQ(v.chiffLow, 0.0f);
    EXPECT_EQ(v.chiffBand, 0.0f);
}

TEST(PipeVoice, PipeAboveTheBandLimitIsSilentButRunsItsEnvelope)
{
    auto t = makeTables(0);
    PipeVoiceContext c;
    c.tables = t.get();
    c.quality = 0;
    PipeVoice v;
    for (std::uint64_t s = 0; s < 4800; ++s)
    {
        c.sampleCounter = s;
        ASSERT_EQ(renderPipeVoice(v, c, {}, 127, 4, 1, 1.0f, true), 0.0f);
    }
    EXPECT_GT(v.envelope, 0.99f);
    // Released, it runs down and clears itself, keeping its generator.
    const std::uint64_t random = v.random;
    for (std::uint64_t s = 4800; s < 240000 && v.active; ++s)
    {
        c.sampleCounter = s;
        renderPipeVoice(v, c, {}, 127, 4, 1, 1.0f, false);
    }
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.envelope, 0.0f);
    EXPECT_EQ(v.phase, 0.0f);
    EXPECT_NE(v.random, 0u);
    EXPECT_NE(v.random, random); // it drew wobble targets meanwhile
    // A voice that is not active and does not start returns 0 and stays off.
    EXPECT_EQ(renderPipeVoice(v, c, {}, 60, 0, 1, 1.0f, false), 0.0f);
    EXPECT_EQ(renderPipeVoice(v, c, {}, 60, 0, 1, 1e-7f, true), 0.0f);
    EXPECT_FALSE(v.active);
}

// The four-lane form leaves out the phases' wrap where every phase and
// increment of its voices lies in 0 .. 1. Each case is four settled voices
// (Strings, with its celeste, and the Principal) with phases and increments
// at and past those edges; the lanes, in the form the engine picks for them,
// must give every sample, demand and phase as the one-voice form
// settledStretch gives it, with its own wrap, and the test for that range must
// say what a plain look at the sixteen values says.
TEST(PipeVoice, LanesWithoutTheWrapOnlyWherePhasesStayInRange)
{
    struct Lane
    {
        float phase, celestePhase, increment, celesteIncrement;
    };
    constexpr float belowOne = 0x1.fffffep-1f; // the largest float below 1
    const Lane cases[][4] = {
        { { 0.1f, 0.7f, 0.01f, 0.0101f }, { 0.5f, 0.25f, 0.002f, 0.002f }, { 0.9f, 0.3f, 0.03f, 0.0303f },
          { 0.0f, 0.0f, 0.0001f, 0.0001f } },
        { { belowOne, belowOne, belowOne, belowOne }, { -0.0f, -0.0f, 0.0f, 0.0f }, { 0.999f, 0.001f, 0.5f, 0.75f },
          { belowOne, 0.0f, 0.0f, belowOne } },
        { { -0.3f, 0.2f, 0.01f, 0.01f }, { 0.5f, 0.5f, 0.01f, 0.01f }, { 0.1f, 0.1f, 0.01f, 0.01f },
          { 0.2f, 0.2f, 0.01f, 0.01f } },
        { { 0.5f, 0.5f, 0.01f, 0.01f }, { 1.0f, 0.5f, 0.01f, 0.01f }, { 0.5f, 1.3f, 0.01f, 0.01f },
          { 0.5f, 0.5f, 0.01f, 0.01f } },
        { { 0.005f, 0.4f, -0.01f, -0.0101f }, { 0.5f, 0.5f, 1.0f, 0.01f }, { 0.2f, 0.3f, 0.01f, 1.25f },
          { 0.6f, 0.6f, 0.02f, 0.02f } },
        { { 0.3f, -0.0001f, 0.01f, 0.01f }, { 0.3f, 0.3f, 0.01f, 0.01f }, { 0.3f, 0.3f, 0.01f, 0.01f },
          { 0.3f, 0.3f, 0.01f, 0.01f } },
        { { 0.3f, 0.3f, 0.01f, 0.01f }, { 1.0f, 0.3f, 0.01f, 0.01f }, { 0.3f, 0.3f, 0.01f, 0.01f },
          { 0.3f, 0.3f, 0.01f, 0.01f } },
        { { 0.3f, 0.3f, 0.01f, 0.01f }, { 0.3f, 0.3f, 0.01f, 0.01f }, { 0.3f, 0.3f, 0.01f, 1.0f },
          { 0.3f, 0.3f, 0.01f, 0.01f } },
    };
    const int ranks[4] = { 6, 0, 6, 0 }, keys[4] = { 60, 64, 48, 84 };
    const bool expectInRange[] = { true, true, false, false, false, false, false, false };
    auto t = makeTables(1);
    PipeVoiceContext c;
    c.tables = t.get();
    c.quality = 1;
    c.celesteHeard = true;
    c.wobbleCoefficient = 0.01f;
    float level[4][16], tremulant[16];
    for (int m = 0; m < 16; ++m)
    {
        tremulant[m] = 1.0f + 0.003f * (float) m;
        for (int lane = 0; lane < 4; ++lane)
            level[lane][m] = 0.3f + 0.05f * (float) lane + 0.01f * (float) m;
    }
    for (std::size_t n = 0; n < std::size(cases); ++n)
    {
        PipeVoice lanes[4], single[4];
        float out[4][16], demand[4][16], wantOut[4][16], wantDemand[4][16];
        detail::PipeLaneJob jobs[4];
        bool inRange = true;
        for (int lane = 0; lane < 4; ++lane)
        {
            const Lane& x = cases[n][lane];
            PipeVoice& v = lanes[lane];
            v.phase = x.phase;
            v.celestePhase = x.celestePhase;
            v.increment = x.increment;
            v.celesteIncrement = x.celesteIncrement;
            v.envelope = 1.0f;
            v.wobble = 0.2f;
            v.wobbleTarget = 0.5f;
            v.random = 7;
            v.active = true;
            single[lane] = v;
            for (float value : { x.phase, x.celestePhase, x.increment, x.celesteIncrement })
                inRange = inRange && value >= 0.0f && value < 1.0f;
            jobs[lane].voice = &lanes[lane];
            jobs[lane].level = level[lane];
            jobs[lane].out = out[lane];
            jobs[lane].demand = demand[lane];
            jobs[lane].key = keys[lane];
            jobs[lane].rank = ranks[lane];
            jobs[lane].held = true;
            jobs[lane].releasedFrom = 16;
            detail::settledStretch<1>(single[lane], c, keys[lane], ranks[lane], level[lane], tremulant, 0, 16,
                                      wantOut[lane], wantDemand[lane]);
        }
        ASSERT_EQ(inRange, expectInRange[n]) << n; // the table's own reading of its cases
        detail::PipeLaneJob* const four[4] = { &jobs[0], &jobs[1], &jobs[2], &jobs[3] };
        const bool picked = detail::pipeLanesInRange(four);
        EXPECT_EQ(picked, inRange) << n;
        if (picked)
            detail::pipeStretchLanes<1, true, false, true>(four, c, tremulant, 0, 16);
        else
            detail::pipeStretchLanes<1, true>(four, c, tremulant, 0, 16);
        for (int lane = 0; lane < 4; ++lane)
        {
            for (int m = 0; m < 16; ++m)
            {
                EXPECT_EQ(std::memcmp(&out[lane][m], &wantOut[lane][m], sizeof(float)), 0)
                    << n << " " << lane << " " << m << ": " << out[lane][m] << " " << wantOut[lane][m];
                EXPECT_EQ(std::memcmp(&demand[lane][m], &wantDemand[lane][m], sizeof(float)), 0)
                    << n << " " << lane << " " << m;
            }
            EXPECT_EQ(lanes[lane].phase, single[lane].phase) << n << " " << lane;
            EXPECT_EQ(lanes[lane].celestePhase, single[lane].celestePhase) << n << " " << lane;
        }
        // Where the values lie in range, the phases are still there.
        for (int lane = 0; lane < 4 && inRange; ++lane)
        {
            EXPECT_TRUE(lanes[lane].phase >= 0.0f && lanes[lane].phase < 1.0f) << n << " " << lane;
            EXPECT_TRUE(lanes[lane].celestePhase >= 0.0f && lanes[lane].celestePhase < 1.0f) << n << " " << lane;
        }
    }
}

// Four voices still attacking (an attack spectrum and a chiff left, or
// neither, or a chiff left on some), their keys held to the stretch's end or let go inside it: the
// lanes make each voice's run as the voice-by-voice form does, held up to
// its job's releasedFrom and released from there, and take the form without
// the released step only where every key is held to the end.
TEST(PipeVoice, HeldLanesOnlyWhereEveryKeyIsHeldToTheEnd)
{
    struct Case
    {
        int from, length;
        int releasedFrom[4];
        bool held; // the table's own reading: every releasedFrom >= length
    };
    const Case cases[] = {
        { 0, 16, { 16, 16, 16, 16 }, true },  { 0, 16, { 16, 16, 16, 15 }, false },
        { 0, 16, { 15, 16, 16, 16 }, false }, { 0, 16, { 16, 8, 16, 16 }, false },
        { 3, 16, { 16, 16, 16, 16 }, true },  { 5, 16, { 5, 16, 16, 16 }, false },
        { 0, 11, { 11, 11, 11, 11 }, true },  { 0, 11, { 11, 11, 10, 11 }, false },
        { 0, 11, { 16, 11, 11, 11 }, true },  { 2, 7, { 7, 7, 7, 6 }, false },
    };
    const int ranks[4] = { 6, 0, 2, 0 }, keys[4] = { 60, 64, 48, 84 };
    auto t = makeTables(1);
    PipeVoiceContext c;
    c.tables = t.get();
    c.quality = 1;
    c.celesteHeard = true;
    c.wobbleCoefficient = 0.01f;
    c.chiffHighPass = 0.3f;
    c.chiffLowPass = 0.2f;
    float level[4][16], tremulant[16];
    for (int m = 0; m < 16; ++m)
    {
        tremulant[m] = 1.0f + 0.003f * (float) m;
        for (int lane = 0; lane < 4; ++lane)
            level[lane][m] = 0.3f + 0.05f * (float) lane + 0.01f * (float) m;
    }
    // Modes: every voice with a spectrum and a chiff, none with either
    // (quiet), and one whose chiff has gone (its lane draws no noise).
    for (const int mode : { 0, 1, 2 })
        for (std::size_t n = 0; n < std::size(cases); ++n)
        {
            const bool quiet = mode == 1;
            const Case& x = cases[n];
            bool held = true;
            for (int lane = 0; lane < 4; ++lane)
                held = held && x.releasedFrom[lane] >= x.length;
            ASSERT_EQ(held, x.held) << n;
            PipeVoice lanes[4], single[4];
            float out[4][16], demand[4][16], wantOut[4][16], wantDemand[4][16];
            detail::PipeLaneJob jobs[4];
            for (int lane = 0; lane < 4; ++lane)
            {
                PipeVoice& v = lanes[lane];
                v.phase = 0.1f + 0.2f * (float) lane;
                v.celestePhase = 0.7f - 0.1f * (float) lane;
                v.increment = 0.01f + 0.002f * (float) lane;
                v.celesteIncrement = v.increment * 1.003f;
                v.envelope = 0.4f + 0.1f * (float) lane;
                v.attackBlend = quiet ? 0.0f : 0.5f;
                v.chiffEnvelope = quiet || (mode == 2 && lane == 2) ? 0.0f : 0.3f;
                v.chiffLow = 0.01f;
                v.chiffBand = -0.02f;
                v.wobble = 0.2f;
                v.wobbleTarget = 0.5f;
                v.random = 7 + (std::uint64_t) lane;
                v.active = true;
                single[lane] = v;
                for (int m = 0; m < 16; ++m)
                    out[lane][m] = wantOut[lane][m] = demand[lane][m] = wantDemand[lane][m] = -5.0f;
                jobs[lane].voice = &lanes[lane];
                jobs[lane].level = level[lane];
                jobs[lane].out = out[lane];
                jobs[lane].demand = demand[lane];
                jobs[lane].key = keys[lane];
                jobs[lane].rank = ranks[lane];
                jobs[lane].releasedFrom = x.releasedFrom[lane];
                jobs[lane].held = x.releasedFrom[lane] >= x.length;
                // The voice-by-voice form: held up to releasedFrom, released from there.
                const int letGo = std::min(x.releasedFrom[lane], x.length);
                if (letGo > x.from)
                    detail::keyStretch<1, true>(single[lane], c, keys[lane], ranks[lane], level[lane], tremulant,
                                                x.from, letGo, wantOut[lane], wantDemand[lane]);
                if (letGo < x.length)
                {
                    const int end = detail::keyStretch<1, false>(single[lane], c, keys[lane], ranks[lane],
                                                                 level[lane], tremulant, std::max(letGo, x.from),
                                                                 x.length, wantOut[lane], wantDemand[lane]);
                    ASSERT_EQ(end, x.length) << n << " " << lane; // none finishes in these runs
                }
            }
            detail::PipeLaneJob* const four[4] = { &jobs[0], &jobs[1], &jobs[2], &jobs[3] };
            ASSERT_TRUE(detail::pipeLanesInRange(four)) << n;
            EXPECT_EQ(detail::pipeLanesHeld(four, x.length), x.held) << n;
            if (quiet)
                detail::pipeStretchLanesInRange<1, true>(four, c, tremulant, x.from, x.length);
            else
                detail::pipeStretchLanesInRange<1, false>(four, c, tremulant, x.from, x.length);
            for (int lane = 0; lane < 4; ++lane)
            {
                for (int m = x.from; m < x.length; ++m)
                {
                    EXPECT_EQ(std::memcmp(&out[lane][m], &wantOut[lane][m], sizeof(float)), 0)
                        << mode << " " << n << " " << lane << " " << m << ": " << out[lane][m] << " "
                        << wantOut[lane][m];
                    EXPECT_EQ(std::memcmp(&demand[lane][m], &wantDemand[lane][m], sizeof(float)), 0)
                        << mode << " " << n << " " << lane << " " << m;
                }
                const PipeVoice& a = lanes[lane];
                const PipeVoice& b = single[lane];
                EXPECT_EQ(std::memcmp(&a.envelope, &b.envelope, sizeof(float)), 0) << mode << " " << n << " " << lane;
                EXPECT_EQ(a.attackBlend, b.attackBlend) << mode << " " << n << " " << lane;
                EXPECT_EQ(a.chiffEnvelope, b.chiffEnvelope) << mode << " " << n << " " << lane;
                EXPECT_EQ(a.chiffBand, b.chiffBand) << mode << " " << n << " " << lane;
                EXPECT_EQ(a.phase, b.phase) << mode << " " << n << " " << lane;
                EXPECT_EQ(a.celestePhase, b.celestePhase) << mode << " " << n << " " << lane;
                EXPECT_EQ(a.random, b.random) << mode << " " << n << " " << lane;
                EXPECT_EQ(jobs[lane].end, x.length) << mode << " " << n << " " << lane;
            }
        }
}
