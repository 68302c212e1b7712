// A note's level falls with its velocity: twenty times the logarithm of one
// over the velocity, in decibels, and -100 dB for a velocity too small to
// hear. Velocities from MIDI (k / 127) and any others, asked in any order and
// again and again, must give a voice that level bit for bit.
#include "Sf2Builder.h"
#include "engine/sf2/SoundFontSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace tavrelsf2;
using namespace sf2test;

namespace
{
uint32_t velocityLevelBitsOf(float x)
{
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The level by its definition, written out here on its own.
float velocityDecibels(float velocity)
{
    const float inverse = 1.0f / velocity;
    if (inverse <= 1e-5f)
        return -100.0f;
    return 20.0f * std::log10(inverse);
}

struct VelocityCase
{
    const char* name;
    unsigned seed;
    int notes;
    bool midiSteps, offSteps, edges;
};

class SoundFontVelocityLevel : public ::testing::TestWithParam<VelocityCase>
{
};
} // namespace

TEST_P(SoundFontVelocityLevel, EveryNoteTakesTheLevelOfItsVelocity)
{
    const auto c = GetParam();
    const auto bytes = sineBank().build();
    auto s = SoundFontSynth::loadMemory(bytes.data(), bytes.size());
    ASSERT_NE(s, nullptr);
    s->setOutput(SoundFontSynth::mono, 48000, 0.0f);
    ASSERT_TRUE(s->setMaxVoices(16));

    std::vector<float> velocities;
    if (c.midiSteps)
        for (int k = 1; k <= 127; ++k)
            velocities.push_back(static_cast<float>(k) / 127.0f);
    if (c.offSteps)
        for (int k = 1; k <= 127; ++k)
        {
            // Beside each step, and the step reached by other arithmetic.
            const float step = static_cast<float>(k) / 127.0f;
            velocities.push_back(std::nextafter(step, 0.0f));
            velocities.push_back(std::nextafter(step, 2.0f));
            velocities.push_back(static_cast<float>(k) * (1.0f / 127.0f));
        }
    if (c.edges)
        for (const float v : { 1.0f, std::nextafter(1.0f, 0.0f), 0.5f, 1.0f / 254.0f, 1.0f / 255.0f,
                               1e-3f, 1e-5f, 2e-6f, 1e-7f, 1e-30f, 0.999f, 0.0039f })
            velocities.push_back(v);

    std::mt19937 random(c.seed);
    for (int n = 0; n < c.notes; ++n)
    {
        const float velocity = velocities[random() % velocities.size()];
        ASSERT_TRUE(s->noteOn(0, 60, velocity));
        // The note's voice: the one started last.
        const SoundFontVoice* newest = nullptr;
        for (const auto& v : s->voicePool())
            if (v.isPlaying() && (newest == nullptr || v.startStamp > newest->startStamp))
                newest = &v;
        ASSERT_NE(newest, nullptr);
        const float expected = 0.0f - newest->zone->attenuation - velocityDecibels(velocity);
        ASSERT_EQ(velocityLevelBitsOf(newest->noteGainDb), velocityLevelBitsOf(expected))
            << "velocity " << velocity << " (bits " << velocityLevelBitsOf(velocity) << "), note " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundFontVelocityLevel,
                         ::testing::Values(VelocityCase { "midi steps", 1u, 2000, true, false, false },
                                           VelocityCase { "beside the steps", 2u, 3000, false, true, false },
                                           VelocityCase { "edges", 3u, 500, false, false, true },
                                           VelocityCase { "all mixed", 4u, 8000, true, true, true }),
                         [](const ::testing::TestParamInfo<VelocityCase>& info) {
                             std::string name = info.param.name;
                             for (auto& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });
