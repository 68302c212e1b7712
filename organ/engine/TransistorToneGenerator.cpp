#include "organ/engine/TransistorToneGenerator.h"

#include "organ/engine/OrganRandom.h"
#include "organ/engine/ProcessorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    // Eight lanes pay only where the tick is also built for AVX (as
    // ProcessorClones.h builds it) and the processor has it: four lanes
    // doing the work of eight would cost more than the octaves it saves.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    eightLanes = __builtin_cpu_supports("avx");
#endif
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
    // A listing follows every key that brings new tones, so the masks are
    // read a word at a time rather than tone by tone.
    const std::uint32_t before = activeOctaves;
    numActive = __builtin_popcountll(lowMask) + __builtin_popcount(highMask);
    activeOctaves = 0;
    for (int o = 0; o < 8; ++o)
    {
        // Tones 12 o .. 12 o + 11: of the low mask, the high one or both.
        const int first = o * 12;
        const std::uint64_t low = first < 64 ? lowMask >> first : 0;
        const std::uint64_t high = first + 12 > 64 ? (first >= 64 ? (std::uint64_t) highMask >> (first - 64)
                                                                  : (std::uint64_t) highMask << (64 - first))
                                                   : 0;
        if (((low | high) & 0xfffu) != 0)
            activeOctaves |= 1u << o;
    }
#if defined(__SSE2__)
    // Four tones at once: a byte of the mask in every lane, each lane keeping
    // its own bit.
    const __m128i bit = _mm_setr_epi32(1, 2, 4, 8);
    for (int j = 0; j < numTones; j += 4)
    {
        const std::uint32_t nibble = (std::uint32_t) ((j < 64 ? lowMask >> j : (std::uint64_t) highMask >> (j - 64)) & 0xfu);
        const __m128i lanes = _mm_and_si128(_mm_set1_epi32((int) nibble), bit);
        _mm_store_si128(reinterpret_cast<__m128i*>(toneOn.data() + j), _mm_cmpeq_epi32(lanes, bit));
    }
#else
    for (int j = 0; j < numTones; ++j)
    {
        const bool on = j < 64 ? ((lowMask >> j) & 1u) != 0 : ((highMask >> (j - 64)) & 1u) != 0;
        toneOn[(std::size_t) j] = on ? -1 : 0;
    }
#endif
    // Only listed octaves keep their steps current.
    if ((activeOctaves & ~before) != 0)
        stepsKnown = false;
}

