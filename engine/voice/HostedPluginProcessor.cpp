#include "engine/voice/HostedPluginProcessor.h"

#include "engine/dsp/SilentBuffer.h"
#include "engine/voice/StereoBusFeed.h"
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
    // A mono instrument is heard on both sides.
    if (const auto feed = StereoBusFeed::of(plugin); !scratch.hasBeenCleared() && feed.mainOutputs >= 1)
        feed.collect(scratch, channel, n);
    else if (!channel.hasBeenCleared())
        channel.clear();
}

void HostedPluginProcessor::process(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                                    juce::MidiBuffer& midi) noexcept
{
    const int n = buffer.getNumSamples();
    const auto feed = StereoBusFeed::of(plugin);
    // A layout that shrank to no output since the plug-in was inserted: the
    // signal passes as it is rather than going silent.
    if (!feed.isHeard() || buffer.getNumChannels() < 2)
        return;
    try
    {
        if (feed.isPlainStereo())
        {
            const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
            plugin.processBlock(buffer, midi);
            return;
        }
        // Any other layout runs on the scratch, fed and heard as StereoBusFeed
        // says. Wider than the scratch (the plug-in's layout grew since it was
        // committed): the buffer passes unchanged this block rather than the
        // scratch growing on the audio thread; the request makes room for the next.
        const int width = juce::jmax(1, feed.width);
        const auto borrowed = wideScratch.borrow(width, n);
        if (!borrowed)
            return;
        juce::AudioBuffer<float> view(borrowed.get()->getArrayOfWritePointers(), width, n);
        feed.feed(buffer, view, n);
        {
            const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
            plugin.processBlock(view, midi);
        }
        feed.collect(view, buffer, n);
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
