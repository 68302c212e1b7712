#pragma once

#include "engine/sf2/detail/SoundFontKernelFilter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavrelsf2::detail
{
// Sample position as 32.32 fixed point: whole samples above, the fraction below.
// Banks are at most 512 MiB, so positions stay far below 2^31 samples.
using Phase = uint64_t;
constexpr double phaseOne = 4294967296.0; // 2^32

inline Phase toPhase(double position) noexcept
{
    return position > 0.0 ? static_cast<Phase>(position * phaseOne) : 0;
}
inline double fromPhase(Phase phase) noexcept
{
    return static_cast<double>(phase) / phaseOne;
}
// The phase a voice keeps between renders: what its position as a double,
// fromPhase and back, would give. Below 2^53 a phase is exact in a double, so
// the conversions are only needed for positions past 2^21 samples; a render of
// a few samples for every voice of a burst paid for both at every render.
inline Phase keptPhase(Phase phase) noexcept
{
    return phase < (Phase(1) << 53) ? phase : toPhase(fromPhase(phase));
}
// The playback step is limited to 1e6 samples per output sample by the caller,
// so that its phase lies below 2^52: a signed conversion holds it, without the
// unsigned conversion's test for 2^63 (a step is made at every render of
// every voice while the pitch moves).
inline Phase toPhaseStep(double step) noexcept
{
    return step > 0.0 ? static_cast<Phase>(static_cast<int64_t>(step * phaseOne)) : 0;
}

// One voice's share of a run of the lane kernel (renderLanes).
struct KernelLane
{
    Phase phase;    // the run's first position; the position after the run on return
    Phase step;     // per output sample
    Phase endPhase; // the sample's end: the voice stops there
    uint32_t loopStart, loopEnd; // a loop when loopStart < loopEnd
    // Gains at the run's first sample, including the 16-bit scale, and their
    // change per sample: an envelope moving within a control step glides across
    // it instead of jumping at its edge (a fast release would otherwise fall in
    // audible stairs). The right gain is unused in mono output.
    float gainL, gainR, rampL, rampR;
    KernelFilter* filter; // used when the run is filtered
};

namespace lanes
{
// Values of N voices side by side, so that the arithmetic of the lanes goes
// through the processor's vector instructions together; one lane is plain
// scalars.
template <int N>
struct Vectors
{
    static_assert(N == 2 || N == 4, "lanes fill whole vector registers of doubles");
    typedef int32_t Int __attribute__((vector_size(N * sizeof(int32_t))));
    typedef uint32_t Unsigned __attribute__((vector_size(N * sizeof(uint32_t))));
    typedef float Float __attribute__((vector_size(N * sizeof(float))));
    typedef double Double __attribute__((vector_size(N * sizeof(double))));
};
template <>
struct Vectors<1>
{
    using Int = int32_t;
    using Unsigned = uint32_t;
    using Float = float;
    using Double = double;
};

template <class V>
inline auto get(const V& v, int lane) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        return v;
    else
        return v[lane];
}
template <class V, class T>
inline void set(V& v, int lane, T value) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        v = value;
    else
        v[lane] = value;
}
template <class To, class From>
inline To convert(const From& v) noexcept
{
    if constexpr (std::is_arithmetic_v<From>)
        return static_cast<To>(v);
    else
        return __builtin_convertvector(v, To);
}

// Samples from `phase` on (the current one included) whose position stays below
// `limit`, at most `cap`.
inline int samplesBelow(Phase phase, Phase limit, Phase step, int cap) noexcept
{
    if (phase >= limit)
        return 0;
    // Most runs end far from the limit: when cap - 1 steps stay below it, all
    // cap samples do, which one product tells without the division (every lane
    // of every run asks, and a 64-bit division is slow).
    Phase reach = 0;
    if (cap > 0 && !__builtin_mul_overflow(step, static_cast<Phase>(cap - 1), &reach) && reach < limit - phase)
        return cap;
    if (step == 0)
        return cap;
    const Phase n = (limit - phase + step - 1) / step;
    return n < static_cast<Phase>(cap) ? static_cast<int>(n) : cap;
}

#if defined(__x86_64__)
// Four lanes' floats widened to doubles in one instruction: the compiler's
// generic conversion splits it into halves and joins them (four), in every
// filtered sample. Only four lanes reach it, and those run on processors with
// AVX2 alone (renderFourLanes); by reference, so that no AVX vector passes
// through a call of code compiled without it.
__attribute__((target("avx2"))) inline void widenFour(const Vectors<4>::Float& in, Vectors<4>::Double& out) noexcept
{
    out = _mm256_cvtps_pd(in);
}
#endif

