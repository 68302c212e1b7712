#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tavrel::master::detail
{
// The master's "punch": a high-passed, compressed and softly saturated side
// chain added in parallel, followed by its own EQ, cross-faded over 5 ms, plus
// a +1 dB makeup gain applied after the master level.
// Thread: prepare() while not processing; everything else on the audio thread.
class PunchStage
{
public:
    void prepare(double sampleRate, int scratchSize, bool enabled);
    void setTarget(bool enabled) noexcept;
    bool isSmoothing() const noexcept { return mix.isSmoothing() || makeupDb.isSmoothing(); }
    // The parallel path on the first min(2, channels) channels.
    void process(juce::AudioBuffer<float>& buffer, bool enabled) noexcept;
    // The makeup gain on every channel.
    void applyMakeup(juce::AudioBuffer<float>& buffer) noexcept;
    void resetFilters() noexcept;

    // [7/6] Pade form of tanh used by the side chain (input already clamped to +-5).
    static float padeTanh(float x) noexcept
    {
        const float x2 = x * x, x4 = x2 * x2, x6 = x4 * x2;
        return x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f)
               / (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
    }

private:
    std::array<juce::dsp::IIR::Filter<float>, 2> sideFilters;
    juce::dsp::Compressor<float> compressor;
    std::array<std::array<juce::dsp::IIR::Filter<float>, 2>, 2> eqFilters;
    juce::AudioBuffer<float> dryScratch, sideScratch;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mix;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupDb;
    bool filtersCleared = false;

    void runSegment(juce::AudioBuffer<float>& buffer, int start, int length, int channels, bool fullyWet) noexcept;
};
} // namespace tavrel::master::detail
