#include "engine/voice/HostedPluginProcessor.h"

#include "engine/dsp/SilentBuffer.h"
#include "platform/PluginCallTrace.h"

#include <cmath>

void HostedPluginProcessor::prepare(int blockSize, int widestChannels)
{
    preparedBlock.store(juce::jmax(1, blockSize));
    reserve(juce::jmax(8, widestChannels));
    instrumentScratch.startServing();
    wideScratch.startServing();
}

void HostedPluginProcessor::reserve(int channels)
{
    const int samples = juce::jmax(kMinScratchSamples, preparedBlock.load());
    instrumentScratch.reserve(juce::jmax(8, channels), samples);
    wideScratch.reserve(juce::jmax(8, channels), samples);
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
    const auto borrowed = instrumentScratch.borrow(w, n);
    if (!borrowed)
    {
        // Wider than the scratch (its layout grew since it was committed):
        // growing it here would allocate on the audio thread, so the
        // instrument is not heard this block; the request makes room for the next.
        if (!channel.hasBeenCleared())
            channel.clear();
        return;
    }
    auto& scratch = *borrowed.get();
    // Within the room it was built with, so the memory is reused as it is.
    scratch.setSize(w, n, false, false, true);
    if (!scratch.hasBeenCleared())
        scratch.clear();
    try
    {
        // A plug-in that never comes back is named and given up by the
        // watchdog; its thread then parks here, before touching the scratch.
        const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
        plugin.processBlock(scratch, midi);
    }
    catch (...)
    {
        scratch.clear();
    }
    for (int ch = 0; ch < juce::jmin(w, 2); ++ch)
        if (!sumIsFinite(scratch.getReadPointer(ch), n))
        {
            scratch.clear();
            outputInvalid[(size_t) juce::jlimit(0, kChannels - 1, c)].store(true);
            break;
        }
    if (!scratch.hasBeenCleared())
    {
        channel.copyFrom(0, 0, scratch, 0, 0, n);
        channel.copyFrom(1, 0, scratch, outs > 1 ? 1 : 0, 0, n);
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
        // Wider than the scratch (the plug-in's layout grew since it was
        // committed): the buffer passes unchanged this block rather than the
        // scratch growing on the audio thread; the request makes room for the next.
        const auto borrowed = wideScratch.borrow(need, n);
        if (!borrowed)
            return;
        juce::AudioBuffer<float> view(borrowed.get()->getArrayOfWritePointers(), need, n);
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
