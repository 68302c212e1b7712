/*
 * Answers JUCE's device queries from a few constructor values, so code that reads a device's rate,
 * buffer size or channels can be tested without a sound card.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace maintest
{
// An audio device that never runs; it only reports its configuration.
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    // Inputs default to 0, which gives an output-only device.
    FakeAudioDevice(double rate, int buffer, int outputs, int inputs = 0)
        : juce::AudioIODevice("Fake", "Fake"), sampleRate(rate), bufferSize(buffer), numOutputs(outputs),
          numInputs(inputs)
    {
    }
    juce::StringArray getOutputChannelNames() override { return names(numOutputs); }
    juce::StringArray getInputChannelNames() override { return names(numInputs); }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    // The arguments are ignored, and the empty string is JUCE's sign of success. The reported rate
    // and buffer size therefore stay those of the constructor.
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // The callback is dropped, so it gets neither a start notice nor audio; isPlaying() stays
    // false although isOpen() is true.
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return mask(numOutputs); }
    juce::BigInteger getActiveInputChannels() const override { return mask(numInputs); }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    static juce::StringArray names(int n)
    {
        juce::StringArray s;
        for (int i = 0; i < n; ++i)
            s.add("ch" + juce::String(i + 1));
        return s;
    }
    // Marks the first n channels as active, so every named channel counts as in use: n = 2 sets
    // bits 0 and 1, and n = 0 gives an empty mask.
    static juce::BigInteger mask(int n)
    {
        juce::BigInteger b;
        b.setRange(0, n, true);
        return b;
    }
    double sampleRate;
    int bufferSize, numOutputs, numInputs;
};
} // namespace maintest
