#pragma once

#include "organ/engine/ToneWheelBank.h"

#include <array>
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
    void update(const ToneWheelBank& wheels) noexcept;
    float bed() const noexcept { return bedValue; }
    float crosstalk(const ToneWheelBank& wheels, int wheel, int key) const noexcept;
    // The part of crosstalk() shared by every key this sample, for the
    // engine's per-key loop: crosstalk = keyScale * crosstalkScale() * wheels.
    float crosstalkScale() const noexcept { return ready ? (0.0035f + 0.0095f * smoothed.age) * smoothed.crosstalk : 0.0f; }
    float transformerSample(float x) noexcept;

    const CharacterConfig& targetConfig() const noexcept { return targets; }
    int leakWheel(int k) const noexcept { return leakWheels[(std::size_t) (k & 7)]; }
    float leakGain(int k) const noexcept { return leakGains[(std::size_t) (k & 7)]; }

private:
    static CharacterConfig sanitise(const CharacterConfig& c) noexcept;
    void drawNoiseAndPhase() noexcept;

    CharacterConfig targets, smoothed;
    float smoothingCoefficient = 1.0f;
    std::array<int, 8> leakWheels {};
    std::array<float, 8> leakGains {};
    std::uint64_t noise = 1;
    float noiseLowpass = 0.0f;
    double humPhase = 0.0, humIncrement = 0.0;
    float bedValue = 0.0f;
    float transformerLowpass = 0, transformerIn = 0, transformerOut = 0;
    float transformerCoefficient = 0, transformerDcPole = 0;
    double sampleRate = 48000.0;
    std::uint64_t seed = 0;
    bool ready = false;
};
} // namespace tavreldaw::organ
