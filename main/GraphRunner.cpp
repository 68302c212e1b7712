#include "main/GraphRunner.h"

#include "engine/detail/MidiStorage.h"

#include <cstring>

GraphRunner::GraphRunner(juce::AudioProcessorGraph& g) : graph(g) {}

void GraphRunner::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    const double rate = device != nullptr && device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;
    blockSize = device != nullptr ? juce::jmax(1, device->getCurrentBufferSizeSamples()) : 512;
    graphIns = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    graphOuts = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 2;
    channels.assign((size_t) juce::jmax(graphIns, graphOuts, 1), nullptr);
    spare.setSize(juce::jmax(1, graphIns - graphOuts), blockSize);
    tavrel::engine::detail::reserveWritten(incoming, 4096);
    // The graph prepares only the nodes that need it (all of them when the
    // rate or block differs): the one it gave up was taken out of it first.
    graph.setPlayConfigDetails(graphIns, graphOuts, rate, blockSize);
    graph.prepareToPlay(rate, blockSize);
    prepared = true;
}

void GraphRunner::audioDeviceStopped()
{
    if (prepared)
        graph.releaseResources();
    prepared = false;
}

void GraphRunner::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                                   int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    if (!prepared || numSamples > blockSize || numOutputs < graphOuts || outputs == nullptr)
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs != nullptr && outputs[c] != nullptr)
                juce::FloatVectorOperations::clear(outputs[c], numSamples);
        return;
    }
    incoming.clear();

    // As the framework's player lays them out: the inputs copied onto the
    // outputs (a scratch for inputs beyond them), the other outputs silent.
    const auto bytes = (size_t) numSamples * sizeof(float);
    const int total = juce::jmax(graphIns, graphOuts);
    for (int c = 0; c < total; ++c)
    {
        float* channel = c < graphOuts ? outputs[c] : spare.getWritePointer(c - graphOuts);
        if (c < graphIns && numInputs > 0 && inputs != nullptr && inputs[c % numInputs] != nullptr)
            std::memcpy(channel, inputs[c % numInputs], bytes);
        else
            juce::FloatVectorOperations::clear(channel, numSamples);
        channels[(size_t) c] = channel;
    }
    juce::AudioBuffer<float> buffer(channels.data(), total, numSamples);
    graph.processBlock(buffer, incoming);
    for (int c = graphOuts; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear(outputs[c], numSamples);
}
