#pragma once

#include "support/SoakPattern.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The soak's performance as the framework's MIDI buffers, one per block.
namespace tavrel::bench
{
inline std::vector<juce::MidiBuffer> soakMidi(const std::vector<std::vector<SoakEvent>>& blocks)
{
    std::vector<juce::MidiBuffer> out(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b)
        for (const auto& e : blocks[b])
            out[b].addEvent(e.bytes, 3, e.position);
    return out;
}
} // namespace tavrel::bench
