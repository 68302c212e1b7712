#include "main/MidiFedGraph.h"

MidiFedGraph::MidiFedGraph(MidiBlockQueue& q) : queue(q)
{
    for (auto& block : blocks)
        block.ensureSize(blockMidiBytes);
}

void MidiFedGraph::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    queue.prepare(sampleRate);
    juce::AudioProcessorGraph::prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock);
}

void MidiFedGraph::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    play(buffer, midi);
}

void MidiFedGraph::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    play(buffer, midi);
}

template <typename Sample>
void MidiFedGraph::play(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi)
{
    std::size_t index = 0;
    while (index < blocks.size() && blockInUse[index].exchange(true, std::memory_order_acquire))
        ++index;
    if (index == blocks.size())
    {
        // Every buffer is held by a parked thread: the queue waits.
        juce::AudioProcessorGraph::processBlock(buffer, midi);
        return;
    }
    auto& block = blocks[index];
    block.clear();
    std::size_t room = blockMidiBytes;
    for (const auto event : midi)
    {
        const auto need = MidiBlockQueue::storageFor(event.numBytes);
        if (need > room)
            break;
        block.addEvent(event.data, event.numBytes, event.samplePosition);
        room -= need;
    }
    queue.removeNextBlockOfMessages(block, buffer.getNumSamples(), room);
    // The graph's MIDI output goes nowhere (no MIDI output device is set), so
    // the caller's buffer is left as it came.
    juce::AudioProcessorGraph::processBlock(buffer, block);
    blockInUse[index].store(false, std::memory_order_release);
}
