#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A read of a delay line `samples` back (0 or more) by linear interpolation
// between the two neighbouring samples: an integer offset and two weights,
// computed at control rate and read every sample with masked indices.
struct NordLinearTap
{
    std::uint32_t offset = 0;
    float near = 1.0f, far = 0.0f;

    static NordLinearTap at(double samples) noexcept
    {
        const double whole = std::floor(samples);
        NordLinearTap t;
        t.offset = (std::uint32_t) whole;
        t.far = (float) (samples - whole);
        t.near = 1.0f - t.far;
        return t;
    }

    float read(const std::vector<float>& line, std::uint32_t mask, std::uint32_t index) const noexcept
    {
        return line[(index - offset) & mask] * near + line[(index - offset - 1) & mask] * far;
    }
};
