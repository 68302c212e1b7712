#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tavreltest
{
// The left output of `blocks` blocks of `blockSize` frames with one key held
// from the first block to the end of the last, then `tailBlocks` quiet blocks
// (not returned) so the release ends before the next key.
inline std::vector<float> playOneKey(juce::AudioProcessor& processor, int blocks, int blockSize, int note = 60,
                                     int tailBlocks = 60)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    std::vector<float> left;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        if (b == blocks - 1)
            midi.addEvent(juce::MidiMessage::noteOff(1, note), blockSize - 1);
        buffer.clear();
        processor.processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
    }
    for (int b = 0; b < tailBlocks; ++b)
    {
        juce::MidiBuffer none;
        buffer.clear();
        processor.processBlock(buffer, none);
    }
    return left;
}
} // namespace tavreltest
