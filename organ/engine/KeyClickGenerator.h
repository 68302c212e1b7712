#pragma once

#include "organ/engine/KeySet.h"
#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/OrganRandom.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tavreldaw::organ
{
// A short band-passed noise burst at every key press and release of one
// manual, scaled by velocity; the manual scales the sum by CLICK.
struct ClickConfig
{
    float pressLevel = 0.075f;        // 0 .. 0.5
    float releaseLevel = 0.032f;      // 0 .. 0.5
    float pressDecayMs = 7.5f;        // 0.25 .. 80
    float releaseDecayMs = 4.5f;      // 0.25 .. 80
    float highPassHz = 850;           // 20 .. 0.45 x rate
    float lowPassHz = 6800;           // 40 .. 0.45 x rate, above highPassHz
    float velocitySensitivity = 0.12f; // 0 .. 1
};

// Thread contract: prepare and reset while the engine is out of rendering;
// everything else on the audio thread. No allocation.
class KeyClickGenerator
{
public:
    bool prepare(double sr, std::uint64_t newSeed, const ClickConfig& c) noexcept
    {
        if (!std::isfinite(sr) || sr < 32000.0 || sr > 384000.0 || !coeff::within(c.pressLevel, 0, 0.5) || !coeff::within(c.releaseLevel, 0, 0.5)
            || !coeff::within(c.pressDecayMs, 0.25, 80) || !coeff::within(c.releaseDecayMs, 0.25, 80) || !coeff::within(c.highPassHz, 20, 0.45 * sr)
            || !coeff::within(c.lowPassHz, 40, 0.45 * sr) || !(c.lowPassHz > c.highPassHz) || !coeff::within(c.velocitySensitivity, 0, 1))
            return false;
        sampleRate = sr;
        seed = newSeed;
        config = c;
        highCoefficient = (float) (1.0 - std::exp(-coeff::twoPi * c.highPassHz / sr));
        lowCoefficient = (float) (1.0 - std::exp(-coeff::twoPi * c.lowPassHz / sr));
        pressDecay = coeff::decayMultiplier(sr, c.pressDecayMs);
        releaseDecay = coeff::decayMultiplier(sr, c.releaseDecayMs);
        ready = true;
        reset();
        return true;
    }

    void reset() noexcept
    {
        voices.fill(Voice {});
        triggerCount.fill(0);
        heldVelocity.fill(0);
        held.fill(false);
        sounding.clear();
    }

    void press(int key, int velocity) noexcept
    {
        if (!ready || key < 0 || key > 127)
            return;
        held[(std::size_t) key] = true;
        heldVelocity[(std::size_t) key] = (std::uint8_t) (velocity < 1 ? 1 : velocity > 127 ? 127 : velocity);
        trigger(key, heldVelocity[(std::size_t) key], false);
    }

    void release(int key) noexcept
    {
        if (!ready || key < 0 || key > 127 || !held[(std::size_t) key])
            return;
        held[(std::size_t) key] = false;
        trigger(key, heldVelocity[(std::size_t) key], true);
    }

    void releaseAll() noexcept
    {
        if (!ready)
            return;
        for (int key = 0; key < 128; ++key)
            if (held[(std::size_t) key])
                release(key);
    }

    float render() noexcept
    {
        float sum = 0.0f;
        for (std::uint64_t p = sounding.count; p-- > 0;)
        {
            Voice& v = voices[sounding.list[p]];
            const float n = OrganRandom::nextNoise24(v.noise);
            v.lowState += (n - v.lowState) * highCoefficient;
            v.bandState += ((n - v.lowState) - v.bandState) * lowCoefficient;
            sum += v.bandState * v.level;
            v.level *= v.decay;
            if (v.level < 0.000001f)
            {
                v = Voice {};
                sounding.removeAt(p);
            }
        }
        return sum;
    }

    // The level a new click of this key starts at (for checks).
    float voiceLevel(int key) const noexcept { return voices[(std::size_t) (key & 127)].level; }
    std::uint64_t soundingCount() const noexcept { return sounding.count; }

private:
    struct Voice
    {
        float lowState = 0, bandState = 0, level = 0, decay = 0;
        std::uint64_t noise = 1;
        bool live = false;
    };

    void trigger(int key, std::uint8_t v, bool isRelease) noexcept
    {
        const auto k = (std::size_t) key;
        ++triggerCount[k];
        sounding.add(key);
        Voice& voice = voices[k];
        voice.level = (isRelease ? config.releaseLevel : config.pressLevel)
                      * ((float) v / 127.0f * config.velocitySensitivity + (1.0f - config.velocitySensitivity));
        voice.decay = isRelease ? releaseDecay : pressDecay;
        voice.lowState = voice.bandState = 0.0f;
        voice.live = true;
        const std::uint64_t K = isRelease ? 0xD1B54A32D192ED03ull : 0x94D049BB133111EBull;
        voice.noise = OrganRandom::nonZero(OrganRandom::mix64(K ^ ((std::uint64_t) (key + 1) << 32) ^ seed ^ triggerCount[k]));
    }

    std::array<Voice, 128> voices {};
    KeySet sounding;
    std::array<std::uint32_t, 128> triggerCount {};
    std::array<std::uint8_t, 128> heldVelocity {};
    std::array<bool, 128> held {};
    ClickConfig config;
    float highCoefficient = 0, lowCoefficient = 0, pressDecay = 0, releaseDecay = 0;
    double sampleRate = 48000.0;
    std::uint64_t seed = 0;
    bool ready = false;
};
} // namespace tavreldaw::organ
