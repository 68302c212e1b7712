/*
 * Mixes a short sine into the audio device's buffers, one sample at a time. Requests arrive
 * through a single atomic slot that addTo() empties at the start of a block; the rest of the
 * playback state is plain data advanced there. prepare() derives the lengths from the sample rate
 * and must come before the blocks that use them.
 */
#include "main/OutputTestTone.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

int samplesAtLeastOne(double value) noexcept
{
    return std::max(1, (int) std::lround(value));
}
} // namespace

void OutputTestTone::prepare(double rate) noexcept
{
    // NaN, infinite and out-of-range rates fall back to 44100. At 48000 the lengths below become
    // 48000, 4800, 12000 and 240 samples.
    if (!std::isfinite(rate) || rate < 8000.0 || rate > 768000.0)
        rate = 44100.0;
    sampleRate = rate;
    length = samplesAtLeastOne(rate);
    fadeIn = samplesAtLeastOne(0.1 * rate);
    fadeOut = samplesAtLeastOne(0.25 * rate);
    stopRamp = samplesAtLeastOne(0.005 * rate);
    phaseIncrement = twoPi * 440.0 / rate;
    release();
}

void OutputTestTone::release() noexcept
{
    pendingRequest.store(0);
    position = 0;
    phase = 0.0;
    stopRampRemaining = 0;
    playing = false;
    restartPending = false;
}

void OutputTestTone::startFresh() noexcept
{
    playing = true;
    restartPending = false;
    position = 0;
    phase = 0.0;
    stopRampRemaining = 0;
}

void OutputTestTone::addTo(float* const* outputs, int numOutputs, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Taking and clearing in one step acts on a request once; of several stored between two
    // blocks, the last wins.
    const int r = pendingRequest.exchange(0);
    if (r == play)
    {
        if (playing)
        {
            restartPending = true;
            if (stopRampRemaining == 0)
                stopRampRemaining = stopRamp;
        }
        else
        {
            startFresh();
        }
    }
    else if (r == stop)
    {
        // Stop cancels a waiting restart but lets a running ramp go on from where it is.
        restartPending = false;
        if (playing && stopRampRemaining == 0)
            stopRampRemaining = stopRamp;
    }

    if (outputs == nullptr)
        numOutputs = 0;

    for (int i = 0; i < numSamples && playing; ++i)
    {
        double gain = position < fadeIn ? (double) position / fadeIn : 1.0;
        // At 44100 Hz this falls from 1 at sample 33075 to 1/11025 at sample 44099.
        if (position >= length - fadeOut)
            gain *= (double) (length - position) / fadeOut;
        // Multiplied into the fades, so a stop during a fade starts from the current level without
        // a jump.
        if (stopRampRemaining > 0)
            gain *= (double) stopRampRemaining / stopRamp;

        const auto value = (float) (std::sin(phase) * 0.5 * gain);
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                outputs[c][i] += value;

        phase += phaseIncrement;
        if (phase >= twoPi)
            phase -= twoPi;

        bool rampEnded = false;
        if (stopRampRemaining > 0)
            rampEnded = (--stopRampRemaining == 0);
        ++position;

        if (position >= length || rampEnded)
        {
            playing = false;
            // startFresh() sets playing again, so the loop goes on with the new tone in the same
            // block.
            if (restartPending)
                startFresh();
        }
    }
}
