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

private:
    template <typename Sample>
    void play(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi);

    MidiBlockQueue& queue;
    std::array<juce::MidiBuffer, 4> blocks;
    std::array<std::atomic<bool>, 4> blockInUse {};
};
