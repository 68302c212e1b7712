#include "master/MasterLimiter.h"

#include <algorithm>
#include <cmath>

namespace
{
// Extra samples of the gain window beyond the lookahead: the long
// interpolator's estimate refers to a point about 72 samples back.
constexpr int windowExtra = 72;
constexpr int ringExtra = 80;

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
    minValues.assign((size_t) (lookahead + ringExtra), 0.0f);
    minStamps.assign((size_t) (lookahead + ringExtra), 0);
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
    minHead = 0;
    minCount = 0;
    sampleCounter = 0;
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

    // Pieces of at most maxBlock samples: guard the inputs, estimate all their
    // peaks in one pass of the detector, then run the gain sample by sample.
    constexpr int piece = TruePeakDetector::maxBlock;
    float inL[piece], inR[piece], required[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        float* outL = left + start;
        float* outR = stereo ? right + start : nullptr;

        // 1. Input guard: nothing non-finite or huge reaches any state.
        for (int i = 0; i < n; ++i)
        {
            bool replaced = false;
            inL[i] = guardInput(outL[i], replaced);
            inR[i] = stereo ? guardInput(outR[i], replaced) : inL[i];
            if (replaced)
                ++safetyEvents;
            zeroRun = inL[i] == 0.0f && inR[i] == 0.0f ? std::min(zeroRun + 1, 1 << 30) : 0;
        }

        // 2-3. Required gain from the true-peak estimate.
        detector.pushBlock(inL, inR, n, detectionCeiling, required);
        for (int i = 0; i < n; ++i)
        {
            const float peak = required[i];
            required[i] = peak <= detectionCeiling ? 1.0f : std::clamp(detectionCeiling / peak, 0.0f, 1.0f);
        }

        for (int i = 0; i < n; ++i)
        {
            float l = inL[i];
            float r = inR[i];
            processSample(required[i], l, r);
            outL[i] = l;
            if (stereo)
                outR[i] = r;
        }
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

void MasterLimiter::processSample(float required, float& l, float& r) noexcept
{
    // 4. Sliding minimum of the required gains over the last L + 72 samples.
    const int capacity = (int) minValues.size();
    const std::uint64_t window = (std::uint64_t) (lookahead + windowExtra);
    while (minCount > 0 && sampleCounter >= minStamps[(size_t) minHead] + window)
    {
        minHead = minHead + 1 == capacity ? 0 : minHead + 1;
        --minCount;
    }
    while (minCount > 0)
    {
        int last = minHead + minCount - 1;
        if (last >= capacity)
            last -= capacity;
        if (minValues[(size_t) last] < required)
            break;
        --minCount;
    }
    {
        int slot = minHead + minCount;
        if (slot >= capacity)
            slot -= capacity;
        minValues[(size_t) slot] = required;
        minStamps[(size_t) slot] = sampleCounter;
        ++minCount;
    }
    const float u = minValues[(size_t) minHead];

    // 5. Gain: linear ramp down over the attack, one-pole release up.
    if (u < targetGain - 1.0e-7f)
    {
        targetGain = u;
        rampRemaining = attackSamples;
        rampStep = (u - gain) / (float) attackSamples;
    }
    if (rampRemaining > 0)
    {
        gain += rampStep;
        --rampRemaining;
        if (rampRemaining == 0 || !(targetGain < gain))
        {
            gain = targetGain;
            rampRemaining = 0;
            rampStep = 0.0f;
        }
    }
    else
    {
        if (gain > u)
            gain = u;
        if (u > gain)
        {
            gain += (u - gain) * releaseCoeff;
            if (u - gain < 1.0e-6f)
                gain = u;
        }
        targetGain = u;
    }

    // 6. Lookahead delay.
    const float delayedL = delayLeft[(size_t) writePos];
    const float delayedR = delayRight[(size_t) writePos];
    delayLeft[(size_t) writePos] = l;
    delayRight[(size_t) writePos] = r;
    writePos = writePos + 1 == lookahead ? 0 : writePos + 1;

    // 7. Output with the per-sample safety stage.
    float outL = gain * delayedL;
    float outR = gain * delayedR;
    const float m = std::max(std::abs(outL), std::abs(outR));
    if (m > safetyCeiling)
    {
        const float k = safetyCeiling / m;
        // The clamp only absorbs the last bit of rounding of k * out.
        outL = std::clamp(outL * k, -safetyCeiling, safetyCeiling);
        outR = std::clamp(outR * k, -safetyCeiling, safetyCeiling);
        gain *= k;
        targetGain = std::min(gain, targetGain);
        rampStep = 0.0f;
        rampRemaining = 0;
        ++safetyEvents;
    }

    // 8.
    l = outL;
    r = outR;
    ++sampleCounter;
}
