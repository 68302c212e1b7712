/*
 * Runs a stereo limiter one sample pair at a time, as a reference for the shipped one. prepare
 * must come before process, because the delay lines and the minimum queue are empty until it sizes
 * them. process cleans a piece of input, has the detector turn it into peaks, converts those to
 * required gains, and hands each sample to step. There a sliding minimum of the required gains
 * steers one gain shared by both channels, which is applied to audio delayed by the lookahead, so
 * the gain can start falling before a peak comes out.
 */
#pragma once

#include "master/MasterLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavreltest
{
// The limiter's stages written the plain way, one sample after another, as
// the limiter ran before its per-block rewrite (no rest on silence, no block
// shortcuts): kept here so that tests can hold the shipped limiter to exactly
// the same samples. Same constants and the same peak detector.
class PreviousLimiter
{
public:
    using Detector = MasterLimiter::TruePeakDetector;

    void prepare(double rate)
    {
        // At 48000 this gives a lookahead of 144 and an attack of 39 (38.4 rounded up). At 8000
        // the floor of 74 applies and the attack is cut from 7 to 2, so step never divides by
        // zero.
        rate = std::max(rate, 8000.0);
        lookahead = std::max(74, (int) std::ceil(rate * 0.003));
        const int a = (int) std::ceil(rate * 0.0008);
        attack = a < 1 ? 1 : std::min(a, lookahead - 72);
        release = 1.0f - std::exp(-1.0f / ((float) rate * 0.12f));
        detector.prepare();
        detector.reset();
        delayL.assign((size_t) lookahead, 0.0f);
        delayR.assign((size_t) lookahead, 0.0f);
        // The queue holds at most lookahead + 72 live entries, one per sample of the window, so 80
        // spare slots keep the ring from overwriting its head.
        minValues.assign((size_t) (lookahead + 80), 0.0f);
        minStamps.assign((size_t) (lookahead + 80), 0);
    }

    bool useDetectorKernel(Detector::Kernel k) { return detector.useKernel(k); }
    float getCurrentGain() const { return gain; }
    std::uint64_t getSafetyEventCount() const { return safetyEvents; }

    void process(float* left, float* right, int numSamples)
    {
        constexpr int piece = Detector::maxBlock;
        float inL[piece], inR[piece], required[piece];
        for (int start = 0; start < numSamples; start += piece)
        {
            const int n = std::min(piece, numSamples - start);
            for (int i = 0; i < n; ++i)
            {
                // One flag serves both channels, so a pair with two bad samples counts as one
                // event.
                bool replaced = false;
                inL[i] = guard(left[start + i], replaced);
                inR[i] = guard(right[start + i], replaced);
                safetyEvents += replaced ? 1 : 0;
            }
            detector.pushBlock(inL, inR, n, MasterLimiter::detectionCeiling, required);
            for (int i = 0; i < n; ++i)
            {
                // The array is reused in place: a peak of twice the ceiling becomes a gain of 0.5.
                const float peak = required[i];
                required[i] = peak <= MasterLimiter::detectionCeiling
                                  ? 1.0f
                                  : std::clamp(MasterLimiter::detectionCeiling / peak, 0.0f, 1.0f);
            }
            for (int i = 0; i < n; ++i)
                step(required[i], inL[i], inR[i], left[start + i], right[start + i]);
        }
    }

private:
    int lookahead = 144, attack = 39, writePos = 0, rampRemaining = 0, minHead = 0, minCount = 0;
    float release = 0.0f, gain = 1.0f, targetGain = 1.0f, rampStep = 0.0f;
    std::vector<float> delayL, delayR, minValues;
    std::vector<std::uint64_t> minStamps;
    std::uint64_t counter = 0, safetyEvents = 0;
    Detector detector;

    static float guard(float x, bool& replaced)
    {
        if (!std::isfinite(x))
        {
            replaced = true;
            return 0.0f;
        }
        if (x > MasterLimiter::inputLimit || x < -MasterLimiter::inputLimit)
        {
            replaced = true;
            return x > 0.0f ? MasterLimiter::inputLimit : -MasterLimiter::inputLimit;
        }
        return x;
    }

    void step(float required, float l, float r, float& outLeft, float& outRight)
    {
        const int capacity = (int) minValues.size();
        const std::uint64_t window = (std::uint64_t) (lookahead + 72);
        // An entry stamped 0 leaves when counter reaches the window length, 216 at 48000.
        while (minCount > 0 && counter >= minStamps[(size_t) minHead] + window)
        {
            minHead = minHead + 1 == capacity ? 0 : minHead + 1;
            --minCount;
        }
        // Older values that are not lower can never be the minimum again, since the new one
        // outlives them. With 0.5, 0.8, 0.9 queued, 0.7 leaves 0.5, 0.7, so the head is the
        // minimum.
        while (minCount > 0 && minValues[(size_t) ((minHead + minCount - 1) % capacity)] >= required)
            --minCount;
        const int slot = (minHead + minCount) % capacity;
        minValues[(size_t) slot] = required;
        minStamps[(size_t) slot] = counter;
        ++minCount;
        const float u = minValues[(size_t) minHead];

        // A deeper dip restarts the ramp from the gain reached so far; the margin keeps rounding
        // noise from doing so.
        if (u < targetGain - 1.0e-7f)
        {
            targetGain = u;
            rampRemaining = attack;
            rampStep = (u - gain) / (float) attack;
        }
        if (rampRemaining > 0)
        {
            gain += rampStep;
            --rampRemaining;
            if (rampRemaining == 0 || !(targetGain < gain))
            {
                // Landing on the exact target removes the rounding error summed over the steps.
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
                gain += (u - gain) * release;
                // The exponential approach would otherwise creep towards u; this lets the gain
                // reach exactly 1.
                if (u - gain < 1.0e-6f)
                    gain = u;
            }
            targetGain = u;
        }

        // Read before write: the slot still holds the sample from lookahead steps ago.
        const float dl = delayL[(size_t) writePos], dr = delayR[(size_t) writePos];
        delayL[(size_t) writePos] = l;
        delayR[(size_t) writePos] = r;
        writePos = (writePos + 1) % lookahead;

        float oL = gain * dl, oR = gain * dr;
        const float m = std::max(std::abs(oL), std::abs(oR));
        if (m > MasterLimiter::safetyCeiling)
        {
            // One factor for both channels keeps the stereo balance, and the clamp catches
            // rounding. The reduced gain carries on and the ramp is dropped, so the next samples
            // recover from here.
            const float k = MasterLimiter::safetyCeiling / m;
            oL = std::clamp(oL * k, -MasterLimiter::safetyCeiling, MasterLimiter::safetyCeiling);
            oR = std::clamp(oR * k, -MasterLimiter::safetyCeiling, MasterLimiter::safetyCeiling);
            gain *= k;
            targetGain = std::min(gain, targetGain);
            rampStep = 0.0f;
            rampRemaining = 0;
            ++safetyEvents;
        }
        outLeft = oL;
        outRight = oR;
        ++counter;
    }
};
} // namespace tavreltest
