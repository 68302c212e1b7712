#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tavrel::master::detail
{
// The master's automatic EQ: four fixed bands on the first two channels,
// cross-faded in and out over 10 ms. Once faded out its filters are reset
// once and the stage costs nothing.
// Thread: prepare() while not processing; everything else on the audio thread.
class AutoEqStage
{
public:
    void prepare(double sampleRate, int scratchSize, bool enabled);
    void setTarget(bool enabled) noexcept;
    bool isSmoothing() const noexcept { return mix.isSmoothing(); }
    // Runs over the first min(2, channels) channels of the buffer.
    void process(juce::AudioBuffer<float>& buffer, bool enabled) noexcept;
    void resetFilters() noexcept;

private:
    std::array<std::array<juce::dsp::IIR::Filter<float>, 4>, 2> filters;
    juce::AudioBuffer<float> scratch;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mix;
    bool filtersCleared = false;
};
} // namespace tavrel::master::detail
