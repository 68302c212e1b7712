#pragma once

#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/OrganRandom.h"
#include "organ/engine/ToneWheelBank.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tavreldaw::organ
{
// Wear and age of the tone generator: leaking wheels, mains hum and
// mechanical noise while keys are held, and a per-key crosstalk term.
struct CharacterConfig
{
    float leakage = 0.08f, crosstalk = 0.05f, hum = 0.0f, age = 0.12f, wear = 0.0f, transformer = 0.32f;
    float humFrequency = 60.0f; // 45 .. 65
    float smoothingMs = 40.0f;  // 1 .. 500
};

// The profile (CLEAN, AGED, ROAD, CUSTOM) applied to the AGE, LEAKAGE,
// CROSSTALK, HUM and TRANSFORMER settings.
CharacterConfig characterFromParameters(int profile, float age, float leakage, float crosstalk, float hum,
                                        float transformer) noexcept;

// Thread contract: prepare and reset while the engine is out of rendering;
// configure (at block starts) and the per-sample calls on the audio thread.
class TonewheelCharacter
{
public:
    bool prepare(double sr, std::uint64_t seed, const CharacterConfig& config) noexcept;
    void reset() noexcept;
    void configure(const CharacterConfig& config) noexcept;
    // Once a step leaves every smoothed value exactly as it was, they stay
    // there until the next configure or reset, and so do the amounts made of
    // them: a sample then skips the steps and takes the amounts as they are.
    void update(const ToneWheelBank& wheels) noexcept
    {
        if (!atRest && !stepSmoothed())
            return;
        makeBed(wheels);
    }
    float bed() const noexcept { return bedValue; }
    float crosstalk(const ToneWheelBank& wheels, int wheel, int key) const noexcept;
    // The part of crosstalk() shared by every key this sample, for the
    // engine's per-key loop: crosstalk = keyScale * crosstalkScale() * wheels.
    // Kept up to date wherever the smoothed values change, for the engine
    // reads it for every manual at every sample.
    float crosstalkScale() const noexcept { return crosstalkScaleValue; }
    float transformerSample(float x) noexcept;

    const CharacterConfig& targetConfig() const noexcept { return targets; }
    int leakWheel(int k) const noexcept { return leakWheels[(std::size_t) (k & 7)]; }
    float leakGain(int k) const noexcept { return leakGains[(std::size_t) (k & 7)]; }

private:
    static CharacterConfig sanitise(const CharacterConfig& c) noexcept;
    void drawNoiseAndPhase() noexcept;
    // Steps the smoothed values and works out what they make; false while
    // not prepared. Sets atRest when the step changed no bit of any of them.
    bool stepSmoothed() noexcept;
    void updateCrosstalkScale() noexcept { crosstalkScaleValue = ready ? (0.0035f + 0.0095f * smoothed.age) * smoothed.crosstalk : 0.0f; }
    void makeBed(const ToneWheelBank& wheels) noexcept
    {
        float leak = 0.0f;
        if (leakAmount > 1e-9f)
        {
            // The leaking wheels were drawn in range at prepare.
            for (int k = 0; k < 8; ++k)
                leak += leakGains[(std::size_t) k] * wheels.im[(std::size_t) leakWheels[(std::size_t) k]];
            leak *= 0.125f;
        }
        humPhase += humIncrement;
        if (humPhase >= coeff::twoPi)
            humPhase -= coeff::twoPi;
        float hum = 0.0f;
        if (humAmount > 1e-9f)
            hum = (float) (std::sin(humPhase) + 0.19 * std::sin(2.0 * humPhase + 0.37));
        if (noiseAmount > 1e-9f)
        {
            const float n = (float) OrganRandom::nextNoise53(noise);
            noiseLowpass += (n - noiseLowpass) * 0.0125f;
        }
        bedValue = humAmount * hum + leakAmount * leak + noiseAmount * noiseLowpass;
        if (!std::isfinite(bedValue))
            bedValue = 0.0f;
    }

    CharacterConfig targets, smoothed;
    float smoothingCoefficient = 1.0f;
    std::array<int, 8> leakWheels {};
    std::array<float, 8> leakGains {};
    std::uint64_t noise = 1;
    float noiseLowpass = 0.0f;
    double humPhase = 0.0, humIncrement = 0.0;
    float bedValue = 0.0f;
    float leakAmount = 0.0f, noiseAmount = 0.0f, humAmount = 0.0f, crosstalkScaleValue = 0.0f;
    bool atRest = false;
    float transformerLowpass = 0, transformerIn = 0, transformerOut = 0;
    float transformerCoefficient = 0, transformerDcPole = 0;
    double sampleRate = 48000.0;
    std::uint64_t seed = 0;
    bool ready = false;
};
} // namespace tavreldaw::organ
