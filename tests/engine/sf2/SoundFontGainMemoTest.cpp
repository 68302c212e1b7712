// Voices share the gains of their note levels through a memo. Whatever the
// order of the questions and however the levels fall on the memo's places,
// each answer must be the gain of that level itself, bit for bit: ten to the
// level over twenty, and nothing at -100 dB and below.
#include "engine/sf2/SoundFontVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tavrelsf2;

namespace
{
uint32_t gainBitsOf(float x)
{
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float gainByDefinition(float db)
{
    return db <= -100.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
}

struct GainMemoCase
{
    int levels;
    unsigned seed;
};

class SoundFontGainMemoAnswers : public ::testing::TestWithParam<GainMemoCase>
{
};
} // namespace

TEST_P(SoundFontGainMemoAnswers, EveryAnswerIsTheGainOfItsLevel)
{
    const auto c = GetParam();
    std::mt19937 random(c.seed);
    // Levels as note-ons make them (attenuation, velocity, channel volume),
    // and the edges: silence, just above it, unity, a boost, -0.
    std::vector<float> levels { -100.0f, -150.0f, std::nextafter(-100.0f, 0.0f), 0.0f, -0.0f, 6.0f };
    while (static_cast<int>(levels.size()) < c.levels)
    {
        const float attenuation = static_cast<float>(random() % 1441) * 0.04f;
        const int velocity = 1 + static_cast<int>(random() % 127);
        const float velocityDb = 20.0f * std::log10(127.0f / static_cast<float>(velocity));
        levels.push_back(-attenuation - velocityDb - static_cast<float>(random() % 40) * 0.25f);
    }
    auto memo = std::make_unique<SoundFontGainMemo>();
    for (int q = 0; q < 200000; ++q)
    {
        const float db = levels[random() % levels.size()];
        // The definition, multiplied out as the synthesizer writes it.
        const float expected = db <= -100.0f ? 0.0f : std::pow(10.0f, db * 0.05f);
        ASSERT_EQ(gainBitsOf(memo->gainFor(db)), gainBitsOf(expected)) << "level " << db;
        // And near the definition read plainly (the product rounds the
        // exponent a little differently from the quotient).
        if (db > -100.0f)
            ASSERT_NEAR(memo->gainFor(db), gainByDefinition(db), 1e-5f * gainByDefinition(db) + 1e-30f);
        else
            ASSERT_EQ(memo->gainFor(db), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundFontGainMemoAnswers,
                         ::testing::Values(GainMemoCase { 10, 1u }, GainMemoCase { 200, 2u }, GainMemoCase { 2000, 3u }));
