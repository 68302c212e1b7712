/*
 * Limits device outputs in place, two neighbouring channels at a time. Preparation builds the
 * limiters and a two-channel scratch buffer; each callback then copies a pair into the scratch in
 * chunks, limits it there and copies it back. Gain and event figures are gathered across the pairs
 * and replaced at the end of a full pass.
 */
#include "main/OutputLimiterBank.h"

#include <algorithm>
#include <cmath>

bool OutputLimiterBank::prepare(double sampleRate, int bufferSize, int activeOutputChannels)
{
    // Released before the checks, so a refused prepare leaves the bank empty and not ready, even
    // if it was ready before.
    release();
    if (!std::isfinite(sampleRate) || sampleRate < 8000.0 || activeOutputChannels > 256 || activeOutputChannels < 0)
        return false;

    preparedChannels = activeOutputChannels;
    blockSize = juce::jlimit(64, 8192, bufferSize);
    scratch.setSize(2, blockSize);
    scratch.clear();
    // Rounded up: 5 channels give 3 limiters, the last with a silent second side.
    for (int k = 0; k < (activeOutputChannels + 1) / 2; ++k)
    {
        auto limiter = std::make_unique<MasterLimiter>();
        limiter->prepare(sampleRate);
        limiters.push_back(std::move(limiter));
    }
    // Every limiter is prepared at the same rate, so the first one's lookahead stands for all.
    latency = limiters.empty() ? 0 : limiters.front()->getLookaheadSamples();
    ready = true;
    return true;
}

void OutputLimiterBank::release() noexcept
{
    for (auto& l : limiters)
        l->reset();
    limiters.clear();
    scratch.clear();
    ready = false;
    preparedChannels = 0;
    latency = 0;
    lowestGainDb = 0.0f;
    sanitisedSamples = 0;
}

void OutputLimiterBank::process(float* const* outputs, int numOutputs, int numSamples) noexcept
{
    if (numSamples <= 0 || outputs == nullptr)
        return;
    if (!ready || numOutputs < 0)
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear(outputs[c], numSamples);
        return;
    }

    // Channels beyond the prepared count have no limiter, so they are silenced rather than passed
    // through unlimited.
    if (numOutputs > preparedChannels)
    {
        for (int c = preparedChannels; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear(outputs[c], numSamples);
        surplusChannelCallbacks.fetch_add(1);
    }

    float lowest = 0.0f;
    std::uint64_t sanitised = 0;
    for (size_t k = 0; k < limiters.size(); ++k)
    {
        auto& limiter = *limiters[k];
        const int left = (int) k * 2;
        const auto eventsBefore = limiter.getSafetyEventCount();
        // The scratch holds blockSize frames: with 512, a callback of 1200 samples runs as 512,
        // 512 and 176.
        for (int offset = 0; offset < numSamples; offset += blockSize)
        {
            const int n = std::min(blockSize, numSamples - offset);
            for (int side = 0; side < 2; ++side)
            {
                const int ch = left + side;
                float* dst = scratch.getWritePointer(side);
                if (ch < numOutputs && ch < preparedChannels && outputs[ch] != nullptr)
                    juce::FloatVectorOperations::copy(dst, outputs[ch] + offset, n);
                else
                    juce::FloatVectorOperations::clear(dst, n);
            }
            // A view of the first n frames of the preallocated scratch (no allocation).
            juce::AudioBuffer<float> chunk(scratch.getArrayOfWritePointers(), 2, n);
            limiter.process(chunk);
            for (int side = 0; side < 2; ++side)
            {
                const int ch = left + side;
                if (ch < numOutputs && ch < preparedChannels && outputs[ch] != nullptr)
                    juce::FloatVectorOperations::copy(outputs[ch] + offset, scratch.getReadPointer(side), n);
            }
        }
        // The limiter's counter runs on across calls, so the difference gives this callback's
        // events alone.
        sanitised += limiter.getSafetyEventCount() - eventsBefore;
        const float g = limiter.getCurrentGain();
        // The inner floor keeps log10 away from zero; a gain of 0.5 gives about -6 dB, and zero
        // gives -100.
        const float db = std::max(-100.0f, 20.0f * std::log10(std::max(g, 1.0e-6f)));
        lowest = (k == 0) ? db : std::min(lowest, db);
    }
    lowestGainDb = lowest;
    sanitisedSamples = sanitised;
}
