#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Plays the audio graph for a device without the framework's player, and so
// without any lock: the framework's player holds its own lock and the graph's
// processing lock for each whole block, so after an audio thread was parked
// inside a hosted plug-in (see main/HungPluginWatch) both stay taken for good
// and a new device's thread could never play through it. The graph itself
// hands each block its current render sequence lock-free. MIDI comes from the
// player's queue, which the graph reads itself (see main/MidiFedGraph).
// Thread contract: audioDeviceAboutToStart and audioDeviceStopped where the
// device calls them (not during a block); the block on the audio thread,
// allocation-free.
class GraphRunner : public juce::AudioIODeviceCallback
{
public:
    explicit GraphRunner(juce::AudioProcessorGraph& graph);

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    juce::AudioProcessorGraph& graph;
    juce::MidiBuffer incoming;
    juce::AudioBuffer<float> spare; // inputs beyond the outputs
    std::vector<float*> channels;
    int graphIns = 0, graphOuts = 0, blockSize = 0;
    bool prepared = false;
};
