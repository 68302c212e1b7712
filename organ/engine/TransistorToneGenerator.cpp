#include "organ/engine/TransistorToneGenerator.h"

#include "organ/engine/OrganRandom.h"
#include "organ/engine/ProcessorClones.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavreldaw::organ
{
namespace
{
// polyBLEP residual at phase x for a step every cycle of width dt (given
// with 1 - dt and its inverse; dt outside 0 .. 1 gives no residual). Both
// sides are evaluated and one is chosen, as four lanes at once do.
inline float blep(float x, float dt, float edge, float invDt) noexcept
{
    const float u = x * invDt;
    const float rising = 2.0f * u - u * u - 1.0f;
    const float v = (x - 1.0f) * invDt;
    const float falling = v * v + 2.0f * v + 1.0f;
    return x < dt ? rising : x > edge ? falling : 0.0f;
}

inline float wrapped(float x) noexcept { return x < 0.0f ? x + 1.0f : x; }

constexpr float toUnit = 1.0f / 4294967296.0f;
} // namespace

bool TransistorToneGenerator::prepare(double sr, std::uint64_t newSeed) noexcept
{
    if (!std::isfinite(sr) || sr < 32000.0 || sr > 384000.0)
        return false;
    sampleRate = sr;
    seed = newSeed;
    for (int i = 0; i < 12; ++i)
    {
        const double f = 440.0 * std::pow(2.0, (i - 45) / 12.0);
        baseIncrement[(std::size_t) i] = (std::uint32_t) std::floor(f * 4294967296.0 / sr + 0.5);
    }
    for (int j = 0; j < numTones; ++j)
        toneFrequency[(std::size_t) j] = 440.0 * std::pow(2.0, (j - 45) / 12.0);
    ready = true;
    reset();
    return true;
}

void TransistorToneGenerator::reset() noexcept
{
    if (!ready)
        return;
    for (int k = 0; k < 12; ++k)
        phase[(std::size_t) k] = (std::uint32_t) (OrganRandom::mix64(seed ^ ((std::uint64_t) (k + 1) * OrganRandom::golden)) >> 32);
    currentIncrement.fill(0);
    stepsKnown = false;
    squares.fill(0.0f);
    pulses.fill(0.0f);
    saws.fill(0.0f);
}

void TransistorToneGenerator::setActiveTones(std::uint64_t lowMask, std::uint32_t highMask) noexcept
{
    const std::uint32_t before = activeOctaves;
    numActive = 0;
    activeOctaves = 0;
    for (int j = 0; j < numTones; ++j)
    {
        const bool on = j < 64 ? ((lowMask >> j) & 1u) != 0 : ((highMask >> (j - 64)) & 1u) != 0;
        toneOn[(std::size_t) j] = on ? -1 : 0;
        if (on)
        {
            ++numActive;
            activeOctaves |= 1u << (j / 12);
        }
    }
    // Only listed octaves keep their steps current.
    if ((activeOctaves & ~before) != 0)
        stepsKnown = false;
}

void TransistorToneGenerator::updateSteps(double f) noexcept
{
    // One division per pitch class, and only for an increment that changed: an
    // octave up halves the inverse step.
    static constexpr float octaveScale[8] = { 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f };
    for (int i = 0; i < 12; ++i)
    {
        const auto increment = (std::uint32_t) std::floor((double) baseIncrement[(std::size_t) i] * f + 0.5);
        if (stepsKnown && increment == currentIncrement[(std::size_t) i])
            continue;
        currentIncrement[(std::size_t) i] = increment;
        const float inverseStep = increment > 0 ? (float) (4294967296.0 / increment) : 0.0f;
        for (int o = 0; o < 8; ++o)
        {
            if (((activeOctaves >> o) & 1u) == 0)
                continue; // done when the octave is listed again
            const std::size_t n = (std::size_t) (o * 12 + i);
            const std::uint64_t step = (std::uint64_t) increment << o;
            // A step of a whole cycle or more (or none) has no residual anywhere.
            const bool bandLimited = step > 0 && step < 4294967296ull;
            const float dt = bandLimited ? (float) step * toUnit : -1.0f;
            toneStep[n] = dt;
            toneEdge[n] = 1.0f - dt;
            toneInverseStep[n] = bandLimited ? inverseStep * octaveScale[o] : 0.0f;
        }
    }
    stepsFactor = f;
    stepsKnown = true;
}

#if defined(__SSE2__)
namespace
{
// The scalar blep above, four lanes at a time.
inline __m128 blep4(__m128 x, __m128 dt, __m128 edge, __m128 invDt) noexcept
{
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 u = _mm_mul_ps(x, invDt);
    const __m128 rising = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(two, u), _mm_mul_ps(u, u)), one);
    const __m128 v = _mm_mul_ps(_mm_sub_ps(x, one), invDt);
    const __m128 falling = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v, v), _mm_mul_ps(two, v)), one);
    const __m128 early = _mm_cmplt_ps(x, dt);
    const __m128 late = _mm_cmpgt_ps(x, edge);
    return _mm_or_ps(_mm_and_ps(early, rising), _mm_andnot_ps(early, _mm_and_ps(late, falling)));
}

