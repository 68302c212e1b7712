#include "master/MasterLimiter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TAVREL_LIMITER_SSE 1
#endif

namespace
{
// Extra samples of the gain window beyond the lookahead: the long
// interpolator's estimate refers to a point about 72 samples back.
constexpr int windowExtra = 72;

float releaseCoefficientFor(double rate) noexcept
{
    return 1.0f - std::exp(-1.0f / ((float) rate * 0.12f));
}
} // namespace

MasterLimiter::MasterLimiter() : releaseCoeff(releaseCoefficientFor(48000.0)) {}

void MasterLimiter::prepare(double newSampleRate)
{
    if (!std::isfinite(newSampleRate))
        newSampleRate = 8000.0;
    sampleRate = std::max(newSampleRate, 8000.0);
    lookahead = std::max(74, (int) std::ceil(sampleRate * 0.003));
    const int a = (int) std::ceil(sampleRate * 0.0008);
    attackSamples = a < 1 ? 1 : std::min(a, lookahead - windowExtra);
    releaseCoeff = releaseCoefficientFor(sampleRate);
    detector.prepare();
    delayLeft.assign((size_t) lookahead, 0.0f);
    delayRight.assign((size_t) lookahead, 0.0f);
    // Room for a whole gain window behind the newest sample, a power of two
    // so that positions wrap with a mask.
    std::size_t ring = 1;
    while (ring < (std::size_t) (lookahead + windowExtra) + 1)
        ring *= 2;
    requiredRing.assign(ring, 1.0f);
    suffixMin.assign(ring, 1.0f);
    reset();
}

void MasterLimiter::reset() noexcept
{
    clearHistory();
    gain = 1.0f;
    targetGain = 1.0f;
    rampStep = 0.0f;
    rampRemaining = 0;
    safetyEvents = 0;
}

void MasterLimiter::clearHistory() noexcept
{
    std::fill(delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill(delayRight.begin(), delayRight.end(), 0.0f);
    detector.reset();
    writePos = 0;
    // Required gains are never above unity, so a window reaching back before
    // the first sample takes its minimum over the samples there are.
    std::fill(requiredRing.begin(), requiredRing.end(), 1.0f);
    std::fill(suffixMin.begin(), suffixMin.end(), 1.0f);
    ringPos = 0;
    windowPos = 0;
    prefixMin = 1.0f;
    zeroRun = 0;
    resting = false;
}

namespace
{
bool allZero(const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0f) // a NaN is not zero: it goes through the guard and is counted
            return false;
    return true;
}

// What the input guard turns into zero: zero itself and every non-finite sample.
inline bool guardsToZero(float x) noexcept
{
    return x == 0.0f || !std::isfinite(x);
}

// Samples at the end of the input that the guard makes zero on both sides,
// counted back from the last one (the zero run carried into the next block).
int trailingZeros(const float* left, const float* right, int n) noexcept
{
    int count = 0;
    while (count < n && guardsToZero(left[n - 1 - count]) && (right == nullptr || guardsToZero(right[n - 1 - count])))
        ++count;
    return count;
}

// Peak estimates in, required gains out: unity up to the ceiling, the
// ceiling over the peak above it (a peak estimate is finite and not below
// the sample itself, so the quotient lies in (0, 1)).
void requiredGains(float* x, int n) noexcept
{
    constexpr float c = MasterLimiter::detectionCeiling;
    int i = 0;
#if TAVREL_LIMITER_SSE
    const __m128 ceiling = _mm_set1_ps(c), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 peak = _mm_loadu_ps(x + i);
        const __m128 below = _mm_cmple_ps(peak, ceiling);
        const __m128 q = _mm_min_ps(_mm_max_ps(_mm_div_ps(ceiling, peak), zero), one);
        _mm_storeu_ps(x + i, _mm_or_ps(_mm_and_ps(below, one), _mm_andnot_ps(below, q)));
    }
#endif
    for (; i < n; ++i)
        x[i] = x[i] <= c ? 1.0f : std::clamp(c / x[i], 0.0f, 1.0f);
}

// Whether every sample lies within +-limit (a NaN does not): the guard then
// leaves them all as they are.
bool allWithin(const float* x, int n, float limit) noexcept
{
    int outside = 0;
    for (int i = 0; i < n; ++i)
        outside |= !(std::abs(x[i]) <= limit) ? 1 : 0;
    return outside == 0;
}
} // namespace

