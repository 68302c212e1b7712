// The tonewheel character against a plain rule that steps every one of its
// seven smoothed values at every sample. The character takes values that have
// come to rest (one step leaves each exactly as it was) as constants until the
// next configure or reset, which must not change one bit of its bed, its
// crosstalk scale or its transformer: through profile changes, glides of one
// value alone, glides towards zero and minus zero, configures and resets in
// the middle of a glide and after it, slow and fast smoothing and several
// sample rates, each sample is the rule's, bit for bit.
#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/OrganRandom.h"
#include "organ/engine/ToneWheelBank.h"
#include "organ/engine/TonewheelCharacter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace tavreldaw::organ;

// Named, for the test sources are built together in one unit.
namespace characterRest
{
// The character's rule, sample by sample, every value stepped every sample.
// The cases keep every field in range, so a configuration is taken as it is.
struct ReferenceCharacter
{
    CharacterConfig targets, smoothed;
    float coefficient = 1.0f;
    int leakWheels[8] {};
    float leakGains[8] {};
    std::uint64_t seed = 0, noise = 1;
    float noiseLowpass = 0.0f, bed = 0.0f;
    double sr = 48000.0, humPhase = 0.0;
    float transformerLowpass = 0, transformerIn = 0, transformerOut = 0, transformerCoefficient = 0, transformerDcPole = 0;

    // The leaking wheels and their gains are drawn at prepare and read back
    // from the character under test; the rest is this rule's own.
    ReferenceCharacter(double rate, std::uint64_t s, const CharacterConfig& c, const TonewheelCharacter& drawn)
        : targets(c), smoothed(c), seed(s), sr(rate)
    {
        coefficient = (float) (1.0 - std::exp(-1.0 / std::max(c.smoothingMs * sr * 0.001, 1.0)));
        for (int k = 0; k < 8; ++k)
        {
            leakWheels[k] = drawn.leakWheel(k);
            leakGains[k] = drawn.leakGain(k);
        }
        transformerCoefficient = (float) (1.0 - std::exp(-coeff::twoPi * std::max(std::min(720.0, 0.45 * sr), 1.0) / sr));
        transformerDcPole = (float) std::exp(-coeff::twoPi * 9.0 / sr);
        reset();
    }

    void reset()
    {
        noise = OrganRandom::nonZero(OrganRandom::mix64(seed ^ OrganRandom::tag("MECHNOIS")));
        humPhase = coeff::twoPi * OrganRandom::unit53(OrganRandom::mix64(seed ^ OrganRandom::tag("HUMPHASE")));
        smoothed = targets;
        noiseLowpass = bed = 0.0f;
        transformerLowpass = transformerIn = transformerOut = 0.0f;
    }

    void configure(const CharacterConfig& c)
    {
        targets = c;
        smoothed.smoothingMs = c.smoothingMs;
        coefficient = (float) (1.0 - std::exp(-1.0 / std::max(c.smoothingMs * sr * 0.001, 1.0)));
    }

    void update(const ToneWheelBank& wheels)
    {
        const float c = coefficient;
        float* const current[7] = { &smoothed.leakage, &smoothed.crosstalk, &smoothed.hum, &smoothed.age, &smoothed.wear, &smoothed.transformer, &smoothed.humFrequency };
        const float target[7] = { targets.leakage, targets.crosstalk, targets.hum, targets.age, targets.wear, targets.transformer, targets.humFrequency };
        for (int i = 0; i < 7; ++i)
            *current[i] += (target[i] - *current[i]) * c;
        const float leakAmount = (0.008f + 0.014f * smoothed.age) * smoothed.leakage;
        const float noiseAmount = (0.0015f + 0.002f * smoothed.age) * smoothed.wear;
        const float humAmount = (0.002f + 0.0025f * smoothed.age) * smoothed.hum;
        float leak = 0.0f;
        if (leakAmount > 1e-9f)
        {
            for (int k = 0; k < 8; ++k)
                leak += leakGains[k] * wheels.sample(leakWheels[k]);
            leak *= 0.125f;
        }
        humPhase += coeff::twoPi * smoothed.humFrequency / sr;
        if (humPhase >= coeff::twoPi)
            humPhase -= coeff::twoPi;
        float hum = 0.0f;
        if (humAmount > 1e-9f)
            hum = (float) (std::sin(humPhase) + 0.19 * std::sin(2.0 * humPhase + 0.37));
        if (noiseAmount > 1e-9f)
            noiseLowpass += ((float) OrganRandom::nextNoise53(noise) - noiseLowpass) * 0.0125f;
        bed = humAmount * hum + leakAmount * leak + noiseAmount * noiseLowpass;
        if (!std::isfinite(bed))
            bed = 0.0f;
    }

