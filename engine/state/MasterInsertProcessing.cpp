#include "engine/state/MasterInsertProcessing.h"

#include "engine/voice/StereoBusFeed.h"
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
    const auto feed = StereoBusFeed::of(plugin);
    // A layout that shrank to no output since the plug-in was inserted: the
    // program passes as it is rather than going silent.
    if (!feed.isHeard() || buffer.getNumChannels() < 2)
        return;
    try
    {
        // Through the engine's own scratch whenever it takes the plug-in: the
        // engine's output is the graph's memory, which the graph frees and
        // reuses after a stuck plug-in was given up, while the plug-in may
        // still be writing to what it was handed (the engine's memory stays).
        const int width = juce::jmax(1, feed.width);
        const auto borrowed = scratch.borrow(width, n);
        if (!borrowed)
        {
            // Growing the scratch here would allocate on the audio thread: the
            // request just made has it grown for the next block. Only a plain
            // stereo plug-in can run on the buffer itself meanwhile.
            if (!feed.isPlainStereo())
                return;
            const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
            plugin.processBlock(buffer, midi);
            return;
        }
        juce::AudioBuffer<float> view(borrowed.get()->getArrayOfWritePointers(), width, n);
        juce::AudioBuffer<float> stereo(buffer.getArrayOfWritePointers(), 2, n);
        feed.feed(stereo, view, n);
        {
            const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
            plugin.processBlock(view, midi);
        }
        feed.collect(view, stereo, n);
    }
    catch (...)
    {
        buffer.clear(0, n);
    }
}
} // namespace tavrel::engine
