#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tavreltest
{
// The boilerplate of a processor that tests don't care about (no editor, one
// program, no state, no tail, no MIDI). A test processor derives from
// StubProcessor (or StubPluginInstance, for a hosted plug-in) and overrides
// only what it exercises.
template <typename Base>
class StubProcessorBase : public Base
{
public:
    using Base::Base;
    using Base::processBlock;

    const juce::String getName() const override { return "Stub"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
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
};

using StubProcessor = StubProcessorBase<juce::AudioProcessor>;
using StubPluginInstance = StubProcessorBase<juce::AudioPluginInstance>;

// A hosted instrument stand-in (stereo out) for a channel's instrument slot.
struct StubInstrument : StubPluginInstance
{
    StubInstrument() : StubPluginInstance(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true)) {}
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Stub"; }
};
} // namespace tavreltest
