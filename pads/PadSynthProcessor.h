#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Stand-in for the synth pad until the pad engines are built: a silent stereo
// MIDI instrument with the parameters the main component binds and reads.
// Threads: setters from the message thread; processBlock on the audio thread.
class PadSynthProcessor : public juce::AudioProcessor
{
public:
    PadSynthProcessor();

    void setEngineEnabled(bool enabled);
    bool isEngineEnabled() const { return engineEnabled->get() >= 0.5f; }
    void triggerRefresh() {}

    std::atomic<bool> releaseAllRequest { false };

    juce::AudioParameterFloat* engineEnabled = nullptr; // "padEngineEnabled"
    juce::AudioParameterFloat* masterDb = nullptr;      // "padMasterDb"
    juce::AudioParameterFloat* ambience = nullptr;
    juce::AudioParameterFloat* reverb = nullptr;
    juce::AudioParameterFloat* delay = nullptr;
    juce::AudioParameterFloat* master = nullptr;

    const juce::String getName() const override { return "Pad Synth"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Pad Synth"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PadSynthProcessor)
};
