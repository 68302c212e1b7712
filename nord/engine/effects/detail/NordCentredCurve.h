#pragma once

#include <cmath>
#include <cstdint>

// Reads a 1025-entry curve centred on entry 512 that spans x = -1..1: x is
// limited to +-limit, the top 10 bits of round(x 2^31) pick the entry and the
// next 22 bits interpolate. NaN lands on -limit.
inline float nordReadCentredCurve(const float* curve, float x, float limit) noexcept
{
    const float c = x > limit ? limit : (x >= -limit ? x : -limit);
    const auto n = (std::int32_t) std::nearbyint((double) c * 2147483648.0);
    const std::int32_t i = n >> 22;
    const float f = (float) (n & 0x3FFFFF) * (1.0f / 4194304.0f);
    const float* t = curve + 512 + i;
    return t[0] + f * (t[1] - t[0]);
}
