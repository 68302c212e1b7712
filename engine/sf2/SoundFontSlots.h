#pragma once

#include "engine/ChannelCount.h"
#include "engine/sf2/SoundFontInstance.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace tavrelsf2
{
// The engine's SoundFont channel slots, one per channel: each holds the channel's instance
// as an atomic pointer the audio thread reads once per block.
//
// Thread contract: publish, take, reloadAtRate and the destructor run on the
// message thread while the engine's processing is suspended (the loader holds
// the engine's locks), so no block is using an instance when it is swapped.
// The instances they hand back must be destroyed on the message thread, never
// on the audio thread. `get` is the audio thread's wait-free read.
class SoundFontSlots
{
public:
    static constexpr int numChannels = tavrel::engine::kNumChannels;

    SoundFontSlots() = default;
    ~SoundFontSlots(); // destroySoundFontSlot on every slot
    SoundFontSlots(const SoundFontSlots&) = delete;
    SoundFontSlots& operator=(const SoundFontSlots&) = delete;

    // Installs `instance` in the channel; returns the one it replaces (to retire).
    std::unique_ptr<SoundFontInstance> publish(int channel, std::unique_ptr<SoundFontInstance> instance);
    // Empties the channel; returns what it held.
    std::unique_ptr<SoundFontInstance> take(int channel);
    // Audio thread: the channel's instance or none.
    SoundFontInstance* get(int channel) const noexcept
    {
        return channel >= 0 && channel < numChannels ? slots[size_t(channel)].load(std::memory_order_acquire)
                                                     : nullptr;
    }
    struct RateReload
    {
        std::vector<std::unique_ptr<SoundFontInstance>> retired; // replaced or emptied: destroy on the message thread
        std::vector<int> failedChannels; // now empty: the engine switches their SoundFont off
    };
    // Reloads every instance loaded at another rate (exact comparison) from its
    // path with 256 voices and publishes it. A failed reload logs
    // "SF2: reload na troca de taxa falhou: " with the path and empties the
    // slot (an instance built for another rate would play at the wrong pitch).
    RateReload reloadAtRate(double sampleRate);

private:
    std::array<std::atomic<SoundFontInstance*>, numChannels> slots {};
};
} // namespace tavrelsf2
