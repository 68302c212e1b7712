#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Stand-in for the continuous pad until the pad engines are built: a silent
// stereo source with the members and parameters the main component uses.
// Threads: setters from the message thread; processBlock on the audio thread.
class PadProcessor : public juce::AudioProcessor
{
public:
    PadProcessor();

    void setKey(int tone);
    void setGain(float level);
    bool isLoaded() const noexcept { return false; }
    static juce::File findPadsLibraryFolder();

    std::atomic<int> pendingTone { -1 };
    std::atomic<int> currentTone { -1 };
    std::atomic<int> lastTone { -1 };
    std::atomic<int> transpose { 0 };
    std::atomic<float> level { 0.9f };
    juce::WaitableEvent loaderWake;

    juce::AudioParameterFloat* padVolume = nullptr;
    juce::AudioParameterFloat* padCutoff = nullptr;

    const juce::String getName() const override { return "Pad"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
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
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PadProcessor)
};
