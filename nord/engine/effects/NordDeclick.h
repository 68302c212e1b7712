#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Hides the step when a section switches to another effect type: the first
// output of the new type is offset to where the old one left off, and the
// offset fades out linearly over `length` samples (4 ms, at least 16).
// Thread contract: the audio thread of the chain.
struct NordDeclick
{
    std::int32_t remaining = 0;
    std::int32_t length = 192;
    float offsetLeft = 0.0f, offsetRight = 0.0f;
    float lastLeft = 0.0f, lastRight = 0.0f;
    std::uint8_t valid = 0;
    // Set by start: the offsets are taken from the next sample.
    bool started = false;

    // 4 ms at the rate, halves away from zero, at least 16 samples.
    static std::int32_t lengthFor(double sampleRate) noexcept
    {
        return std::max<std::int32_t>(16, (std::int32_t) std::lround(sampleRate * 0.004));
    }

    // The type changed: cross-fade from the last output over `samples`.
    void start(std::int32_t samples) noexcept
    {
        length = std::max<std::int32_t>(1, samples);
        started = true;
    }

    // One output frame of the section, in place.
    void process(float& x, float& y) noexcept
    {
        if (started)
        {
            remaining = length;
            offsetLeft = lastLeft - x;
            offsetRight = lastRight - y;
            started = false;
        }
        if (remaining > 0)
        {
            --remaining;
            const float share = (float) remaining / (float) length;
            x += share * offsetLeft;
            y += share * offsetRight;
        }
        lastLeft = x;
        lastRight = y;
        valid = 1;
    }

    // Everything but the length.
    void clear() noexcept
    {
        remaining = 0;
        offsetLeft = offsetRight = lastLeft = lastRight = 0.0f;
        valid = 0;
        started = false;
    }
};
