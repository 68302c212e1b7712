#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Memoryless soft saturator, the last stage before the device output:
// y = tanh(D x) / tanh(D). Starts bypassed; a drive change ramps over one block.
//
// Thread contract: setBypassed/setDrive and the getters on any thread (atomics);
// processBlock on the audio thread; prepareToPlay while the node does not process.
class BrevoxProcessor : public juce::AudioProcessor
{
public:
    static constexpr float defaultDrive = 1.8f;
    static constexpr float minDrive = 1.0f;
    static constexpr float maxDrive = 4.0f;

    BrevoxProcessor();
    ~BrevoxProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    void setBypassed(bool shouldBeBypassed) noexcept;
    bool isBypassed() const noexcept;
    // Clamped to 1.0..4.0.
    void setDrive(float newDrive) noexcept;
    float getDrive() const noexcept;
    int getProcessedBlockCount() const noexcept;

private:
    std::atomic<bool> bypassed{true};
    std::atomic<float> targetDrive{defaultDrive};
    std::atomic<int> processedBlocks{0};
    float currentDrive = defaultDrive; // audio thread (and prepareToPlay)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrevoxProcessor)
};
