#pragma once

#include "engine/ChannelCount.h"
#include "engine/ChannelRouting.h"
#include "engine/VoiceAllocator.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

class ChannelStripBank;

// Keys down when a channel's new sound became playable start on it in the
// block that takes the channel's request (ChannelRenderState::heldKeysWaiting):
// the channels taken this block and the held-note table as it stood before the
// block's own events. Every source reads the keys here, so each starts the same
// keys, filtered by the channel's MIDI channel and key range, at the velocity
// they were struck with.
// Thread contract: take on the audio thread at the block's start; the reads
// on the audio thread or a layer worker during that block. No allocation.
class HeldKeyRequests
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;

    // Takes the channels' requests and, when there are any, the held keys.
    // Before the block's events: a key struck in this block starts through its
    // own note on, not a second time from here.
    void take(ChannelStripBank& strips, const VoiceAllocator& allocator) noexcept;

    bool any() const noexcept { return channels != 0; }
    bool wants(int channel) const noexcept
    {
        return channel >= 0 && channel < kChannels && (channels & (1u << channel)) != 0;
    }

    // Calls fn(const VoiceAllocator::HeldNote&) for every held key that
    // reaches channel c through its routing; nothing when c asked for none.
    template <typename Fn>
    void forEachKey(int c, const ChannelRouting::Routing& r, Fn&& fn) const noexcept
    {
        if (!wants(c))
            return;
        const int filter = r.midiChannel.load(std::memory_order_relaxed);
        const int low = r.noteLow.load(std::memory_order_relaxed), high = r.noteHigh.load(std::memory_order_relaxed);
        for (const auto& h : notes)
            if (h.reaches(filter, low, high))
                fn(h);
    }

    // The held key as a note on (three bytes) on its MIDI channel.
    static void noteOnOf(const VoiceAllocator::HeldNote& h, juce::uint8 (&on)[3]) noexcept
    {
        on[0] = (juce::uint8) (0x90 | ((h.midiChannel - 1) & 0x0F));
        on[1] = h.note;
        on[2] = h.velocity;
    }

private:
    std::uint32_t channels = 0;
    std::array<VoiceAllocator::HeldNote, VoiceAllocator::kHeldRecords> notes {};
};
