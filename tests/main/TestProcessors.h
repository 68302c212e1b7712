#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace maintest
{
// A processor with chosen channel counts; optionally writes a constant.
class ChannelProcessor : public juce::AudioProcessor
{
public:
    ChannelProcessor(int ins, int outs, bool midi = false, float constant = 0.0f)
        : juce::AudioProcessor(makeBuses(ins, outs)), takesMidi(midi), value(constant)
    {
    }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        if (value != 0.0f)
            for (int c = 0; c < getTotalNumOutputChannels(); ++c)
                juce::FloatVectorOperations::fill(b.getWritePointer(c), value, b.getNumSamples());
    }
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return takesMidi; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }

private:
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
