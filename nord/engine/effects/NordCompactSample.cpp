#include "nord/engine/effects/NordCompactSample.h"

#include <cstring>

namespace
{
std::uint32_t bitsOf(float x) noexcept
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float floatOf(std::uint32_t b) noexcept
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
} // namespace

std::uint16_t encodeCompactSample(float x) noexcept
{
    const std::uint32_t raw = bitsOf(x);
    const std::uint32_t sign = (raw >> 16) & 0x8000u;
    const std::uint32_t b = raw & 0x7FFFFFFFu;
    const std::uint32_t e = b >> 23;
    if (e < 110)
        return 0; // below 2^-17: positive zero, the sign is dropped
    if (e <= 120)
    {
        // Linear range: the 24-bit mantissa scaled to units of 2^-17, rounded
        // to nearest with ties to even.
        const std::uint32_t mantissa = (b & 0x7FFFFFu) | 0x800000u;
        const std::uint32_t shift = 133 - e;
        std::uint32_t m = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
        const std::uint32_t half = 1u << (shift - 1u);
        if (rest > half || (rest == half && (m & 1u)))
            ++m;
        return (std::uint16_t) (m | sign);
    }
    // Float range: drop 12 mantissa bits with round to nearest, ties to even,
    // and rebias the exponent; anything too large (infinity, NaN) saturates.
    std::uint32_t m = ((b + ((b >> 12) & 1u) + 2047u) >> 12) - 0x3C000u;
    if (m > 0x7FFFu)
        m = 0x7FFFu;
    return (std::uint16_t) (m | sign);
}

float decodeCompactSample(std::uint16_t code) noexcept
{
    const std::uint32_t m = code & 0x7FFFu;
    const float magnitude = m >= 2048u ? floatOf((m + 0x3C000u) << 12) : (float) m * 7.62939453125e-6f; // 2^-17
    return (code & 0x8000u) ? -magnitude : magnitude;
}
