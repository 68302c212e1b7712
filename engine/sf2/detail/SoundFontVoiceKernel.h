#pragma once

#include <cstddef>
#include <cstdint>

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
// The playback step is limited to 1e6 samples per output sample by the caller.
inline Phase toPhaseStep(double step) noexcept
{
    return step > 0.0 ? static_cast<Phase>(step * phaseOne) : 0;
}

// The per-sample part of one voice's control step: linear interpolation of the
// 16-bit sample data with the voice's loop, the optional two-pole low-pass and the
// panned sum into the output. Runs of samples that cannot meet the loop end or the
// sample end go through a loop without those checks. Thread: the synthesizer's.
struct VoiceKernel
{
    struct Filter
    {
        double a0, a1, b1, b2, z1, z2;
    };

    const int16_t* input;
    Phase step;
    float ampL, ampR, ampMono; // gains at the run's first sample, including the 16-bit scale
    int stride;                // 2 interleaved, 1 otherwise
    // Change of each gain per sample: an envelope moving within a control step
    // glides across it instead of jumping at its edge (a fast release would
    // otherwise fall in audible stairs).
    float rampL = 0.0f, rampR = 0.0f, rampMono = 0.0f;

    // Renders up to `count` samples from `phase`, stopping early at the sample end.
    // A loop is active when loopStart < loopEnd: the sample at loopEnd is
    // interpolated towards loopStart, and a position past loopEnd + 1 moves back by
    // the loop's length. outR is null in mono output.
    void run(Phase& phase, Phase endPhase, uint32_t loopStart, uint32_t loopEnd, int count, bool filtered,
             float*& outL, float*& outR, Filter& f) const noexcept
    {
        if (rampL != 0.0f || rampR != 0.0f || rampMono != 0.0f)
            dispatch<true>(phase, endPhase, loopStart, loopEnd, count, filtered, outL, outR, f);
        else
            dispatch<false>(phase, endPhase, loopStart, loopEnd, count, filtered, outL, outR, f);
    }

private:
    template <bool Ramped>
    void dispatch(Phase& phase, Phase endPhase, uint32_t loopStart, uint32_t loopEnd, int count, bool filtered,
                  float*& outL, float*& outR, Filter& f) const noexcept
    {
        if (filtered)
            outR != nullptr ? runLoop<true, true, Ramped>(phase, endPhase, loopStart, loopEnd, count, outL, outR, f)
                            : runLoop<true, false, Ramped>(phase, endPhase, loopStart, loopEnd, count, outL, outR, f);
        else
            outR != nullptr ? runLoop<false, true, Ramped>(phase, endPhase, loopStart, loopEnd, count, outL, outR, f)
                            : runLoop<false, false, Ramped>(phase, endPhase, loopStart, loopEnd, count, outL, outR, f);
    }

    // Samples from `phase` on (the current one included) whose position stays below
    // `limit`, at most `cap`.
    int samplesBelow(Phase phase, Phase limit, int cap) const noexcept
    {
        if (phase >= limit)
            return 0;
        if (step == 0)
            return cap;
        const Phase n = (limit - phase + step - 1) / step;
        return n < static_cast<Phase>(cap) ? static_cast<int>(n) : cap;
    }

    // The low-pass inside a run, whose coefficients do not change within it: the
    // same two-pole recurrence as Filter's, with the last input and output and the
    // last two values of the second state kept apart, so that each output waits on
    // the previous one for one multiply and one subtraction only (the stored form
    // makes it wait for a multiply and two additions). In exact arithmetic both give
    // the same outputs; the stored form is taken back at the run's end.
    struct RunFilter
    {
        double a0, a1, b1, b2;
        double xPrev, yPrev, z2Prev, z2;

        explicit RunFilter(const Filter& f) noexcept
            : a0(f.a0), a1(f.a1), b1(f.b1), b2(f.b2), xPrev(0), yPrev(0), z2Prev(f.z1), z2(f.z2)
        {}

        double operator()(double x) noexcept
        {
            const double y = ((a0 * x + a1 * xPrev) + z2Prev) - b1 * yPrev;
            z2Prev = z2;
            z2 = a0 * x - b2 * y;
            xPrev = x;
            yPrev = y;
            return y;
        }

        void storeInto(Filter& f) const noexcept
        {
            f.z1 = (a1 * xPrev + z2Prev) - b1 * yPrev;
            f.z2 = z2;
        }
    };

    // `index`: the sample's place in the run, for the gains' glide.
    template <bool Filtered, bool Stereo, bool Ramped>
    inline void one(float s0, float s1, Phase phase, int index, float*& outL, float*& outR,
                    RunFilter& f) const noexcept
    {
        // The top 24 bits of the fraction are exact in a float.
        const float alpha = static_cast<float>(static_cast<uint32_t>(phase) >> 8) * (1.0f / 16777216.0f);
        float x = s0 + (s1 - s0) * alpha;
        if constexpr (Filtered)
            x = static_cast<float>(f(x));
        const float at = Ramped ? static_cast<float>(index) : 0.0f;
        if constexpr (Stereo)
        {
            *outL += (Ramped ? ampL + rampL * at : ampL) * x;
            *outR += (Ramped ? ampR + rampR * at : ampR) * x;
            outR += stride;
        }
        else
            *outL += (Ramped ? ampMono + rampMono * at : ampMono) * x;
        outL += stride;
    }

    template <bool Filtered, bool Stereo, bool Ramped>
    void runLoop(Phase& phase, Phase endPhase, uint32_t loopStart, uint32_t loopEnd, int count, float*& outL,
                 float*& outR, Filter& f) const noexcept
    {
        const bool looping = loopStart < loopEnd;
        const Phase loopLimit = (static_cast<Phase>(loopEnd) + 1) << 32;
        const Phase loopLength = (static_cast<Phase>(loopEnd - loopStart) + 1) << 32;
        // While looping, positions below loopEnd never need the loop (and lie before
        // the end, which the loop never passes); otherwise positions below the end.
        const Phase plainLimit = looping ? static_cast<Phase>(loopEnd) << 32 : endPhase;
        RunFilter s(f);
        int k = 0;
        while (k < count && phase < endPhase)
        {
            const int n = samplesBelow(phase, plainLimit, count - k);
            if (n == 0)
            {
                // The loop's last sample, interpolated towards the loop's start.
                const auto i = static_cast<size_t>(phase >> 32);
                one<Filtered, Stereo, Ramped>(input[i], input[loopStart], phase, k, outL, outR, s);
                phase += step;
                if (phase >= loopLimit)
                    phase -= loopLength;
                ++k;
                continue;
            }
            for (int j = 0; j < n; ++j)
            {
                const auto i = static_cast<size_t>(phase >> 32);
                one<Filtered, Stereo, Ramped>(input[i], input[i + 1], phase, k + j, outL, outR, s);
                phase += step;
            }
            k += n;
            if (looping && phase >= loopLimit)
                phase -= loopLength;
        }
        if constexpr (Filtered)
            s.storeInto(f);
    }
};
} // namespace tavrelsf2::detail