// The low-pass inside a run, whose coefficients do not change within it: the
// same two-pole recurrence as KernelFilter's, with the last input and output and
// the last two values of the second state kept apart, so that each output waits
// on the previous one for one multiply and one subtraction only (the stored form
// makes it wait for a multiply and two additions). In exact arithmetic both give
// the same outputs; the stored form is taken back at the run's end. N lanes.
template <int N>
struct RunLowPass
{
    using Float = typename Vectors<N>::Float;
    using Double = typename Vectors<N>::Double;

    Double a0 {}, a1 {}, b1 {}, b2 {};
    Double xPrev {}, yPrev {}, z2Prev {}, z2 {};

    void load(int l, const KernelFilter& f) noexcept
    {
        set(a0, l, f.a0);
        set(a1, l, f.a1);
        set(b1, l, f.b1);
        set(b2, l, f.b2);
        set(z2Prev, l, f.z1);
        set(z2, l, f.z2);
    }

    // In single precision, worked in double. (Four lanes' doubles never pass
    // through a function's arguments or result: without AVX that is a
    // different calling convention, which the compiler warns about.)
    Float operator()(Float in) noexcept
    {
        Double x;
        if constexpr (N == 1)
            x = in;
#if defined(__x86_64__)
        else if constexpr (N == 4)
            widenFour(in, x);
#endif
        else
            x = __builtin_convertvector(in, Double);
        const Double y = ((a0 * x + a1 * xPrev) + z2Prev) - b1 * yPrev;
        z2Prev = z2;
        z2 = a0 * x - b2 * y;
        xPrev = x;
        yPrev = y;
        if constexpr (N == 1)
            return static_cast<float>(y);
        else
            return __builtin_convertvector(y, Float);
    }

    void store(int l, KernelFilter& f) const noexcept
    {
        f.z1 = get((a1 * xPrev + z2Prev) - b1 * yPrev, l);
        f.z2 = get(z2, l);
    }

    // Lane l alone, as it stands: going on from here gives what this would.
    RunLowPass<1> lane(int l) const noexcept
    {
        return { get(a0, l), get(a1, l), get(b1, l), get(b2, l), get(xPrev, l), get(yPrev, l), get(z2Prev, l),
                 get(z2, l) };
    }
};

// The per-sample part of a control step for N voices at once: linear
// interpolation of the 16-bit sample data with each voice's loop, the optional
// two-pole low-pass and the panned sum into the shared output. Each voice's
// low-pass output waits on its previous one; voices side by side give the
// processor independent chains to overlap. Runs of samples that meet no loop end
// or sample end go through a loop without those checks.
template <int N, bool Filtered, bool Stereo, bool Ramped>
class Group
{
    using Int = typename Vectors<N>::Int;
    using Unsigned = typename Vectors<N>::Unsigned;
    using Float = typename Vectors<N>::Float;

    struct Gains
    {
        Float left {}, right {}, rampL {}, rampR {};
    };

public:
    Group(const int16_t* input, KernelLane* lanes, float* outL, float* outR, int stride) noexcept
        : input(input), lanes(lanes), outL(outL), outR(outR), stride(stride)
    {
        for (int l = 0; l < N; ++l)
        {
            const KernelLane& v = lanes[l];
            phase[l] = v.phase;
            step[l] = v.step;
            endPhase[l] = v.endPhase;
            loopStart[l] = v.loopStart;
            looping[l] = v.loopStart < v.loopEnd;
            loopLimit[l] = (static_cast<Phase>(v.loopEnd) + 1) << 32;
            loopLength[l] = (static_cast<Phase>(v.loopEnd - v.loopStart) + 1) << 32;
            // While looping, positions below loopEnd never need the loop (and lie
            // before the end, which the loop never passes); otherwise positions
            // below the end.
            plainLimit[l] = looping[l] ? static_cast<Phase>(v.loopEnd) << 32 : v.endPhase;
            set(fraction, l, static_cast<uint32_t>(v.phase));
            set(fractionStep, l, static_cast<uint32_t>(v.step));
            set(gains.left, l, v.gainL);
            set(gains.right, l, v.gainR);
            set(gains.rampL, l, v.rampL);
            set(gains.rampR, l, v.rampR);
            if constexpr (Filtered)
                filter.load(l, *v.filter);
        }
    }