void TransistorToneGenerator::updateSteps(double f) noexcept
{
    // One division per pitch class; an octave up halves the inverse step.
    // Every listed octave's steps are taken again from the increments: those
    // of an increment that did not change come out as they were. A step of
    // a whole cycle or more (or none) has no residual anywhere.
    static constexpr float octaveScale[8] = { 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f };
    // (float) (increment << o) is (float) increment times 2^o: scaling by a
    // power of two commutes with the rounding.
    static constexpr float octaveUp[8] = { 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f, 128.0f };
    alignas(16) float inverseStep[12], incrementAsFloat[12];
    for (int i = 0; i < 12; ++i)
    {
        // The rounded value is positive (f is at least 0.97), where cutting
        // off the fraction is the floor.
        const auto increment = (std::uint32_t) (std::int64_t) ((double) baseIncrement[(std::size_t) i] * f + 0.5);
        currentIncrement[(std::size_t) i] = increment;
        inverseStep[i] = increment > 0 ? (float) (4294967296.0 / increment) : 0.0f;
        incrementAsFloat[i] = (float) increment;
    }
    for (int o = 0; o < 8; ++o)
    {
        if (((activeOctaves >> o) & 1u) == 0)
            continue; // done when the octave is listed again
        const std::size_t first = (std::size_t) (o * 12);
#if defined(__SSE2__)
        // Four pitch classes at a time. increment << o is below a whole
        // cycle when no bit is shifted out of 32: increment >> (32 - o) is 0
        // (a shift by 32 gives 0).
        const __m128i shiftOut = _mm_cvtsi32_si128(32 - o), none = _mm_setzero_si128();
        const __m128 up = _mm_set1_ps(octaveUp[o]), scale = _mm_set1_ps(octaveScale[o]);
        const __m128 unit = _mm_set1_ps(toUnit), one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
        for (std::size_t i = 0; i < 12; i += 4)
        {
            const __m128i increment = _mm_loadu_si128(reinterpret_cast<const __m128i*>(currentIncrement.data() + i));
            const __m128 bandLimited = _mm_castsi128_ps(
                _mm_andnot_si128(_mm_cmpeq_epi32(increment, none), _mm_cmpeq_epi32(_mm_srl_epi32(increment, shiftOut), none)));
            const __m128 step = _mm_mul_ps(_mm_mul_ps(_mm_load_ps(incrementAsFloat + i), up), unit);
            const __m128 dt = _mm_or_ps(_mm_and_ps(bandLimited, step), _mm_andnot_ps(bandLimited, minusOne));
            _mm_storeu_ps(toneStep.data() + first + i, dt);
            _mm_storeu_ps(toneEdge.data() + first + i, _mm_sub_ps(one, dt));
            _mm_storeu_ps(toneInverseStep.data() + first + i, _mm_and_ps(bandLimited, _mm_mul_ps(_mm_load_ps(inverseStep + i), scale)));
        }
#else
        for (std::size_t i = 0; i < 12; ++i)
        {
            const std::uint32_t increment = currentIncrement[i];
            const bool bandLimited = increment > 0 && ((std::uint64_t) increment << o) < 4294967296ull;
            const float dt = bandLimited ? (incrementAsFloat[i] * octaveUp[o]) * toUnit : -1.0f;
            toneStep[first + i] = dt;
            toneEdge[first + i] = 1.0f - dt;
            toneInverseStep[first + i] = bandLimited ? inverseStep[i] * octaveScale[o] : 0.0f;
        }
#endif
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

#if defined(__SSE2__)
// Eight lanes with their helpers, always inlined: eight lanes by value, out
// of line, would pass through memory in a build without AVX, where they are
// done four at a time. The compiler warns of that at the end of the file.
#if defined(__GNUC__) // and clang
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
// The octave pairs only run where the processor has AVX (eightLanes): with
// GCC on x86-64 they are built for it alone, whichever clone of the tick
// calls them, so that a choice between two vectors is one blend rather than
// three logical operations, and a test of eight lanes one instruction.
// They are the compiler's own built-ins rather than those of immintrin.h:
// that header, compiled with the other engines built alongside this file,
// changed how the compiler laid out their code, and made it dearer.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define TAVREL_TONE_PAIRS_AVX 1
#define TAVREL_TONE_PAIRS_TARGET __attribute__((target("avx")))
#else
#define TAVREL_TONE_PAIRS_AVX 0
#define TAVREL_TONE_PAIRS_TARGET
#endif
namespace
{
using ToneOctet = float __attribute__((vector_size(32)));
using ToneOctetMask = std::int32_t __attribute__((vector_size(32)));

TAVREL_TONE_PAIRS_TARGET __attribute__((always_inline)) inline ToneOctet toneJoined(__m128 low, __m128 high) noexcept
{
    ToneOctet r;
    std::memcpy(&r, &low, sizeof low);
    std::memcpy(reinterpret_cast<char*>(&r) + sizeof low, &high, sizeof high);
    return r;
}

TAVREL_TONE_PAIRS_TARGET __attribute__((always_inline)) inline ToneOctet toneLoad(const void* p) noexcept
{
    ToneOctet r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

// a where the mask is set, b where it is clear, for a listing's mask read
// from memory (a blend of it would be taken apart lane by lane).
TAVREL_TONE_PAIRS_TARGET __attribute__((always_inline)) inline ToneOctet toneKept(ToneOctetMask m, ToneOctet a, ToneOctet b) noexcept
{
    return (ToneOctet) ((m & (ToneOctetMask) a) | (~m & (ToneOctetMask) b));
}

// The same for a comparison's mask: all bits or none in each lane, for which
// the blend, which reads each lane's sign bit, keeps the same bits as the
// logical operations.
TAVREL_TONE_PAIRS_TARGET __attribute__((always_inline)) inline ToneOctet toneSelect(ToneOctetMask m, ToneOctet a, ToneOctet b) noexcept
{
#if TAVREL_TONE_PAIRS_AVX
    return (ToneOctet) __builtin_ia32_blendvps256((ToneOctet) b, (ToneOctet) a, (ToneOctet) m);
#else
    return (ToneOctet) ((m & (ToneOctetMask) a) | (~m & (ToneOctetMask) b));
#endif
}

// Whether a lane of the mask is true: the top bits of all eight lanes.
TAVREL_TONE_PAIRS_TARGET __attribute__((always_inline)) inline bool anyToneLane(ToneOctetMask m) noexcept
{
#if TAVREL_TONE_PAIRS_AVX
    return __builtin_ia32_vtestzps256((ToneOctet) m, (ToneOctet) m) == 0;
#else
    using QuarterMask = std::int32_t __attribute__((vector_size(16)));
    const QuarterMask either = __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
    return _mm_movemask_ps(_mm_castsi128_ps((__m128i) either)) != 0;
#endif
}

// blep4 on eight lanes: the same operations in the same order. A lane near
// no step gives +0 (no bit of either side is kept), so where `rare` says
// steps are seldom near, eight such lanes give +0 without the two sides.
TAVREL_TONE_PAIRS_TARGET __attribute__((always_inline)) inline ToneOctet blep8(ToneOctet x, ToneOctet dt, ToneOctet edge, ToneOctet invDt,
                                                                               bool rare) noexcept
{
    const ToneOctetMask early = x < dt;
    const ToneOctetMask late = x > edge;
    if (rare && !anyToneLane(early | late))
        return ToneOctet {};
    const ToneOctet u = x * invDt;
    const ToneOctet rising = (2.0f * u - u * u) - 1.0f;
    const ToneOctet v = (x - 1.0f) * invDt;
    const ToneOctet falling = (v * v + 2.0f * v) + 1.0f;
    return toneSelect(early, rising, (ToneOctet) (late & (ToneOctetMask) falling));
}

TAVREL_TONE_PAIRS_TARGET __attribute__((always_inline)) inline ToneOctet wrapped8(ToneOctet x) noexcept
{
    return toneSelect(x < 0.0f, x + 1.0f, x);
}
} // namespace
#endif

#if defined(__SSE2__)
TAVREL_TONE_PAIRS_TARGET __attribute__((always_inline)) inline void TransistorToneGenerator::renderOctavePair(int o) noexcept
{
    // Octaves o and o + 1 (o even) are 24 tones in a row, three runs of
    // eight: eight lanes do the work of two runs of four, each lane the
    // arithmetic of its own tone. The tones of an unlisted octave are
    // computed from what their steps last were and not written.
    const std::size_t first = (std::size_t) (o * 12);
    // A tone is near a step of its wave in about two of every 1 / step
    // samples: below C7 (at 48 kHz a step of at most 0.042 of a cycle) eight
    // tones mostly have none near, and their residuals are skipped when none
    // has; above it that is seldom so, and the test would only add to them.
    const bool rare = o < 6;
    // (float) of an unsigned phase: both 16-bit halves convert exactly and
    // their sum rounds once, as the conversion of the whole does.
    const __m128i low16 = _mm_set1_epi32(0xffff);
    const __m128 half = _mm_set1_ps(65536.0f), unit = _mm_set1_ps(toUnit);
    __m128 t4[6];
    for (int h = 0; h < 2; ++h)
    {
        const __m128i shift = _mm_cvtsi32_si128(o + h);
        for (int i = 0; i < 3; ++i)
        {
            const __m128i p = _mm_sll_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(phase.data() + 4 * i)), shift);
            const __m128 whole = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(p, 16)), half),
                                            _mm_cvtepi32_ps(_mm_and_si128(p, low16)));
            t4[h * 3 + i] = _mm_mul_ps(whole, unit);
        }
    }
    for (int m = 0; m < 3; ++m)
    {
        const std::size_t at = first + (std::size_t) (8 * m);
        const ToneOctet t = toneJoined(t4[2 * m], t4[2 * m + 1]);
        const ToneOctet dt = toneLoad(toneStep.data() + at), edge = toneLoad(toneEdge.data() + at);
        const ToneOctet invDt = toneLoad(toneInverseStep.data() + at);
        const ToneOctet r = blep8(t, dt, edge, invDt, rare);
        const ToneOctet squareRest = blep8(wrapped8(t - 0.5f), dt, edge, invDt, rare);
        const ToneOctet pulseRest = blep8(wrapped8(t - 0.36f), dt, edge, invDt, rare);
        const ToneOctet one = ToneOctet {} + 1.0f, minusOne = ToneOctet {} - 1.0f;
        const ToneOctet squareSign = toneSelect(t < 0.5f, one, minusOne);
        const ToneOctet pulseSign = toneSelect(t < 0.36f, one, minusOne);
        const ToneOctet square = (squareSign + r) - squareRest;
        const ToneOctet pulse = (pulseSign + r) - pulseRest;
        const ToneOctet saw = (2.0f * t - 1.0f) - r;
        ToneOctetMask listed;
        std::memcpy(&listed, toneOn.data() + at, sizeof listed);
        const ToneOctet sq = toneKept(listed, square, toneLoad(squares.data() + at));
        const ToneOctet pu = toneKept(listed, pulse, toneLoad(pulses.data() + at));
        const ToneOctet sa = toneKept(listed, saw, toneLoad(saws.data() + at));
        std::memcpy(squares.data() + at, &sq, sizeof sq);
        std::memcpy(pulses.data() + at, &pu, sizeof pu);
        std::memcpy(saws.data() + at, &sa, sizeof sa);
    }
}
#endif

#if defined(__SSE2__)
TAVREL_TONE_PAIRS_TARGET void TransistorToneGenerator::renderOctavePairs() noexcept
{
    // Each pair laid out on its own, so that its octave is a constant.
#pragma GCC unroll 4
    for (int o = 0; o < 8; o += 2)
        if (((activeOctaves >> o) & 3u) != 0)
            renderOctavePair(o);
}
#endif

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
    // a listed tone is computed (with eight lanes, of a pair of octaves), and
    // only the listed ones are written.
#if defined(__SSE2__)
    if (eightLanes)
        renderOctavePairs();
    else
#endif
        for (int o = 0; o < 8; ++o)
            if (((activeOctaves >> o) & 1u) != 0)
                renderOctave(o);
    for (int i = 0; i < 12; ++i)
        phase[(std::size_t) i] += currentIncrement[(std::size_t) i];
}
} // namespace tavreldaw::organ
