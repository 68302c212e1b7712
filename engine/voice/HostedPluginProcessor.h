#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Runs hosted plug-ins for the channel render loop: a channel's instrument
// plug-in as its source (output check, mono heard on both sides) and any plug-in
// on a buffer with fewer channels than it needs (through a wide scratch that only
// grows). A non-finite output is replaced by silence and reported per channel.
// Thread contract: prepare with processing suspended; the rest on the audio
// thread, allocation-free while the plug-ins stay within the prepared widths.
class HostedPluginProcessor
{
public:
    static constexpr int kChannels = 14;
    static constexpr int kSlots = 58;

    void prepare(int blockSize, int widestChannels = 8);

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

    juce::AudioBuffer<float> instrumentScratch, wideScratch;
    std::array<std::atomic<bool>, kChannels> outputInvalid {};
    std::array<std::atomic<bool>, kSlots> slotInvalid {};
};