void MasterLimiter::process(juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0 || lookahead < 1 || delayLeft.empty())
    {
        if (!buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    const float gainBefore = gain;
    const bool stereo = numChannels >= 2;
    float* left = buffer.getWritePointer(0);
    float* right = stereo ? buffer.getWritePointer(1) : nullptr;

    if (resting)
    {
        // Zeros in, zeros out: full processing would read zeros from the
        // delay line at unity gain and leave the state as it is now.
        if (skipsSilence && allZero(left, numSamples) && (!stereo || allZero(right, numSamples)))
        {
            juce::FloatVectorOperations::clear(left, numSamples);
            if (stereo)
                juce::FloatVectorOperations::clear(right, numSamples);
            return;
        }
        resting = false;
    }

    // The zero run is read off the input's end before the output overwrites
    // it, so the sample loops carry no count.
    const int trailing = trailingZeros(left, right, numSamples);
    zeroRun = trailing == numSamples ? (int) std::min<std::int64_t>((std::int64_t) zeroRun + numSamples, 1 << 30)
                                     : trailing;

    // Pieces of at most maxBlock samples: guard the inputs, estimate all their
    // peaks in one pass of the detector, then run the gain sample by sample.
    constexpr int piece = TruePeakDetector::maxBlock;
    alignas(32) float inL[piece], inR[piece], required[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        float* outL = left + start;
        float* outR = stereo ? right + start : nullptr;

        // 1. Input guard: nothing non-finite or huge reaches any state.
        if (allWithin(outL, n, inputLimit) && (!stereo || allWithin(outR, n, inputLimit)))
        {
            std::copy(outL, outL + n, inL);
            std::copy(stereo ? outR : outL, (stereo ? outR : outL) + n, inR);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                bool replaced = false;
                inL[i] = guardInput(outL[i], replaced);
                inR[i] = stereo ? guardInput(outR[i], replaced) : inL[i];
                if (replaced)
                    ++safetyEvents;
            }
        }

        // 2-3. Required gain from the true-peak estimate.
        detector.pushBlock(inL, inR, n, detectionCeiling, required);
        requiredGains(required, n);

        runGain(required, inL, inR, outL, outR, n);
    }

    // Enough silence that the delay line, the detector's history and the gain
    // window hold nothing but zeros and unity, and a gain that a whole block of
    // zeros left where it was: from here on zeros change nothing but the
    // sample clock and the ring positions, which only count relative to
    // themselves, so the state is the cleared history with this gain. (After
    // limiting, the release can stop a hair under unity, where a float step
    // no longer moves it; it stays there, skipped or not.)
    const int settled = lookahead + windowExtra + TruePeakDetector::longTaps + TruePeakDetector::maxBlock;
    if (skipsSilence && zeroRun >= settled + numSamples && gain == gainBefore && targetGain == 1.0f
        && rampRemaining == 0)
    {
        clearHistory();
        resting = true;
    }
}

float MasterLimiter::guardInput(float x, bool& replaced) noexcept
{
    if (!std::isfinite(x))
    {
        replaced = true;
        return 0.0f;
    }
    if (x > inputLimit || x < -inputLimit)
    {
        replaced = true;
        return x > 0.0f ? inputLimit : -inputLimit;
    }
    return x;
}

void MasterLimiter::runGain(const float* required, const float* inL, const float* inR, float* outLeft,
                            float* outRight, int n) noexcept
{
    // The state lives in locals for the piece: the output pointers could
    // alias the members as far as the compiler knows, which would make it
    // store and reload every one of them on every sample.
    const int window = lookahead + windowExtra;
    const int mask = (int) requiredRing.size() - 1;
    float* const ringValues = requiredRing.data();
    float* const suffix = suffixMin.data();
    float* const lineL = delayLeft.data();
    float* const lineR = delayRight.data();
    const int delayLength = lookahead;
    const int attack = attackSamples;
    const float release = releaseCoeff;
    int at = ringPos, inWindow = windowPos, pos = writePos, ramp = rampRemaining;
    std::uint64_t events = 0;
    float g = gain, target = targetGain, step = rampStep, prefix = prefixMin;

    for (int i = 0; i < n; ++i)
    {
        // 4. Minimum of the required gains over the last L + 72 samples, by
        // windows laid end to end on the sample clock: the minimum from the
        // window's start to now, and the minimum from the oldest sample in
        // reach to the end of the window before (computed backwards when
        // that window closed).
        const float req = required[i];
        ringValues[at] = req;
        prefix = inWindow == 0 ? req : std::min(prefix, req);
        float u = prefix;
        if (inWindow == window - 1)
        {
            // The window closes: its suffix minima serve the next window's samples.
            float m = req;
            suffix[at] = m;
            for (int k = 1; k < window; ++k)
            {
                const int idx = (at - k) & mask;
                m = std::min(m, ringValues[idx]);
                suffix[idx] = m;
            }
            inWindow = 0;
        }
        else
        {
            u = std::min(u, suffix[(at - window + 1) & mask]);
            ++inWindow;
        }
        at = (at + 1) & mask;

        // 5. Gain: linear ramp down over the attack, one-pole release up.
        if (u < target - 1.0e-7f)
        {
            target = u;
            ramp = attack;
            step = (u - g) / (float) attack;
        }
        if (ramp > 0)
        {
            g += step;
            --ramp;
            if (ramp == 0 || !(target < g))
            {
                g = target;
                ramp = 0;
                step = 0.0f;
            }
        }
        else
        {
            if (g > u)
                g = u;
            if (u > g)
            {
                g += (u - g) * release;
                if (u - g < 1.0e-6f)
                    g = u;
            }
            target = u;
        }

        // 6. Lookahead delay.
        const float delayedL = lineL[pos];
        const float delayedR = lineR[pos];
        lineL[pos] = inL[i];
        lineR[pos] = inR[i];
        pos = pos + 1 == delayLength ? 0 : pos + 1;

        // 7. Output with the per-sample safety stage.
        float oL = g * delayedL;
        float oR = g * delayedR;
        const float m = std::max(std::abs(oL), std::abs(oR));
        if (m > safetyCeiling)
        {
            const float k = safetyCeiling / m;
            // The clamp only absorbs the last bit of rounding of k * out.
            oL = std::clamp(oL * k, -safetyCeiling, safetyCeiling);
            oR = std::clamp(oR * k, -safetyCeiling, safetyCeiling);
            g *= k;
            target = std::min(g, target);
            step = 0.0f;
            ramp = 0;
            ++events;
        }

        // 8.
        outLeft[i] = oL;
        if (outRight != nullptr)
            outRight[i] = oR;
    }

    ringPos = at;
    windowPos = inWindow;
    prefixMin = prefix;
    writePos = pos;
    rampRemaining = ramp;
    gain = g;
    targetGain = target;
    rampStep = step;
    safetyEvents += events;
}
