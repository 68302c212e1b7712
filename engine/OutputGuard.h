#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// The last two steps of every engine block: non-finite samples silence the block,
// peaks above 24.0 scale the whole block down. Plus the reverb return ramp.
// Thread contract: audio thread; no allocation.
namespace tavrel::engine::output
{
constexpr float kPeakLimit = 24.0f;

// True when one of the first two channels holds an infinite or NaN sample
// (tested on the exponent bits, so it also works without fast-math guarantees).
inline bool hasNonFinite(const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int chans = juce::jmin(2, buffer.getNumChannels());
    for (int c = 0; c < chans; ++c)
    {
        const float* d = buffer.getReadPointer(c);
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy(&bits, d + i, sizeof bits);
            if ((bits & 0x7F800000u) == 0x7F800000u)
                return true;
        }
    }
    return false;
}

inline float peakOfFirstTwo(const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    float p = 0.0f;
    const int chans = juce::jmin(2, buffer.getNumChannels());
    for (int c = 0; c < chans; ++c)
        p = juce::jmax(p, buffer.getMagnitude(c, 0, numSamples));
    return p;
}

// Returns true when the block was scaled.
inline bool applyPeakGuard(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const float p = peakOfFirstTwo(buffer, numSamples);
    if (p > kPeakLimit)
    {
        buffer.applyGain(0, numSamples, kPeakLimit / p);
        return true;
    }
    return false;
}

// Mixes the reverb return (send) into out with a gain ramp g0 -> g1.
inline void mixReturn(juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& send, int numSamples, float g0,
                      float g1) noexcept
{
    const int chans = juce::jmin(2, out.getNumChannels(), send.getNumChannels());
    for (int c = 0; c < chans; ++c)
    {
        if (std::abs(g1 - g0) > 1e-6f)
        {
            const float step = (g1 - g0) / (float) numSamples;
            float* o = out.getWritePointer(c);
            const float* s = send.getReadPointer(c);
            for (int n = 0; n < numSamples; ++n)
                o[n] += s[n] * (g0 + (float) n * step);
        }
        else if (!send.hasBeenCleared())
        {
            if (out.hasBeenCleared())
                out.copyFrom(c, 0, send.getReadPointer(c), numSamples, g1);
            else
                out.addFrom(c, 0, send, c, 0, numSamples, g1);
        }
    }
}
} // namespace tavrel::engine::output
