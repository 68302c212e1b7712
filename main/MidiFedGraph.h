#pragma once

#include "midi/MidiBlockQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The host's audio graph, fed at each block from the player's MIDI queue
// (MidiBlockQueue, which never drops a late message) rather than from the
// framework player's collector, which drops what waited more than 32 blocks.
// Whoever plays the graph (the framework's player, or the lock-free runner
// after a hung plug-in's rescue) gets the same MIDI.
// Threads: processBlock on the audio thread, allocation-free: the block's
// MIDI goes into storage reserved here. A thread parked for good inside a
// plug-in keeps its buffer, so the next thread takes another one.
class MidiFedGraph : public juce::AudioProcessorGraph
{
public:
    explicit MidiFedGraph(MidiBlockQueue& queue);

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    static constexpr std::size_t blockMidiBytes = 128 * 1024;

    // The graph's MIDI input node (it is the framework's node, of the same
    // kind) with two costs removed. The framework's copies the graph's MIDI
    // into the node's buffer one event at a time, and each insertion scans
    // that buffer from its start, so a burst of 1,500 messages in one block
    // took 2.6 ms of a 2.67 ms period before anything sounded. While this
    // graph plays a block it fills, the node copies that block's events at
    // samples 0 .. n-1 (those the framework's takes) in one piece; anywhere
    // else it is the framework's node.
    // The framework hands a node's MIDI to each node behind it by copying a
    // buffer, an allocation on the audio thread whenever the block has MIDI,
    // so each node that takes MIDI has an input node of its own. And a block
    // larger than the buffer the node writes to (the graph reserves 512 bytes)
    // would grow it, another allocation: the node puts a spare of its own
    // (reserved off the audio thread) in that buffer's place instead, and the
    // spares given away are made again by replenish().
    class MidiInputNode final : public juce::AudioProcessorGraph::AudioGraphIOProcessor
    {
    public:
        MidiInputNode();
        void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

        // Message thread: reserves again the spares the audio thread gave to
        // the graph's buffers.
        void replenish();

    private:
        bool take(juce::MidiBuffer& midi, int numSamples) noexcept;

        struct Spare
        {
            juce::MidiBuffer buffer;
            // Ready: reserved, the audio thread may take it. Otherwise it
            // holds the storage it was exchanged for, the message thread's.
            std::atomic<bool> ready { false };
        };
        std::array<Spare, 2> spares;
    };

    // Message thread: every MIDI input node of this graph's replenish().
    void replenishMidiInputs();

private:
    template <typename Sample>
    void play(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi);

    MidiBlockQueue& queue;
    std::array<juce::MidiBuffer, 4> blocks;
    std::array<std::atomic<bool>, 4> blockInUse {};
};
