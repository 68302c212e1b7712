#pragma once

#include "engine/FilterCascade.h"

#include <juce_audio_basics/juce_audio_basics.h>

// A channel's automatic EQ: up to four IIR stages, the same for left and right,
// chosen by the engine from the category of the channel's sound when it prepares
// (or when the category changes). It runs whatever stages it was given.
// Thread contract: stages are installed with processing suspended (FilterCascade);
// process on the audio thread, allocation-free unless a stage's filter order
// changed since its state was last sized.
class ChannelAutoEq : public FilterCascade
{
public:
    // Runs the first two channels of `buffer` in place through the stages in order.
    void process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
};