inline __m128 wrapped4(__m128 x) noexcept
{
    const __m128 below = _mm_cmplt_ps(x, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(below, _mm_add_ps(x, _mm_set1_ps(1.0f))), _mm_andnot_ps(below, x));
}

inline __m128 select4(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
} // namespace
#endif

__attribute__((always_inline)) inline void TransistorToneGenerator::renderOctave(int o) noexcept
{
    const std::size_t first = (std::size_t) (o * 12);
    const float* dts = toneStep.data() + first;
    const float* edges = toneEdge.data() + first;
    const float* invDts = toneInverseStep.data() + first;
    const std::int32_t* on = toneOn.data() + first;
    float* sq = squares.data() + first;
    float* pu = pulses.data() + first;
    float* sa = saws.data() + first;
#if defined(__SSE2__)
    // (float) of an unsigned phase: both 16-bit halves convert exactly and
    // their sum rounds once, as the conversion of the whole does.
    const __m128i shift = _mm_cvtsi32_si128(o), low16 = _mm_set1_epi32(0xffff);
    const __m128 half = _mm_set1_ps(65536.0f), unit = _mm_set1_ps(toUnit), one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f), two = _mm_set1_ps(2.0f);
    for (int i = 0; i < 12; i += 4)
    {
        const __m128i p = _mm_sll_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(phase.data() + i)), shift);
        const __m128 whole = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(p, 16)), half),
                                        _mm_cvtepi32_ps(_mm_and_si128(p, low16)));
        const __m128 t = _mm_mul_ps(whole, unit);
        const __m128 dt = _mm_load_ps(dts + i), edge = _mm_load_ps(edges + i), invDt = _mm_load_ps(invDts + i);
        const __m128 r = blep4(t, dt, edge, invDt);
        const __m128 squareRest = blep4(wrapped4(_mm_sub_ps(t, _mm_set1_ps(0.5f))), dt, edge, invDt);
        const __m128 pulseRest = blep4(wrapped4(_mm_sub_ps(t, _mm_set1_ps(0.36f))), dt, edge, invDt);
        const __m128 squareSign = select4(_mm_cmplt_ps(t, _mm_set1_ps(0.5f)), one, minusOne);
        const __m128 pulseSign = select4(_mm_cmplt_ps(t, _mm_set1_ps(0.36f)), one, minusOne);
        const __m128 square = _mm_sub_ps(_mm_add_ps(squareSign, r), squareRest);
        const __m128 pulse = _mm_sub_ps(_mm_add_ps(pulseSign, r), pulseRest);
        const __m128 saw = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(two, t), one), r);
        const __m128 listed = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(on + i)));
        _mm_store_ps(sq + i, select4(listed, square, _mm_load_ps(sq + i)));
        _mm_store_ps(pu + i, select4(listed, pulse, _mm_load_ps(pu + i)));
        _mm_store_ps(sa + i, select4(listed, saw, _mm_load_ps(sa + i)));
    }
#else
    for (int i = 0; i < 12; ++i)
    {
        if (on[i] == 0)
            continue;
        const float t = (float) (std::uint32_t) (phase[(std::size_t) i] << o) * toUnit;
        const float dt = dts[i], edge = edges[i], invDt = invDts[i];
        const float r = blep(t, dt, edge, invDt);
        sq[i] = (t < 0.5f ? 1.0f : -1.0f) + r - blep(wrapped(t - 0.5f), dt, edge, invDt);
        pu[i] = (t < 0.36f ? 1.0f : -1.0f) + r - blep(wrapped(t - 0.36f), dt, edge, invDt);
        sa[i] = 2.0f * t - 1.0f - r;
    }
#endif
}

TAVREL_AVX_CLONES void TransistorToneGenerator::tick(double f) noexcept
{
    if (!ready)
        return;
    if (!std::isfinite(f))
        f = 1.0;
    f = std::clamp(f, 0.97, 1.03);
    // With the vibrato off the factor is 1 every sample, and so are the steps.
    if (!stepsKnown || f != stepsFactor)
        updateSteps(f);
    // Tone n is pitch class n % 12 in octave n / 12: an octave's twelve tones
    // shift the twelve phases by the same amount. Every tone of an octave with
    // a listed tone is computed, and only the listed ones are written.
    for (int o = 0; o < 8; ++o)
        if (((activeOctaves >> o) & 1u) != 0)
            renderOctave(o);
    for (int i = 0; i < 12; ++i)
        phase[(std::size_t) i] += currentIncrement[(std::size_t) i];
}
} // namespace tavreldaw::organ