    // Renders the run's `count` samples: the lanes side by side until one
    // reaches its sample's end, then each of the others alone, its filter going
    // on from where it stood (storing the filter and starting it again would
    // round differently from a lane that ran alone all along). Returns how many
    // samples the first lane rendered.
    int runAll(int count) noexcept
    {
        const int k = runFrom(0, count);
        if constexpr (N == 1)
            return k;
        else
        {
            int first = k;
            if (k < count)
                for (int l = 0; l < N; ++l)
                {
                    Group<1, Filtered, Stereo, Ramped> alone(input, lanes + l, outL, outR, stride);
                    if constexpr (Filtered)
                        alone.continueFilter(filter.lane(l));
                    const int done = alone.runFrom(k, count);
                    if (l == 0)
                        first = done;
                }
            return first;
        }
    }

    // Takes a running filter state over from a larger group (see runAll).
    void continueFilter(const RunLowPass<N>& running) noexcept { filter = running; }

    // Renders output samples from..count-1 (indices within the run) until a
    // lane reaches its sample's end; returns the index it stopped at.
    int runFrom(int from, int count) noexcept
    {
        // A copy the output's stores cannot be taken to change, so that it
        // stays in registers.
        const Gains g = gains;
        int k = from;
        while (k < count)
        {
            int n = count - k;
            bool ended = false;
            for (int l = 0; l < N; ++l)
            {
                ended = ended || phase[l] >= endPhase[l];
                const int below = samplesBelow(phase[l], plainLimit[l], step[l], n);
                n = below < n ? below : n;
            }
            if (ended)
                break;
            if (n == 0)
            {
                // A lane is at its loop's last sample, interpolated towards the
                // loop's start.
                sampleAtLoopEnds(k, g);
                ++k;
                continue;
            }
            const int stop = k + n;
            if constexpr (quads)
                if (stride == 1)
                    for (; k + 4 <= stop; k += 4)
                        plainQuad(k, g);
            for (; k < stop; ++k)
                plainSample(k, g);
            for (int l = 0; l < N; ++l)
                if (looping[l] && phase[l] >= loopLimit[l])
                    phase[l] -= loopLength[l];
        }
        for (int l = 0; l < N; ++l)
        {
            lanes[l].phase = phase[l];
            if constexpr (Filtered)
                filter.store(l, *lanes[l].filter);
        }
        return k;
    }

private:
#if defined(__SSE2__)
    // Four lanes into outputs of one float a sample go four samples at a time
    // (see plainQuad).
    static constexpr bool quads = N == 4;
#else
    static constexpr bool quads = false;
#endif

    void plainSample(int k, const Gains& g) noexcept
    {
        Int s0, s1;
        plainPairs(s0, s1, std::make_index_sequence<N>());
        mix(s0, s1, fractions(), k, g);
    }

