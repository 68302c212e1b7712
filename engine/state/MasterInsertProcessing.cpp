#include "engine/state/MasterInsertProcessing.h"

#include "platform/PluginCallTrace.h"

namespace tavrel::engine
{
int hostedInsertWidth(const juce::AudioPluginInstance& plugin) noexcept
{
    return juce::jmax(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
}

void growInsertScratch(PublishedScratch& scratch, int channels, int blockSize)
{
    scratch.reserve(channels, blockSize);
}

void processMasterInsert(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int n,
                         PublishedScratch& scratch, juce::MidiBuffer& midi) noexcept
{
    const int have = buffer.getNumChannels();
    const int need = hostedInsertWidth(plugin);
    try
    {
        // Through the engine's own scratch whenever it takes the plug-in: the
        // engine's output is the graph's memory, which the graph frees and
        // reuses after a stuck plug-in was given up, while the plug-in may
        // still be writing to what it was handed (the engine's memory stays).
        const int width = juce::jmax(need, have);
        const auto borrowed = scratch.borrow(width, n);
        if (!borrowed)
        {
            // Growing the scratch here would allocate on the audio thread: the
            // request just made has it grown for the next block.
            if (need > have)
                return;
            const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
            plugin.processBlock(buffer, midi);
            return;
        }
        juce::AudioBuffer<float> view(borrowed.get()->getArrayOfWritePointers(), width, n);
        for (int ch = 0; ch < width; ++ch)
        {
            if (ch < have)
                view.copyFrom(ch, 0, buffer, ch, 0, n);
            else
                view.clear(ch, 0, n);
        }
        {
            const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
            plugin.processBlock(view, midi);
        }
        for (int ch = 0; ch < have; ++ch)
            buffer.copyFrom(ch, 0, view, ch, 0, n);
    }
    catch (...)
    {
        buffer.clear(0, n);
    }
}
} // namespace tavrel::engine
