#include "main/MidiFedGraph.h"

#include "engine/detail/MidiAppend.h"
#include "engine/detail/MidiStorage.h"

#include <malloc.h>

namespace
{
// The block this thread's play of the graph filled, while the graph runs it:
// the MIDI input nodes copy its events at samples 0 .. n-1, which lie
// together from `first` to `end` since the block is in time order. Per
// thread, since a thread parked in a hung plug-in keeps its block while
// another plays the next ones.
struct PlayingBlock
{
    const juce::MidiBuffer* block = nullptr;
    int numSamples = 0;
    const juce::uint8* first = nullptr;
    const juce::uint8* end = nullptr;
};
thread_local PlayingBlock playing;

// Where the events at samples 0 .. numSamples-1 of a block in time order lie.
PlayingBlock eventsWithin(const juce::MidiBuffer& block, int numSamples) noexcept
{
    PlayingBlock found { &block, numSamples, nullptr, block.data.end() };
    for (auto it = block.data.begin(); it < block.data.end();)
    {
        const int position = juce::readUnaligned<juce::int32>(it);
        if (position >= numSamples)
        {
            found.end = it;
            break;
        }
        if (position >= 0 && found.first == nullptr)
            found.first = it;
        it += sizeof(juce::int32) + sizeof(juce::uint16) + juce::readUnaligned<juce::uint16>(it + sizeof(juce::int32));
    }
    if (found.first == nullptr)
        found.first = found.end;
    return found;
}
} // namespace

MidiFedGraph::MidiFedGraph(MidiBlockQueue& q) : queue(q)
{
    for (auto& block : blocks)
        tavrel::engine::detail::reserveWritten(block, blockMidiBytes);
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
    // In time order: appended, not inserted by a scan of the block.
    tavrel::engine::detail::OrderedAdder out { block, 0 };
    for (const auto event : tavrel::engine::detail::eventsOf(midi))
    {
        const auto need = MidiBlockQueue::storageFor(event.numBytes);
        if (need > room)
            break;
        out.add(event.data, event.numBytes, event.samplePosition);
        room -= need;
    }
    queue.removeNextBlockOfMessages(block, buffer.getNumSamples(), room);
    // The graph's MIDI output goes nowhere (no MIDI output device is set), so
    // the caller's buffer is left as it came.
    playing = eventsWithin(block, buffer.getNumSamples());
    juce::AudioProcessorGraph::processBlock(buffer, block);
    playing = {};
    blockInUse[index].store(false, std::memory_order_release);
}

MidiFedGraph::MidiInputNode::MidiInputNode() : AudioGraphIOProcessor(midiInputNode)
{
    replenish();
}

void MidiFedGraph::MidiInputNode::replenish()
{
    for (auto& spare : spares)
        if (!spare.ready.load(std::memory_order_acquire))
        {
            spare.buffer.clear();
            tavrel::engine::detail::reserveWritten(spare.buffer, blockMidiBytes);
            spare.ready.store(true, std::memory_order_release);
        }
}

void MidiFedGraph::replenishMidiInputs()
{
    for (auto* node : getNodes())
        if (auto* input = dynamic_cast<MidiInputNode*>(node->getProcessor()))
            input->replenish();
}

bool MidiFedGraph::MidiInputNode::take(juce::MidiBuffer& midi, int numSamples) noexcept
{
    // A block longer than the graph was prepared for is played in pieces,
    // each with its own MIDI: the framework's node gives them.
    if (playing.block == nullptr || numSamples != playing.numSamples || !midi.isEmpty())
        return false;
    const auto* first = playing.first;
    const auto* end = playing.end;
    if (first >= end)
        return true;
    const int bytes = (int) (end - first);
    // A buffer too small for the block takes a spare's storage (which holds
    // any block) in place of its own rather than grow. The framework keeps no
    // count of a buffer's storage that it shows, so the allocator's is read.
    if ((std::size_t) bytes > ::malloc_usable_size(midi.data.begin()))
        for (auto& spare : spares)
            if (spare.ready.load(std::memory_order_acquire))
            {
                midi.swapWith(spare.buffer);
                spare.ready.store(false, std::memory_order_release);
                break;
            }
    midi.data.addArray(first, bytes);
    return true;
}

void MidiFedGraph::MidiInputNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (!take(midi, buffer.getNumSamples()))
        AudioGraphIOProcessor::processBlock(buffer, midi);
}

void MidiFedGraph::MidiInputNode::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    if (!take(midi, buffer.getNumSamples()))
        AudioGraphIOProcessor::processBlock(buffer, midi);
}
