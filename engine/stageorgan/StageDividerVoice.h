#pragma once

#include "engine/stageorgan/StageOrganConverter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// What the two divider organs share: a triangle vibrato on the master pitch and
// twelve master oscillators whose lower octaves come from phase doubling.
// Thread contract: audio thread (owned by one engine).
namespace tavrel::stageorgan
{
class StageDividerMasters
{
public:
    // Note n sounds MIDI note n (octaves of the twelve masters by phase doubling).
    void reset() noexcept
    {
        phase.fill(0);
        vibratoPhase = 0;
    }
    void setVibrato(std::uint32_t rateWord, std::int32_t depthWord) noexcept
    {
        rate = rateWord;
        depth = depthWord;
    }
    void setPitchFactor(std::int32_t factor) noexcept { pitch = factor; }
    std::int32_t pitchFactor() const noexcept { return pitch; }

    // Once per engine step: the vibrato moves and the masters take the new pitch.
    void beginStep() noexcept
    {
        vibratoPhase += rate;
        const double t = 2.0 * std::abs((double) (std::int32_t) vibratoPhase / 2147483648.0) - 1.0;
        const double shaped = 1.4 * t - 0.5 * t * t * t + 0.1 * t * t * t * t * t;
        const double mult = (double) pitch * (1.0 + shaped * (double) depth / 2147483648.0);
        const double factor = std::clamp(mult, 0.0, 2147483647.0) / 1073741824.0;
        for (int p = 0; p < 12; ++p)
            inc[(size_t) p] = (std::uint32_t) std::llround(baseIncrement(p) * factor);
    }
    void advance() noexcept
    {
        for (int p = 0; p < 12; ++p)
            phase[(size_t) p] += inc[(size_t) p];
    }
    // Phase of note 0..127.
    std::uint32_t notePhase(int note) const noexcept
    {
        note = std::clamp(note, 0, 127);
        return phase[(size_t) (note % 12)] << (note / 12);
    }

private:
    static double baseIncrement(int p) noexcept
    {
        return 440.0 * std::exp2((p - 69) / 12.0) * 4294967296.0 / kEngineRate;
    }

    std::array<std::uint32_t, 12> phase {}, inc {};
    std::uint32_t vibratoPhase = 0, rate = 989440;
    std::int32_t depth = 0;
    std::int32_t pitch = 1073741824;
};

// A rounded square (the divider's output after its coupling network) and the
// other waveforms the tabs draw from, read at the top bits of a phase.
inline float dividerSquare(std::uint32_t ph) noexcept
{
    const float x = (float) (std::int32_t) ph * (1.0f / 2147483648.0f); // -1..1, a saw
    const float tri = 1.0f - 2.0f * std::abs(x);
    return std::clamp(3.0f * tri, -1.0f, 1.0f);
}
inline float dividerTriangle(std::uint32_t ph) noexcept
{
    const float x = (float) (std::int32_t) ph * (1.0f / 2147483648.0f);
    return 1.0f - 2.0f * std::abs(x);
}
inline float dividerSaw(std::uint32_t ph) noexcept
{
    return (float) (std::int32_t) ph * (1.0f / 2147483648.0f);
}
inline float dividerPulse(std::uint32_t ph, std::uint32_t width) noexcept
{
    return ph < width ? 1.0f : -(float) width / (float) (0xFFFFFFFFu - width);
}
} // namespace tavrel::stageorgan
