/*
 * Adapts between a stereo signal and a plug-in's channel layout. A snapshot taken by of holds the
 * bus counts that feed uses before the plug-in processes and collect uses after it; neither
 * queries the plug-in, so a layout change needs a new snapshot.
 */
#include "engine/voice/StereoBusFeed.h"

StereoBusFeed StereoBusFeed::of(const juce::AudioPluginInstance& plugin) noexcept
{
    StereoBusFeed f;
    f.mainInputs = plugin.getMainBusNumInputChannels();
    f.mainOutputs = plugin.getMainBusNumOutputChannels();
    f.width = juce::jmax(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    return f;
}

juce::String StereoBusFeed::insertRefusal(const juce::AudioPluginInstance& plugin)
{
    const auto f = of(plugin);
    if (f.mainOutputs < 1)
        return juce::String::fromUTF8("o plugin não oferece saída de áudio: o insert calaria o som");
    return {};
}

void StereoBusFeed::feed(const juce::AudioBuffer<float>& stereo, juce::AudioBuffer<float>& pluginBuffer,
                         int n) const noexcept
{
    const int channels = pluginBuffer.getNumChannels();
    const bool silent = stereo.hasBeenCleared();
    int filled = 0;
    if (mainInputs == 1 && channels >= 1)
    {
        if (silent)
            pluginBuffer.clear(0, 0, n);
        else
        {
            // Sum, then halve: 0.8 left and 0.4 right give 0.6.
            pluginBuffer.copyFrom(0, 0, stereo, 0, 0, n);
            pluginBuffer.addFrom(0, 0, stereo, 1, 0, n);
            pluginBuffer.applyGain(0, 0, n, 0.5f);
        }
        filled = 1;
    }
    else if (mainInputs >= 2)
    {
        for (; filled < juce::jmin(2, channels); ++filled)
        {
            if (silent)
                pluginBuffer.clear(filled, 0, n);
            else
                pluginBuffer.copyFrom(filled, 0, stereo, filled, 0, n);
        }
    }
    // filled counts the channels written so far; the rest would otherwise carry the plug-in
    // buffer's earlier contents into this block.
    for (int ch = filled; ch < channels; ++ch)
        pluginBuffer.clear(ch, 0, n);
}

void StereoBusFeed::collect(const juce::AudioBuffer<float>& pluginBuffer, juce::AudioBuffer<float>& stereo,
                            int n) const noexcept
{
    if (mainOutputs < 1 || pluginBuffer.getNumChannels() < 1)
        return;
    // With a single output channel, index 0 is read twice, so both sides get the same samples.
    const int right = mainOutputs >= 2 && pluginBuffer.getNumChannels() >= 2 ? 1 : 0;
    stereo.copyFrom(0, 0, pluginBuffer, 0, 0, n);
    stereo.copyFrom(1, 0, pluginBuffer, right, 0, n);
}
