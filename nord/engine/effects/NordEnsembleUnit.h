#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/detail/NordDelayLines.h"

#include <array>
#include <cstdint>

// MOD 2 "ENS 1" and "ENS 2" (and the delay's ensemble): three voices per side
// whose delays follow a two-sine wave at phases 60 degrees apart; "ENS 1"
// mirrors the right side. No dry signal inside the unit. At amount 0 every tap
// sits on the newest sample and each side gives 0.99 times its input.
// Thread contract: prepare on the preparing thread (allocates the lines); the
// rest on the audio thread.
struct NordEnsembleUnit : NordEffectUnitBase
{
    static constexpr int kWaveSize = 1024;
    // Entry i: 108.1543 sin(2 pi 4 (i+1) / 1024) + 29.2017 sin(2 pi 34 (i+1) / 1024),
    // with a guard entry kWaveSize equal to entry 0.
    static const std::array<float, kWaveSize + 1>& waveTable() noexcept;

    struct Tap
    {
        std::int32_t first = 0, second = 0; // offsets, 0 or negative
        float firstWeight = 1.0f, secondWeight = 0.0f;

        float read(const float* line, std::uint32_t mask, std::uint32_t index) const noexcept
        {
            return line[(index + (std::uint32_t) first) & mask] * firstWeight
                   + line[(index + (std::uint32_t) second) & mask] * secondWeight;
        }
    };

    bool atReference = false;
    bool variant = false;
    std::uint32_t phase = 0, increment = 0;
    float rate = 0.0f, amount = 0.0f;
    float ensembleSmoothing = 0.99f;
    std::array<float, 3> depthTargets {}, depths {};
    float wetTarget = 0.33f, wetLeft = 0.33f, wetRight = 0.33f;
    bool settled = false;
    // Left voices 0..2, right voices 3..5.
    std::array<Tap, 6> taps {};
    std::uint32_t index = 0;
    NordDelayLines lines;

    void prepare(double rate);
    void setParameters(float rate, float amount, bool variant) noexcept;
    void reset() noexcept;

    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        lines.at(lines.left, index) = nordFiniteOrZero(left);
        lines.at(lines.right, index) = nordFiniteOrZero(right);
        const float* l = lines.left.data();
        const float* r = lines.right.data();
        const auto m = lines.mask;
        left = (taps[0].read(l, m, index) + taps[1].read(l, m, index) + taps[2].read(l, m, index)) * wetLeft;
        right = (taps[3].read(r, m, index) + taps[4].read(r, m, index) + taps[5].read(r, m, index)) * wetRight;
        ++index;
    }

private:
    void controlStepUpdate() noexcept;
    Tap tapAt(float h) const noexcept;
};
