#pragma once

#include "engine/ChannelCount.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Runs hosted plug-ins for the channel render loop: a channel's instrument
// plug-in as its source (output check, mono heard on both sides) and any plug-in
// on a buffer with fewer channels than it needs (through a wide scratch that only
// grows). A non-finite output is replaced by silence and reported per channel.
// Both scratch buffers are sized off the audio thread, when the engine is
// prepared and when a wider plug-in is committed; a plug-in that is wider than
// that when it runs is not run (the audio thread never grows them).
// Thread contract: prepare and reserve with processing suspended; the rest on the
// audio thread, allocation-free.
class HostedPluginProcessor
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;
    static constexpr int kSlots = tavrel::engine::kNumInsertSlots;
    // The scratch length kept at the least, so that a host's larger block fits too.
    static constexpr int kMinScratchSamples = 8192;

    // Sizes both scratch buffers for `widestChannels` (at least 8 and at least
    // what they already take) and max(8192, blockSize) samples.
    void prepare(int blockSize, int widestChannels = 8);
    // Grows both scratch buffers to take a plug-in of `channels` channels; never
    // shrinks them. With processing suspended; throws std::bad_alloc on failure.
    void reserve(int channels);
    // The widest plug-in the scratch buffers take, and their length.
    int scratchChannels() const noexcept { return reservedChannels.load(std::memory_order_relaxed); }
    int scratchSamples() const noexcept { return reservedSamples.load(std::memory_order_relaxed); }
    // The scratch memory (the instrument scratch's allocation, the wide scratch's
    // first channel), so a check can tell that nothing was reallocated. Message
    // thread with processing suspended, or between blocks.
    const void* instrumentScratchMemory() const noexcept { return instrumentScratch.getArrayOfReadPointers(); }
    const float* wideScratchMemory() const noexcept { return wideScratch.getReadPointer(0); }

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

    void sizeScratch();

    juce::AudioBuffer<float> instrumentScratch, wideScratch;
    // What both scratch buffers hold room for (written with processing suspended).
    std::atomic<int> reservedChannels { 0 }, reservedSamples { 0 };
    int preparedBlock = 0;
    std::array<std::atomic<bool>, kChannels> outputInvalid {};
    std::array<std::atomic<bool>, kSlots> slotInvalid {};
};
