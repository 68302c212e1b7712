#include "engine/voice/HostedPluginProcessor.h"

#include "engine/dsp/SilentBuffer.h"
#include "platform/PluginCallTrace.h"

#include <cmath>

void HostedPluginProcessor::prepare(int blockSize, int widestChannels)
{
    preparedBlock = juce::jmax(1, blockSize);
    reservedChannels.store(juce::jmax(8, widestChannels, reservedChannels.load()));
    reservedSamples.store(juce::jmax(kMinScratchSamples, preparedBlock, reservedSamples.load()));
    sizeScratch();
}

void HostedPluginProcessor::reserve(int channels)
{
    const int wantChannels = juce::jmax(8, channels, reservedChannels.load());
    const int wantSamples = juce::jmax(kMinScratchSamples, preparedBlock, reservedSamples.load());
    if (wantChannels == reservedChannels.load() && wantSamples == reservedSamples.load())
        return;
    reservedChannels.store(wantChannels);
    reservedSamples.store(wantSamples);
    sizeScratch();
}

void HostedPluginProcessor::sizeScratch()
{
    const int c = reservedChannels.load(), n = reservedSamples.load();
    // Channel count and length are set on both, so the audio thread's resizes
    // within them reuse this memory.
    prepareSilentBuffer(instrumentScratch, c, n);
    prepareSilentBuffer(wideScratch, c, n);
}

bool HostedPluginProcessor::sumIsFinite(const float* x, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i];
    return std::isfinite(sum);
}

void HostedPluginProcessor::renderInstrument(int c, juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& channel,
                                             int n, juce::MidiBuffer& midi) noexcept
{
    const int outs = plugin.getTotalNumOutputChannels();
    const int w = juce::jmax(2, plugin.getTotalNumInputChannels(), outs);
    if (w > reservedChannels.load(std::memory_order_relaxed) || n > reservedSamples.load(std::memory_order_relaxed))
    {
        // Wider than it was when committed: growing the scratch here would
        // allocate on the audio thread, so the instrument is not heard this block.
        if (!channel.hasBeenCleared())
            channel.clear();
        return;
    }
    instrumentScratch.setSize(w, n, false, false, true);
    if (!instrumentScratch.hasBeenCleared())
        instrumentScratch.clear();
    try
    {
        // A plug-in that never comes back is named and given up by the
        // watchdog; its thread then parks here, before touching the scratch.
        const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
        plugin.processBlock(instrumentScratch, midi);
    }
    catch (...)
    {
        instrumentScratch.clear();
    }
    for (int ch = 0; ch < juce::jmin(w, 2); ++ch)
        if (!sumIsFinite(instrumentScratch.getReadPointer(ch), n))
        {
            instrumentScratch.clear();
            outputInvalid[(size_t) juce::jlimit(0, kChannels - 1, c)].store(true);
            break;
        }
    if (!instrumentScratch.hasBeenCleared())
    {
        channel.copyFrom(0, 0, instrumentScratch, 0, 0, n);
        channel.copyFrom(1, 0, instrumentScratch, outs > 1 ? 1 : 0, 0, n);
    }
    else if (!channel.hasBeenCleared())
        channel.clear();
}

void HostedPluginProcessor::process(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                                    juce::MidiBuffer& midi) noexcept
{
    const int k = buffer.getNumChannels(), n = buffer.getNumSamples();
    const int need = juce::jmax(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    try
    {
        if (k >= need)
        {
            const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
            plugin.processBlock(buffer, midi);
            return;
        }
        // Too wide for what was reserved at commit: the buffer passes unchanged
        // rather than the scratch growing on the audio thread.
        if (wideScratch.getNumChannels() < need || wideScratch.getNumSamples() < n)
            return;
        juce::AudioBuffer<float> view(wideScratch.getArrayOfWritePointers(), need, n);
        for (int i = 0; i < need; ++i)
        {
            if (i < k && !buffer.hasBeenCleared())
                view.copyFrom(i, 0, buffer, i, 0, n);
            else
                view.clear(i, 0, n);
        }
        {
            const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
            plugin.processBlock(view, midi);
        }
        for (int i = 0; i < k; ++i)
            buffer.copyFrom(i, 0, view, i, 0, n);
    }
    catch (...)
    {
        buffer.clear();
    }
}

bool HostedPluginProcessor::guardChannel(int c, juce::AudioBuffer<float>& channel, int n) noexcept
{
    for (int ch = 0; ch < juce::jmin(2, channel.getNumChannels()); ++ch)
        if (!sumIsFinite(channel.getReadPointer(ch), n))
        {
            channel.clear();
            outputInvalid[(size_t) juce::jlimit(0, kChannels - 1, c)].store(true);
            return true;
        }
    return false;
}

bool HostedPluginProcessor::guardSlot(int slot, int c, juce::AudioBuffer<float>& view, int n) noexcept
{
    if (!guardChannel(c, view, n))
        return false;
    slotInvalid[(size_t) juce::jlimit(0, kSlots - 1, slot)].store(true);
    return true;
}
