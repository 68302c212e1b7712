/*
 * Maps the organ's character settings to a bounded configuration, then runs the slow smoothing,
 * the crosstalk term and the transformer stage that use it. prepare must succeed first: it draws
 * the leaking wheels and start states from the seed, and the other calls lean on its coefficients.
 * configure only moves the targets; stepSmoothed, reached through update, walks the smoothed copy
 * towards them and derives the amounts the noise bed is mixed from. crosstalk and
 * transformerSample read that same smoothed copy, so a settings change glides in all of them
 * together.
 */
#include "organ/engine/TonewheelCharacter.h"

#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/OrganRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavreldaw::organ
{
namespace
{
float unitOrZero(float x) noexcept { return coeff::clamp01(x); }
} // namespace

CharacterConfig characterFromParameters(int profile, float age, float leakage, float crosstalk, float hum,
                                        float transformer) noexcept
{
    CharacterConfig c;
    age = unitOrZero(age);
    leakage = unitOrZero(leakage);
    crosstalk = unitOrZero(crosstalk);
    // CLEAN scales age, leakage and crosstalk down; AGED and ROAD add to them
    // and bring mechanical wear; CUSTOM (and any other value) takes them as set.
    struct Row
    {
        float ageScale, ageAdd, leakageScale, leakageAdd, crosstalkScale, crosstalkAdd, wear;
    };
    static constexpr Row rows[4] = {
        { 0.45f, 0, 0.55f, 0, 0.55f, 0, 0 },
        { 1, 0.20f, 1, 0.10f, 1, 0.08f, 0.07f },
        { 1, 0.38f, 1, 0.22f, 1, 0.20f, 0.16f },
        { 1, 0, 1, 0, 1, 0, 0 },
    };
    const Row& r = rows[profile >= 0 && profile <= 2 ? profile : 3];
    c.age = age * r.ageScale + r.ageAdd;
    c.leakage = leakage * r.leakageScale + r.leakageAdd;
    c.crosstalk = crosstalk * r.crosstalkScale + r.crosstalkAdd;
    c.wear = r.wear;
    // The added offsets can pass 1, so the results are limited again: row 2 with age 0.7 gives
    // 1.08, held at 1, while row 1 with age 0.5 gives 0.7.
    c.age = unitOrZero(c.age);
    c.leakage = unitOrZero(c.leakage);
    c.crosstalk = unitOrZero(c.crosstalk);
    // Hum goes through as given; sanitise limits it when the configuration reaches prepare or
    // configure.
    c.hum = hum;
    c.transformer = unitOrZero(transformer);
    c.humFrequency = 60.0f;
    c.smoothingMs = 40.0f;
    return c;
}

CharacterConfig TonewheelCharacter::sanitise(const CharacterConfig& in) noexcept
{
    CharacterConfig c = in;
    for (float* v : { &c.leakage, &c.crosstalk, &c.hum, &c.age, &c.wear, &c.transformer })
        *v = unitOrZero(*v);
    // The finite test comes first because std::clamp hands a NaN straight back.
    c.humFrequency = std::isfinite(c.humFrequency) ? std::clamp(c.humFrequency, 45.0f, 65.0f) : 60.0f;
    c.smoothingMs = std::isfinite(c.smoothingMs) ? std::clamp(c.smoothingMs, 1.0f, 500.0f) : 40.0f;
    return c;
}

bool TonewheelCharacter::prepare(double sr, std::uint64_t newSeed, const CharacterConfig& config) noexcept
{
    atRest = false;
    if (!std::isfinite(sr) || sr < 8000.0 || sr > 384000.0)
    {
        targets = smoothed = CharacterConfig {};
        updateCrosstalkScale();
        return false;
    }
    sampleRate = sr;
    seed = newSeed != 0 ? newSeed : OrganRandom::tag("CHARACTE");
    // Setting both copies at once means a prepared engine starts on its settings instead of
    // gliding to them.
    targets = smoothed = sanitise(config);
    smoothingCoefficient = coeff::smoothingCoefficient(sr, targets.smoothingMs);
    for (int k = 0; k < 8; ++k)
    {
        const std::uint64_t z = OrganRandom::mix64(seed ^ ((std::uint64_t) (k + 1) * OrganRandom::golden));
        int wheel = 0;
        // Each four draws cover four bands, 0-19, 20-39, 44-63 and 68-95. All stay below 96, which
        // makeBed relies on because it indexes the wheels unchecked.
        switch (k % 4)
        {
            case 0: wheel = (int) (z % 20); break;
            case 1: wheel = 20 + (int) (z % 20); break;
            case 2: wheel = 44 + (int) (z % 20); break;
            default: wheel = 68 + (int) (z % 28); break;
        }
        leakWheels[(std::size_t) k] = wheel;
        const float g = (float) (0.72 + 0.28 * std::fabs(2.0 * ((double) (z >> 19) * 0x1.0p-53) - 1.0));
        // Odd entries are negated, so the leaks do not all add with the same sign.
        leakGains[(std::size_t) k] = (k % 2) ? -g : g;
    }
    drawNoiseAndPhase();
    noiseLowpass = 0.0f;
    bedValue = 0.0f;
    transformerLowpass = transformerIn = transformerOut = 0.0f;
    // One-pole low-pass at 720 Hz; at 48 kHz the coefficient is about 0.090. The pole below, for 9
    // Hz, is about 0.9988.
    transformerCoefficient = (float) (1.0 - std::exp(-coeff::twoPi * std::max(std::min(720.0, 0.45 * sr), 1.0) / sr));
    transformerDcPole = (float) std::exp(-coeff::twoPi * 9.0 / sr);
    humIncrement = coeff::twoPi * targets.humFrequency / sr;
    ready = true;
    // Has to follow ready = true, since the scale is worked out as 0 before that.
    updateCrosstalkScale();
    return true;
}

void TonewheelCharacter::drawNoiseAndPhase() noexcept
{
    // Both states depend on the seed alone, so every reset replays the same noise and hum phase.
    noise = OrganRandom::nonZero(OrganRandom::mix64(seed ^ OrganRandom::tag("MECHNOIS")));
    humPhase = coeff::twoPi * OrganRandom::unit53(OrganRandom::mix64(seed ^ OrganRandom::tag("HUMPHASE")));
}

void TonewheelCharacter::reset() noexcept
{
    drawNoiseAndPhase();
    smoothed = targets;
    // Forces the next update through stepSmoothed, which refreshes the leak, noise and hum amounts
    // not recomputed here.
    atRest = false;
    updateCrosstalkScale();
    noiseLowpass = 0.0f;
    bedValue = 0.0f;
    transformerLowpass = transformerIn = transformerOut = 0.0f;
    humIncrement = coeff::twoPi * targets.humFrequency / sampleRate;
}

void TonewheelCharacter::configure(const CharacterConfig& config) noexcept
{
    if (!ready)
        return;
    targets = sanitise(config);
    atRest = false;
    // stepSmoothed never moves this field, so it is copied over directly; the other smoothed
    // values stay put and glide from where they are.
    smoothed.smoothingMs = targets.smoothingMs;
    smoothingCoefficient = coeff::smoothingCoefficient(sampleRate, targets.smoothingMs);
}

bool TonewheelCharacter::stepSmoothed() noexcept
{
    if (!ready)
        return false;
    const CharacterConfig before = smoothed;
    const float c = smoothingCoefficient;
    smoothed.leakage += (targets.leakage - smoothed.leakage) * c;
    smoothed.crosstalk += (targets.crosstalk - smoothed.crosstalk) * c;
    smoothed.hum += (targets.hum - smoothed.hum) * c;
    smoothed.age += (targets.age - smoothed.age) * c;
    smoothed.wear += (targets.wear - smoothed.wear) * c;
    smoothed.transformer += (targets.transformer - smoothed.transformer) * c;
    smoothed.humFrequency += (targets.humFrequency - smoothed.humFrequency) * c;
    // Bits, not values: a zero's sign can change in a step that compares equal,
    // and a value that steps to its own bits steps to them again.
    static_assert(sizeof(CharacterConfig) == 8 * sizeof(float));
    // Compares with the previous step, not with the targets: a value may stop just short once its
    // increment rounds away, and still counts as at rest.
    atRest = std::memcmp(&before, &smoothed, sizeof smoothed) == 0;
    updateCrosstalkScale();

    // With age 0.12 and leakage 0.08 this is 0.00968 * 0.08, about 0.00077.
    leakAmount = (0.008f + 0.014f * smoothed.age) * smoothed.leakage;
    noiseAmount = (0.0015f + 0.002f * smoothed.age) * smoothed.wear;
    humAmount = (0.002f + 0.0025f * smoothed.age) * smoothed.hum;
    humIncrement = coeff::twoPi * smoothed.humFrequency / sampleRate;
    return true;
}

float TonewheelCharacter::crosstalk(const ToneWheelBank& wheels, int a, int key) const noexcept
{
    if (!ready || a < 0 || a > 95)
        return 0.0f;
    // The top twelve wheels have no octave above in the bank and use the one below: 83 pairs with
    // 95, but 84 with 72.
    const int b = a + 12 <= 95 ? a + 12 : a - 12;
    const int lower = a == 0 ? 1 : a - 1;
    const int upper = a == 95 ? a - 1 : a + 1;
    const float x = coeff::clamp01((float) key / 127.0f);
    // The key factor runs from 0.78 at key 0 to 1.22 at key 127; the next two factors equal
    // crosstalkScale().
    return (0.78f + 0.44f * x) * (0.0035f + 0.0095f * smoothed.age) * smoothed.crosstalk
           * (0.47f * wheels.sample(lower) - 0.36f * wheels.sample(upper) + 0.17f * wheels.sample(b));
}

// Carries filter state from sample to sample, so each signal sample must pass through once and in
// order. At a negligible amount the input is returned and the state is left as it was.
float TonewheelCharacter::transformerSample(float x) noexcept
{
    if (!ready || !std::isfinite(x))
        return 0.0f;
    float t = smoothed.transformer;
    if (!std::isfinite(t))
        return x;
    t = std::clamp(t, 0.0f, 1.0f);
    if (t <= 0.000001f)
        return x;
    transformerLowpass += (x - transformerLowpass) * transformerCoefficient;
    const float lp = transformerLowpass;
    // Splits the signal at the low-pass: at full amount the lows rise to 1.16 and the rest falls
    // to 0.88.
    float y = (1.0f - 0.12f * t) * (x - lp) + (1.0f + 0.16f * t) * lp;
    // The squared term bends both half-waves the same way, which adds even harmonics and a
    // constant offset.
    y = 0.055f * t * y * y + (1.0f + 2.9f * t) * y;
    // The quotient stays within -1 and 1, so the shaped part stays within 1.73 at full amount; t
    // then blends it with the dry input.
    y = (y / (std::fabs(y) + 1.0f) * (1.0f + 0.73f * t) - x) * t + x;
    // DC blocker that takes out the offset left by the squared term.
    const float out = transformerDcPole * transformerOut + (y - transformerIn);
    transformerIn = y;
    transformerOut = out;
    // A non-finite result would otherwise feed back through transformerOut into every later
    // sample.
    if (!std::isfinite(out))
    {
        transformerIn = transformerOut = 0.0f;
        return 0.0f;
    }
    return out;
}
} // namespace tavreldaw::organ
