#pragma once

#include "support/StubProcessor.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace maintest
{
// A processor with chosen channel counts; optionally writes a constant.
class ChannelProcessor : public tavreltest::StubProcessor
{
public:
    ChannelProcessor(int ins, int outs, bool midi = false, float constant = 0.0f)
        : tavreltest::StubProcessor(makeBuses(ins, outs)), takesMidi(midi), value(constant)
    {
    }

    const juce::String getName() const override { return "Test"; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        // Zero means leave the buffer alone, not write silence: whatever the caller put in it
        // stays.
        if (value != 0.0f)
            for (int c = 0; c < getTotalNumOutputChannels(); ++c)
                juce::FloatVectorOperations::fill(b.getWritePointer(c), value, b.getNumSamples());
    }
    bool acceptsMidi() const override { return takesMidi; }
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }

private:
    // Static, as it runs for the base class's constructor, before takesMidi and value exist. A
    // count of 0 adds no bus: (0, 2) gives one stereo output only.
    static BusesProperties makeBuses(int ins, int outs)
    {
        BusesProperties p;
        if (ins > 0)
            p = p.withInput("In", juce::AudioChannelSet::canonicalChannelSet(ins), true);
        if (outs > 0)
            p = p.withOutput("Out", juce::AudioChannelSet::canonicalChannelSet(outs), true);
        return p;
    }
    bool takesMidi;
    float value;
};
} // namespace maintest