    // Each lane's two neighbouring samples come from one 32-bit read, split
    // into the first (low half: the data is little-endian) and the next (high
    // half), both sign-extended: the same values as two 16-bit reads, with half
    // the reads and insertions into the vectors. Only four lanes: two lanes'
    // halves split more slowly than the compiler builds them from 16-bit
    // reads (the two-lane runs took twice as long). The lanes are written out one
    // by one (here and in fractions), so that each vector is built in
    // registers rather than lane by lane through memory.
    template <size_t... L>
    void plainPairs(Int& s0, Int& s1, std::index_sequence<L...>) noexcept
    {
        if constexpr (N >= 4 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        {
            const Unsigned pairs { pairAt(static_cast<size_t>(phase[L] >> 32))... };
            s0 = reinterpret_cast<Int>(pairs << 16) >> 16;
            s1 = reinterpret_cast<Int>(pairs) >> 16;
        }
        else
        {
            const size_t i[N] = { static_cast<size_t>(phase[L] >> 32)... };
            s0 = Int { input[i[L]]... };
            s1 = Int { input[i[L] + 1]... };
        }
    }

    uint32_t pairAt(size_t i) const noexcept
    {
        uint32_t pair;
        std::memcpy(&pair, input + i, sizeof pair);
        return pair;
    }

#if defined(__SSE2__)
    // Four output samples from k on for four lanes, the outputs one float a
    // sample apart. Each sample's four lane products are worked out as in
    // plainSample; a transpose then gives each lane's products for the four
    // samples side by side, and the outputs take them lane after lane as
    // whole vectors: every sample still adds the lanes in their order, the
    // same additions as plainSample's one lane at a time, without moving each
    // product out of its vector on its own.
    void plainQuad(int k, const Gains& g) noexcept
    {
        __m128 left[4], right[4];
        // Written out sample by sample: a loop kept the products in memory.
        quadSample(k, 0, g, left, right);
        quadSample(k, 1, g, left, right);
        quadSample(k, 2, g, left, right);
        quadSample(k, 3, g, left, right);
        addQuad(outL + k, left);
        if constexpr (Stereo)
            addQuad(outR + k, right);
    }

    void quadSample(int k, int j, const Gains& g, __m128 (&left)[4], __m128 (&right)[4]) noexcept
    {
        Int s0, s1;
        plainPairs(s0, s1, std::make_index_sequence<N>());
        const Float x = voiced(s0, s1, fractions());
        const float at = Ramped ? static_cast<float>(k + j) : 0.0f;
        left[j] = (Ramped ? g.left + g.rampL * at : g.left) * x;
        if constexpr (Stereo)
            right[j] = (Ramped ? g.right + g.rampR * at : g.right) * x;
    }

    // out[j] += p[j][0], then p[j][1], p[j][2] and p[j][3], for j in 0..3.
    static void addQuad(float* out, __m128 (&p)[4]) noexcept
    {
        const __m128 t0 = _mm_unpacklo_ps(p[0], p[1]); // p00 p10 p01 p11
        const __m128 t1 = _mm_unpacklo_ps(p[2], p[3]); // p20 p30 p21 p31
        const __m128 t2 = _mm_unpackhi_ps(p[0], p[1]); // p02 p12 p03 p13
        const __m128 t3 = _mm_unpackhi_ps(p[2], p[3]); // p22 p32 p23 p33
        __m128 sum = _mm_loadu_ps(out);
        sum = _mm_add_ps(sum, _mm_movelh_ps(t0, t1)); // lane 0 of the four samples
        sum = _mm_add_ps(sum, _mm_movehl_ps(t1, t0)); // lane 1
        sum = _mm_add_ps(sum, _mm_movelh_ps(t2, t3)); // lane 2
        sum = _mm_add_ps(sum, _mm_movehl_ps(t3, t2)); // lane 3
        _mm_storeu_ps(out, sum);
    }
#endif

    void sampleAtLoopEnds(int k, const Gains& g) noexcept
    {
        Int s0 {}, s1 {};
        for (int l = 0; l < N; ++l)
        {
            const auto i = static_cast<size_t>(phase[l] >> 32);
            set(s0, l, input[i]);
            set(s1, l, input[phase[l] >= plainLimit[l] ? loopStart[l] : i + 1]);
        }
        mix(s0, s1, fractions(), k, g);
        for (int l = 0; l < N; ++l)
            if (looping[l] && phase[l] >= loopLimit[l])
                phase[l] -= loopLength[l];
    }

    // The top 24 bits of each lane's fraction (exact in a float); steps the lanes.
    Int fractions() noexcept
    {
        return fractions(std::make_index_sequence<N>());
    }

    template <size_t... L>
    Int fractions(std::index_sequence<L...>) noexcept
    {
        const Int top = convert<Int>(fraction >> 8);
        fraction += fractionStep;
        ((phase[L] += step[L]), ...);
        return top;
    }

    // The lanes' interpolated and filtered values of one output sample.
    Float voiced(Int s0, Int s1, Int frac) noexcept
    {
        const Float alpha = convert<Float>(frac) * (1.0f / 16777216.0f);
        const Float first = convert<Float>(s0);
        Float x = first + (convert<Float>(s1) - first) * alpha;
        if constexpr (Filtered)
            x = filter(x);
        return x;
    }

    // One output sample: `k` is its index in the run, for the gains' glide. The
    // lanes add into the output one after another, in their order.
    void mix(Int s0, Int s1, Int frac, int k, const Gains& g) noexcept
    {
        const Float x = voiced(s0, s1, frac);
        const float at = Ramped ? static_cast<float>(k) : 0.0f;
        const Float left = (Ramped ? g.left + g.rampL * at : g.left) * x;
        float* l = outL + static_cast<ptrdiff_t>(k) * stride;
        float sumL = *l;
        for (int lane = 0; lane < N; ++lane)
            sumL += get(left, lane);
        *l = sumL;
        if constexpr (Stereo)
        {
            const Float right = (Ramped ? g.right + g.rampR * at : g.right) * x;
            float* r = outR + static_cast<ptrdiff_t>(k) * stride;
            float sumR = *r;
            for (int lane = 0; lane < N; ++lane)
                sumR += get(right, lane);
            *r = sumR;
        }
    }

    const int16_t* const input;
    KernelLane* const lanes;
    float* const outL;
    float* const outR;
    const int stride;
    Phase phase[N], step[N], endPhase[N], plainLimit[N], loopLimit[N], loopLength[N];
    uint32_t loopStart[N];
    bool looping[N];
    // The positions' and steps' fractions side by side, which step as the
    // positions' low halves do (a loop moves a position by whole samples).
    Unsigned fraction {}, fractionStep {};
    Gains gains;
    RunLowPass<N> filter;
};

template <int N, bool Filtered, bool Stereo>
inline int runGroup(const int16_t* input, KernelLane* lanes, int count, float* outL, float* outR, int stride) noexcept
{
    bool ramped = false;
    for (int l = 0; l < N; ++l)
        ramped = ramped || lanes[l].rampL != 0.0f || lanes[l].rampR != 0.0f;
    if (ramped)
        return Group<N, Filtered, Stereo, true>(input, lanes, outL, outR, stride).runAll(count);
    return Group<N, Filtered, Stereo, false>(input, lanes, outL, outR, stride).runAll(count);
}
} // namespace lanes

