#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace tavreldaw::organ
{
// 8192-sample delay line with a Catmull-Rom cubic read between samples.
// Thread contract: owned by one audio-thread module; no locks, no allocation.
struct FractionalDelayLine
{
    static constexpr std::uint64_t size = 8192;
    static constexpr std::uint64_t mask = size - 1;
    static constexpr double maxDelay = 8188.0;

    std::array<float, size> buffer {};
    std::uint64_t writeIndex = 0; // next position to write

    void clear() noexcept
    {
        buffer.fill(0.0f);
        writeIndex = 0;
    }

    void write(float x) noexcept
    {
        buffer[writeIndex] = std::isfinite(x) ? x : 0.0f;
        writeIndex = (writeIndex + 1) & mask;
    }

    // d in samples, limited to 1 .. 8188 (1 reads the sample before the
    // newest); the fraction moves toward older samples.
    float read(double d) const noexcept
    {
        if (!(d >= 1.0))
            d = 1.0; // also NaN
        else if (d > maxDelay)
            d = maxDelay;
        const auto i = (std::uint64_t) (std::int64_t) d; // d is 1 .. 8188: the signed conversion is one instruction
        const float f = (float) (d - (double) i);
        const std::uint64_t p = (writeIndex - i - 1) & mask;
        const float y0 = buffer[p];
        const float ym1 = buffer[(p + 1) & mask];
        const float y1 = buffer[(p - 1) & mask];
        const float y2 = buffer[(p - 2) & mask];
        const float c1 = 0.5f * (y1 - ym1);
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
        return ((c3 * f + c2) * f + c1) * f + y0;
    }
};
} // namespace tavreldaw::organ
