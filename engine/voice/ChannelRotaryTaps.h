#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The reads of the channel rotary's delay lines, one at a time and four at
// once. Thread contract: pure functions of the lines they read; any thread.
namespace tavrel::engine::detail
{
// Linear-interpolated tap `d` samples behind `w` of a line of `len` samples.
inline float tap(const float* line, int len, int w, float d) noexcept
{
    // A tap lies within one line length of the write position, where the
    // remainder is the difference itself: the library call only for the rest.
    float p = (float) w - d;
    if (!(std::abs(p) < (float) len))
        p = std::fmod(p, (float) len);
    if (p < 0.0f)
        p += (float) len;
    // p is now 0 .. len (or NaN), where the conversion truncates to the floor.
    const int i = juce::jlimit(0, len - 1, (int) p);
    const float a = line[i];
    const float b = line[i + 1 < len ? i + 1 : 0];
    return a + (b - a) * (p - (float) i);
}

#if defined(__SSE2__)
// The taps at four delays into two lines at once, lane j of left and right
// being tap(leftLines[j], len, w, d[j]) and tap(rightLines[j], len, w, d[j]):
// each lane does tap()'s operations on its own values, so the bits are
// tap()'s. False, with nothing written, where a delay lies a line length or
// more away (or is not finite), for tap() to take it through the remainder.
// Always inlined: the rotary calls it every sample, and a call's passing of
// its seven arguments and of the taps back through memory cost nearly as much
// as the reads themselves.
inline __attribute__((always_inline)) bool tapFour(const float* const leftLines[4], const float* const rightLines[4],
                                                   int len, int w, __m128 d, float left[4], float right[4]) noexcept
{
    const __m128 length = _mm_set1_ps((float) len);
    __m128 p = _mm_sub_ps(_mm_set1_ps((float) w), d);
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), p);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, length)) != 0xf)
        return false;
    const __m128 negative = _mm_cmplt_ps(p, _mm_setzero_ps());
    p = _mm_or_ps(_mm_and_ps(negative, _mm_add_ps(p, length)), _mm_andnot_ps(negative, p));
    // p is 0 .. len, where the conversion truncates to the floor; only len
    // itself lies above the last sample.
    __m128i i = _mm_cvttps_epi32(p);
    const __m128i last = _mm_set1_epi32(len - 1);
    const __m128i beyond = _mm_cmpgt_epi32(i, last);
    i = _mm_or_si128(_mm_and_si128(beyond, last), _mm_andnot_si128(beyond, i));
    const __m128 fraction = _mm_sub_ps(p, _mm_cvtepi32_ps(i));
    alignas(16) std::int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), i);
    int next[4];
    for (int j = 0; j < 4; ++j)
        next[j] = at[j] + 1 < len ? at[j] + 1 : 0;
    const __m128 aL = _mm_setr_ps(leftLines[0][at[0]], leftLines[1][at[1]], leftLines[2][at[2]], leftLines[3][at[3]]);
    const __m128 bL = _mm_setr_ps(leftLines[0][next[0]], leftLines[1][next[1]], leftLines[2][next[2]], leftLines[3][next[3]]);
    const __m128 aR = _mm_setr_ps(rightLines[0][at[0]], rightLines[1][at[1]], rightLines[2][at[2]], rightLines[3][at[3]]);
    const __m128 bR = _mm_setr_ps(rightLines[0][next[0]], rightLines[1][next[1]], rightLines[2][next[2]], rightLines[3][next[3]]);
    _mm_storeu_ps(left, _mm_add_ps(aL, _mm_mul_ps(_mm_sub_ps(bL, aL), fraction)));
    _mm_storeu_ps(right, _mm_add_ps(aR, _mm_mul_ps(_mm_sub_ps(bR, aR), fraction)));
    return true;
}
#endif
} // namespace tavrel::engine::detail
