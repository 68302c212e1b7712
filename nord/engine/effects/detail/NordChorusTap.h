#pragma once

#include <cstdint>

// A chorus tap at a position p (samples, at least 3): n = max(trunc(p), 3),
// f = p - n; it reads line[index - n + 3] (1 - f) + line[index - n + 2] f, a
// delay of p - 3 samples that never reaches ahead of the newest sample.
struct NordChorusTap
{
    std::uint32_t back = 0; // n - 3
    float fraction = 0.0f;

    static NordChorusTap at(float p) noexcept
    {
        const float whole = p > 3.0f ? (float) (std::int32_t) p : 3.0f;
        NordChorusTap t;
        t.back = (std::uint32_t)((std::int32_t) whole - 3);
        t.fraction = p > 3.0f ? p - whole : 0.0f;
        return t;
    }

    float read(const float* line, std::uint32_t mask, std::uint32_t index) const noexcept
    {
        return line[(index - back) & mask] * (1.0f - fraction) + line[(index - back - 1) & mask] * fraction;
    }
};
