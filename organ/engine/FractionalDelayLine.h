#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        const Split s = split(d);
        return interpolate((writeIndex - s.whole - 1) & mask, s.fraction);
    }

    // What read(d) returned after each of the last `count` writes, oldest
    // first, for a delay that held still over them: out[j] is the read made
    // when the write index stood at from + j + 1. A module that writes a
    // stretch of samples ahead of its reads gets the same values as reading
    // after every write, as long as the delay plus the stretch stays inside
    // the line. The interpolation is read()'s, operation for operation, four
    // samples at a time where the neighbours lie in one piece of the buffer.
    void readRun(std::uint64_t from, double d, float* out, int count) const noexcept
    {
        const Split s = split(d);
        const float f = s.fraction;
        const std::uint64_t first = from - s.whole; // position of y0 for out[0], before masking
        int j = 0;
#if defined(__SSE2__)
        const __m128 vf = _mm_set1_ps(f);
        const __m128 half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f);
        const __m128 twoHalf = _mm_set1_ps(2.5f), oneHalf = _mm_set1_ps(1.5f);
        for (; j + 4 <= count; j += 4)
        {
            const std::uint64_t p = (first + (std::uint64_t) j) & mask;
            if (p < 2 || p + 4 > mask)
                break; // the rest go one by one across the wrap
            const float* b = buffer.data() + p;
            const __m128 y2 = _mm_loadu_ps(b - 2), y1 = _mm_loadu_ps(b - 1), y0 = _mm_loadu_ps(b), ym1 = _mm_loadu_ps(b + 1);
            const __m128 c1 = _mm_mul_ps(half, _mm_sub_ps(y1, ym1));
            const __m128 c2 = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(ym1, _mm_mul_ps(twoHalf, y0)), _mm_mul_ps(two, y1)), _mm_mul_ps(half, y2));
            const __m128 c3 = _mm_add_ps(_mm_mul_ps(oneHalf, _mm_sub_ps(y0, y1)), _mm_mul_ps(half, _mm_sub_ps(y2, ym1)));
            const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, vf), c2), vf), c1), vf), y0);
            _mm_storeu_ps(out + j, r);
        }
#endif
        for (; j < count; ++j)
            out[j] = interpolate((first + (std::uint64_t) j) & mask, f);
    }

    // read(d) as it was when the write index stood at `at`.
    float readAt(std::uint64_t at, double d) const noexcept
    {
        float y;
        readRun(at - 1, d, &y, 1);
        return y;
    }

#if defined(__SSE2__)
    // readAt(at[j], delay[j]) of lines[j] in lane j, for delays given as
    // floats (as a float converts to double exactly, and its whole samples
    // and fraction come out exactly in single precision too): each lane does
    // read()'s limiting, splitting and cubic on its own values, so the bits
    // are readAt()'s.
    static __m128 readFourAt(const FractionalDelayLine* const lines[4], const std::uint64_t at[4], __m128 delay) noexcept
    {
        // Limited to 1 .. maxDelay; NaN is below 1.
        const __m128 one = _mm_set1_ps(1.0f), longest = _mm_set1_ps((float) maxDelay);
        const __m128 atLeastOne = _mm_cmpge_ps(delay, one);
        __m128 d = _mm_or_ps(_mm_and_ps(atLeastOne, delay), _mm_andnot_ps(atLeastOne, one));
        const __m128 tooLong = _mm_cmpgt_ps(d, longest);
        d = _mm_or_ps(_mm_and_ps(tooLong, longest), _mm_andnot_ps(tooLong, d));
        const __m128i whole = _mm_cvttps_epi32(d);
        const __m128 f = _mm_sub_ps(d, _mm_cvtepi32_ps(whole));
        alignas(16) std::int32_t w[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), whole);
        float y0[4], ym1[4], y1[4], y2[4];
        for (int j = 0; j < 4; ++j)
        {
            const float* b = lines[j]->buffer.data();
            const std::uint64_t p = (at[j] - 1 - (std::uint64_t) w[j]) & mask;
            y0[j] = b[p];
            ym1[j] = b[(p + 1) & mask];
            y1[j] = b[(p - 1) & mask];
            y2[j] = b[(p - 2) & mask];
        }
        const __m128 vy0 = _mm_loadu_ps(y0), vym1 = _mm_loadu_ps(ym1), vy1 = _mm_loadu_ps(y1), vy2 = _mm_loadu_ps(y2);
        const __m128 half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f);
        const __m128 c1 = _mm_mul_ps(half, _mm_sub_ps(vy1, vym1));
        const __m128 c2 = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(vym1, _mm_mul_ps(_mm_set1_ps(2.5f), vy0)), _mm_mul_ps(two, vy1)),
                                     _mm_mul_ps(half, vy2));
        const __m128 c3 = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.5f), _mm_sub_ps(vy0, vy1)), _mm_mul_ps(half, _mm_sub_ps(vy2, vym1)));
        return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, f), c2), f), c1), f), vy0);
    }
#endif

private:
    struct Split
    {
        std::uint64_t whole;
        float fraction;
    };

    // d limited to 1 .. maxDelay (NaN to 1), then its whole samples and fraction.
    static Split split(double d) noexcept
    {
        if (!(d >= 1.0))
            d = 1.0; // also NaN
        else if (d > maxDelay)
            d = maxDelay;
        const auto i = (std::uint64_t) (std::int64_t) d; // d is 1 .. 8188: the signed conversion is one instruction
        return { i, (float) (d - (double) i) };
    }

    // The cubic between the samples around place p, at fraction f toward the older.
    float interpolate(std::uint64_t p, float f) const noexcept
    {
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
