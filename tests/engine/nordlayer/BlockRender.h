#pragma once

#include "engine/TimbresProcessor.h"

#include <functional>
#include <vector>

namespace sessiontest
{
// Renders `blocks` blocks of the buffer's length through the engine; the MIDI
// of block b comes from `events(b)`. Returns the left output.
inline std::vector<float> renderLeft(TimbresProcessor& engine, juce::AudioBuffer<float>& buffer, int blocks,
                                     const std::function<juce::MidiBuffer(int)>& events)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        auto midi = events(b);
        buffer.clear();
        engine.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
    }
    return out;
}
} // namespace sessiontest
