#pragma once

#include "engine/ChannelCount.h"
#include "engine/voice/PublishedScratch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Runs hosted plug-ins for the channel render loop: a channel's instrument
// plug-in as its source (output check, mono heard on both sides) and any plug-in
// on a buffer with fewer channels than it needs (through a wide scratch that only
// grows). A non-finite output is replaced by silence and reported per channel.
// Both scratch buffers are grown off the audio thread and published to it (see
// PublishedScratch): when the engine is prepared, when a wider plug-in is
// committed, and when a plug-in widens its buses later (its layout changed): a
// block that finds the scratch too small asks for more and goes without the
// plug-in that once (an instrument is silent, an insert lets the buffer pass),
// and the scratch's service on the message thread makes room for the next.
// Thread contract: prepare and reserve on the message thread (or the preparing
// thread); renderInstrument, process and the guards on the audio thread,
// allocation-free and wait-free.
class HostedPluginProcessor
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;
    static constexpr int kSlots = tavrel::engine::kNumInsertSlots;
    // The scratch length kept at the least, so that a host's larger block fits too.
    static constexpr int kMinScratchSamples = PublishedScratch::kMinSamples;
    // Sizes both scratch buffers for `widestChannels` (at least 8 and at least
    // what they already take) and max(8192, blockSize) samples, and starts
    // serving the audio thread's requests while a message loop runs.
    void prepare(int blockSize, int widestChannels = 8);
    // Grows both scratch buffers to take a plug-in of `channels` channels; never
    // shrinks them. Publishes the new buffers: processing may run meanwhile.
    // Throws std::bad_alloc on failure.
    void reserve(int channels);
    // The widest plug-in the scratch buffers take, and their length.
    int scratchChannels() const noexcept { return juce::jmin(instrumentScratch.channels(), wideScratch.channels()); }
    int scratchSamples() const noexcept { return juce::jmin(instrumentScratch.samples(), wideScratch.samples()); }
    // The scratch memory (the instrument scratch's channel array, the wide
    // scratch's first channel), so a check can tell which memory a plug-in was
    // handed. Not on the audio thread.
    const void* instrumentScratchMemory() const noexcept { return instrumentScratch.arrayMemory(); }
    const float* wideScratchMemory() const noexcept { return wideScratch.channelMemory(); }
    // The widest plug-in a block found no room for since the last growth (0 none).
    int requestedChannels() const noexcept
    {
        return juce::jmax(instrumentScratch.requestedChannels(), wideScratch.requestedChannels());
    }
    // Replaced scratch buffers not freed yet.
    int retiredScratchCount() const noexcept { return instrumentScratch.retiredCount() + wideScratch.retiredCount(); }

    // Renders the instrument into `channel` (2 sides, n samples) with `midi`.
    void renderInstrument(int channelIndex, juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& channel, int n,
                          juce::MidiBuffer& midi) noexcept;
    // Runs `plugin` on `buffer` (any channel count), widening through the scratch.
    void process(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    // Replaces a channel buffer holding non-finite samples by silence; true when it did.
    bool guardChannel(int channelIndex, juce::AudioBuffer<float>& channel, int n) noexcept;
    // The same after insert slot `slot` (0..57) of a channel ran: flags the slot too.
    bool guardSlot(int slot, int channelIndex, juce::AudioBuffer<float>& view, int n) noexcept;

    // The plug-in output invalid flag of a channel, taken (read and cleared).
    bool takeOutputInvalid(int channelIndex) noexcept
    {
        return outputInvalid[(size_t) juce::jlimit(0, kChannels - 1, channelIndex)].exchange(false);
    }
    // The output invalid flag of insert slot 0..57, taken.
    bool takeSlotOutputInvalid(int slot) noexcept
    {
        return slotInvalid[(size_t) juce::jlimit(0, kSlots - 1, slot)].exchange(false);
    }
    bool isOutputInvalid(int channelIndex) const noexcept
    {
        return outputInvalid[(size_t) juce::jlimit(0, kChannels - 1, channelIndex)].load();
    }

private:
    static bool sumIsFinite(const float* x, int n) noexcept;

    PublishedScratch instrumentScratch, wideScratch;
    std::atomic<int> preparedBlock { 0 };
    std::array<std::atomic<bool>, kChannels> outputInvalid {};
    std::array<std::atomic<bool>, kSlots> slotInvalid {};
};