// Renders `count` samples of each of the N voices (1, 2 or 4: lanes[0..N-1]) into the output
// (outL[k * stride], and outR likewise unless it is null for mono output),
// adding to what is there. A voice stops early at its sample's end while the
// others go on. Each output sample receives the voices in their order, so the
// sums are exactly those of the voices rendered one after another. Returns how
// many samples the first voice rendered. Thread: the synthesizer's.
template <int N>
inline int renderLanes(const int16_t* input, KernelLane* lanes, int count, bool filtered, float* outL, float* outR,
                       int stride) noexcept
{
    using namespace lanes;
    if (filtered)
        return outR != nullptr ? runGroup<N, true, true>(input, lanes, count, outL, outR, stride)
                               : runGroup<N, true, false>(input, lanes, count, outL, outR, stride);
    return outR != nullptr ? runGroup<N, false, true>(input, lanes, count, outL, outR, stride)
                           : runGroup<N, false, false>(input, lanes, count, outL, outR, stride);
}

#if defined(__x86_64__)
// Four lanes fill the 256-bit registers of processors with AVX2 (without them
// each of the lanes' vectors would take two registers, more than there are).
// Everything the kernel calls is compiled into this function for AVX2; its
// arithmetic is the same IEEE operations in the same order (AVX2 brings no
// fused multiply-add), so the samples are those of the other lane counts. Call
// it only where fourLanesAvailable().
__attribute__((target("avx2"), flatten)) inline int renderFourLanes(const int16_t* input, KernelLane* lanes,
                                                                     int count, bool filtered, float* outL,
                                                                     float* outR, int stride) noexcept
{
    return renderLanes<4>(input, lanes, count, filtered, outL, outR, stride);
}

inline bool fourLanesAvailable() noexcept
{
    return __builtin_cpu_supports("avx2");
}
#else
inline int renderFourLanes(const int16_t* input, KernelLane* lanes, int count, bool filtered, float* outL,
                           float* outR, int stride) noexcept
{
    return renderLanes<4>(input, lanes, count, filtered, outL, outR, stride);
}

inline bool fourLanesAvailable() noexcept
{
    return false;
}
#endif

// The per-sample part of one voice's control step: the lane kernel with one
// lane. Thread: the synthesizer's thread.
struct VoiceKernel
{
    using Filter = KernelFilter;

    const int16_t* input;
    Phase step;
    float ampL, ampR, ampMono; // gains at the run's first sample, including the 16-bit scale
    int stride;                // 2 interleaved, 1 otherwise
    // Change of each gain per sample (see KernelLane).
    float rampL = 0.0f, rampR = 0.0f, rampMono = 0.0f;

    // Renders up to `count` samples from `phase`, stopping early at the sample end.
    // A loop is active when loopStart < loopEnd: the sample at loopEnd is
    // interpolated towards loopStart, and a position past loopEnd + 1 moves back by
    // the loop's length. outR is null in mono output. The output pointers move
    // past the rendered samples.
    void run(Phase& phase, Phase endPhase, uint32_t loopStart, uint32_t loopEnd, int count, bool filtered,
             float*& outL, float*& outR, Filter& f) const noexcept
    {
        const bool stereo = outR != nullptr;
        KernelLane lane { phase, step, endPhase, loopStart, loopEnd, stereo ? ampL : ampMono, ampR,
                          stereo ? rampL : rampMono, rampR, &f };
        const int rendered = renderLanes<1>(input, &lane, count, filtered, outL, outR, stride);
        phase = lane.phase;
        outL += static_cast<ptrdiff_t>(rendered) * stride;
        if (stereo)
            outR += static_cast<ptrdiff_t>(rendered) * stride;
    }
};
} // namespace tavrelsf2::detail
