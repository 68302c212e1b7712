// Voices share the volume envelope's factors over a count of samples through
// a memo. Whatever the order of the questions, and however the slopes and
// counts fall on the memo's places, each answer must be the power itself, bit
// for bit; and an envelope moved on with the memo must stay, step after step,
// where one moved on without it stands.
#include "engine/sf2/SoundFontEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace tavrelsf2;

namespace
{
uint32_t factorBitsOf(float x)
{
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct FactorMemoCase
{
    const char* name;
    int slopes;  // how many different slopes are asked for
    int counts;  // how many different counts
    unsigned seed;
};

void PrintTo(const FactorMemoCase& c, std::ostream* os) { *os << c.name; }

class SoundFontFactorMemoAnswers : public ::testing::TestWithParam<FactorMemoCase>
{
};
} // namespace

TEST_P(SoundFontFactorMemoAnswers, EveryAnswerIsThePowerItself)
{
    const auto c = GetParam();
    std::mt19937 random(c.seed);
    // Slopes of exponential segments from one sample to ten seconds at 48 kHz
    // (-80 dB over the segment), and a few at the edges.
    std::vector<float> slopes { 0.0f, 1.0f, 0.5f, std::nextafter(1.0f, 0.0f), 1.0e-30f };
    while (static_cast<int>(slopes.size()) < c.slopes)
    {
        const int samples = 1 + static_cast<int>(random() % 480000);
        slopes.push_back(std::exp(-9.226f / static_cast<float>(samples)));
    }
    std::vector<float> counts { 64.0f, 16.0f, 1.0f, 128.0f };
    while (static_cast<int>(counts.size()) < c.counts)
        counts.push_back(static_cast<float>(1 + random() % 4096));

    auto memo = std::make_unique<SoundFontFactorMemo>();
    for (int q = 0; q < 200000; ++q)
    {
        const float s = slopes[random() % slopes.size()];
        const float n = counts[random() % counts.size()];
        const float expected = std::pow(s, n);
        ASSERT_EQ(factorBitsOf(memo->factorFor(s, n)), factorBitsOf(expected)) << "slope " << s << " count " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundFontFactorMemoAnswers,
                         ::testing::Values(FactorMemoCase { "fewSlopesFewCounts", 8, 6, 1u },
                                           FactorMemoCase { "fewSlopesManyCounts", 6, 300, 2u },
                                           FactorMemoCase { "manySlopesFewCounts", 400, 5, 3u },
                                           FactorMemoCase { "manySlopesManyCounts", 500, 500, 4u }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundFontFactorMemo, AnEnvelopeMovedOnWithTheMemoStaysWhereOneWithoutItStands)
{
    const float rate = 48000.0f;
    std::mt19937 random(7u);
    auto memo = std::make_unique<SoundFontFactorMemo>();
    // delay attack hold decay sustain release keyToHold keyToDecay
    const SoundFontEnvelopeParams shapes[] = {
        { 0.0f, 0.0f, 0.0f, 2.0f, 0.3f, 0.5f, 0.0f, 0.0f },
        { 0.01f, 0.005f, 0.02f, 0.7f, 0.0f, 1.5f, 0.0f, 0.0f },
        { 0.0f, 0.002f, 0.0f, 8.0f, 0.8f, 0.01f, 0.0f, 0.0f },
    };
    for (const auto& p : shapes)
        for (int trial = 0; trial < 40; ++trial)
        {
            SoundFontEnvelope plain, memoised;
            plain.setup(p, 60, 100, true, rate);
            memoised.setup(p, 60, 100, true, rate);
            const int releaseAt = 20 + static_cast<int>(random() % 400);
            for (int step = 0; step < 2000 && plain.segment != SoundFontEnvelope::done; ++step)
            {
                if (step == releaseAt)
                {
                    plain.startRelease(rate);
                    memoised.startRelease(rate);
                }
                // Counts as a block split at its events gives them.
                const int count = random() % 3 == 0 ? 64 : 1 + static_cast<int>(random() % 64);
                plain.advance(count, rate);
                memoised.advance(count, rate, *memo);
                ASSERT_EQ(factorBitsOf(memoised.level), factorBitsOf(plain.level)) << "trial " << trial << " step " << step;
                ASSERT_EQ(memoised.segment, plain.segment);
                ASSERT_EQ(memoised.samplesLeft, plain.samplesLeft);
            }
        }
}
