#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

namespace tavreldaw::organ
{
// Multiplies samples[j] by gains[j] for j < n, writes 0 where the product is
// not finite, and returns how many were not. The layer's output gain runs
// this over every channel of every block, so it goes four samples at a time:
// each product is the one multiplication a sample at a time would make, and a
// float whose exponent bits are all set is exactly what std::isfinite refuses
// (an infinity or a NaN).
// Thread contract: any thread; the caller owns both arrays.
inline std::uint64_t applyGainsCountingNonFinite(float* samples, const float* gains, int n) noexcept
{
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    __m128i refused = _mm_setzero_si128(); // minus the count of each lane
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        const __m128 y = _mm_mul_ps(_mm_loadu_ps(gains + j), _mm_loadu_ps(samples + j));
        const __m128i notFinite = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(y), exponent), exponent);
        refused = _mm_add_epi32(refused, notFinite);
        _mm_storeu_ps(samples + j, _mm_andnot_ps(_mm_castsi128_ps(notFinite), y));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), refused);
    auto count = (std::uint64_t) (-(std::int64_t) lanes[0] - lanes[1] - lanes[2] - lanes[3]);
    for (; j < n; ++j)
    {
        float y = gains[j] * samples[j];
        if (!std::isfinite(y))
        {
            ++count;
            y = 0.0f;
        }
        samples[j] = y;
    }
    return count;
}
} // namespace tavreldaw::organ
