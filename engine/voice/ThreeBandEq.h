#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

// A channel's three-band EQ: low shelf, peak and high shelf (dB gains, -12..12),
// smoothed over 45 ms and redesigned at most every 16 samples while moving. With
// all gains within 0.005 dB of 0 it passes audio untouched.
// Thread contract: prepare with processing suspended; the rest on the audio thread.
class ThreeBandEq
{
public:
    void prepare(double rate, float low, float mid, float high);
    void set(float low, float mid, float high, bool force) noexcept;
    void setSmoothed(int numSamples, float low, float mid, float high) noexcept;
    void process(juce::AudioBuffer<float>& buffer, int numSamples, float low, float mid, float high) noexcept;
    // Sets the gains without smoothing and clears the filter state.
    void setImmediate(float low, float mid, float high) noexcept;
    void reset() noexcept;
    bool isActive() const noexcept { return active; }

    // Whether setSmoothed(n, low, mid, high) would leave the EQ as it is: every
    // band at rest at these gains and the filters set for where they stand.
    bool isAtRestAt(float low, float mid, float high) const noexcept
    {
        const float g[3] = { sanitise(low), sanitise(mid), sanitise(high) };
        for (size_t b = 0; b < 3; ++b)
            if (smoothers[b].isSmoothing() || !(smoothers[b].getTargetValue() == g[b])
                || !(smoothers[b].getCurrentValue() == g[b]) || !(std::abs(g[b] - applied[b]) < 0.005f))
                return false;
        return true;
    }

    // Called for every band of every channel in every block: inline.
    static float sanitise(float db) noexcept { return std::isfinite(db) ? juce::jlimit(-12.0f, 12.0f, db) : 0.0f; }

private:
    double rate = 48000.0;
    std::array<juce::LinearSmoothedValue<float>, 3> smoothers;
    std::array<float, 3> applied {};
    std::array<std::array<juce::dsp::IIR::Filter<float>, 2>, 3> filters; // [band][side]
    bool active = false;
};