    float crosstalkScale() const { return (0.0035f + 0.0095f * smoothed.age) * smoothed.crosstalk; }

    float transformerSample(float x)
    {
        const float t = std::clamp(smoothed.transformer, 0.0f, 1.0f);
        if (t <= 0.000001f)
            return x;
        transformerLowpass += (x - transformerLowpass) * transformerCoefficient;
        const float lp = transformerLowpass;
        float y = (1.0f - 0.12f * t) * (x - lp) + (1.0f + 0.16f * t) * lp;
        y = 0.055f * t * y * y + (1.0f + 2.9f * t) * y;
        y = (y / (std::fabs(y) + 1.0f) * (1.0f + 0.73f * t) - x) * t + x;
        const float out = transformerDcPole * transformerOut + (y - transformerIn);
        transformerIn = y;
        transformerOut = out;
        return out;
    }
};

std::uint32_t bits(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

CharacterConfig config(float leakage, float crosstalk, float hum, float age, float wear, float transformer, float humFrequency,
                       float smoothingMs)
{
    CharacterConfig c;
    c.leakage = leakage;
    c.crosstalk = crosstalk;
    c.hum = hum;
    c.age = age;
    c.wear = wear;
    c.transformer = transformer;
    c.humFrequency = humFrequency;
    c.smoothingMs = smoothingMs;
    return c;
}

// One step of a case: a configure (or a reset) followed by that many samples.
struct Step
{
    enum Kind
    {
        configure,
        reset,
        run
    } kind;
    CharacterConfig to;
    int samples;
};

struct Case
{
    const char* name;
    double sampleRate;
    CharacterConfig start;
    std::vector<Step> steps;
};

void runCase(const Case& c)
{
    SCOPED_TRACE(c.name);
    ToneWheelBank wheels;
    ASSERT_TRUE(wheels.prepare(c.sampleRate, 77, 0.4));
    TonewheelCharacter character;
    ASSERT_TRUE(character.prepare(c.sampleRate, 0x5EED, c.start));
    ReferenceCharacter reference(c.sampleRate, 0x5EED, c.start, character);
    long sample = 0;
    ASSERT_EQ(bits(character.crosstalkScale()), bits(reference.crosstalkScale())) << "crosstalk after prepare";
    for (const Step& step : c.steps)
    {
        if (step.kind == Step::configure)
        {
            character.configure(step.to);
            reference.configure(step.to);
        }
        else if (step.kind == Step::reset)
        {
            character.reset();
            reference.reset();
        }
        ASSERT_EQ(bits(character.crosstalkScale()), bits(reference.crosstalkScale())) << "crosstalk before sample " << sample;
        for (int j = 0; j < step.samples; ++j, ++sample)
        {
            character.update(wheels);
            reference.update(wheels);
            ASSERT_EQ(bits(character.bed()), bits(reference.bed)) << "bed at sample " << sample;
            ASSERT_EQ(bits(character.crosstalkScale()), bits(reference.crosstalkScale())) << "crosstalk at sample " << sample;
            const float x = 0.6f * wheels.sample(45) + 0.3f * wheels.sample(57) + character.bed();
            ASSERT_EQ(bits(character.transformerSample(x)), bits(reference.transformerSample(x))) << "transformer at sample " << sample;
            wheels.advance();
        }
    }
}
} // namespace characterRest

using namespace characterRest;

TEST(TonewheelCharacterRest, EverySampleIsTheRuleThatStepsEveryValue)
{
    const CharacterConfig plain = CharacterConfig {};
    const CharacterConfig humming = config(0.3f, 0.2f, 0.8f, 0.5f, 0.4f, 0.6f, 50.0f, 3.0f);
    const auto aged = characterFromParameters(1, 0.4f, 0.3f, 0.2f, 0.25f, 0.5f);
    const auto road = characterFromParameters(2, 0.7f, 0.9f, 0.6f, 0.9f, 1.0f);
    const auto clean = characterFromParameters(0, 0.12f, 0.08f, 0.05f, 0.0f, 0.32f);
    auto only = [](CharacterConfig c, int field, float v) {
        float* const f[7] = { &c.leakage, &c.crosstalk, &c.hum, &c.age, &c.wear, &c.transformer, &c.humFrequency };
        *f[field] = v;
        return c;
    };
    const std::vector<characterRest::Case> cases = {
        { "at rest from the start", 48000, plain, { { Step::run, {}, 6000 } } },
        { "profiles in turn, each settling", 48000, clean,
          { { Step::configure, aged, 60000 }, { Step::configure, road, 60000 }, { Step::configure, clean, 60000 } } },
        { "humming, fast smoothing, settles then moves again", 48000, humming,
          { { Step::run, {}, 2000 }, { Step::configure, config(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 65.0f, 1.0f), 12000 },
            { Step::configure, humming, 12000 } } },
        // Each value gliding alone while the others are at rest.
        { "leakage alone", 48000, humming, { { Step::run, {}, 500 }, { Step::configure, only(humming, 0, 0.9f), 8000 } } },
        { "crosstalk alone", 48000, humming, { { Step::run, {}, 500 }, { Step::configure, only(humming, 1, 0.9f), 8000 } } },
        { "hum alone", 48000, humming, { { Step::run, {}, 500 }, { Step::configure, only(humming, 2, 0.1f), 8000 } } },
        { "age alone", 48000, humming, { { Step::run, {}, 500 }, { Step::configure, only(humming, 3, 1.0f), 8000 } } },
        { "wear alone", 48000, humming, { { Step::run, {}, 500 }, { Step::configure, only(humming, 4, 0.05f), 8000 } } },
        { "transformer alone", 48000, humming, { { Step::run, {}, 500 }, { Step::configure, only(humming, 5, 0.1f), 8000 } } },
        { "hum frequency alone", 48000, humming, { { Step::run, {}, 500 }, { Step::configure, only(humming, 6, 64.0f), 8000 } } },
        // Towards zero a glide creeps down through the subnormals; towards
        // minus zero a zero can change its sign in a step that compares equal.
        { "towards zero and minus zero", 48000, humming,
          { { Step::configure, config(0.0f, -0.0f, -0.0f, 0.0f, -0.0f, 0.0f, 45.0f, 1.0f), 30000 },
            { Step::configure, config(-0.0f, 0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 45.0f, 1.0f), 3000 } } },
        { "starting at minus zero", 48000, config(-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, 60.0f, 40.0f),
          { { Step::run, {}, 500 }, { Step::configure, humming, 6000 } } },
        { "configures mid-glide", 48000, plain,
          { { Step::configure, road, 700 }, { Step::configure, humming, 300 }, { Step::configure, clean, 1 }, { Step::configure, road, 20000 } } },
        { "resets mid-glide and at rest", 48000, clean,
          { { Step::configure, road, 900 }, { Step::reset, {}, 3000 }, { Step::configure, humming, 25000 }, { Step::reset, {}, 2000 } } },
        { "slow smoothing", 48000, plain, { { Step::configure, config(0.9f, 0.7f, 0.6f, 0.8f, 0.5f, 0.9f, 47.0f, 500.0f), 40000 } } },
        { "44.1 kHz", 44100, aged, { { Step::configure, humming, 20000 }, { Step::configure, aged, 70000 } } },
        { "96 kHz", 96000, humming, { { Step::configure, road, 100000 } } },
    };
    for (const characterRest::Case& c : cases)
        runCase(c);
}
