#pragma once

#include "engine/ChannelCount.h"

#include <array>
#include <atomic>
#include <memory>

namespace tavreldaw::nord
{
class NordLayerInstance;
}

// The stage-keyboard layer each channel plays, held by shared pointer, and the
// flag the render loop reads before it touches the layer.
// Thread contract: set/clear/prepare on the message thread with processing
// suspended (the engine does that), so a block sees a layer whole or not at
// all; layer()/isNordLayerChannel() on any thread.
class NordLayerChannels
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;

    void set(int channel, std::shared_ptr<tavreldaw::nord::NordLayerInstance> layer) noexcept;
    void clear(int channel) noexcept { set(channel, nullptr); }
    // Any thread: the channel stops playing its layer at the next block (the
    // layer itself stays until the next set or clear on the message thread).
    void stop(int channel) noexcept
    {
        if (channel >= 0 && channel < kChannels)
            wanted[(size_t) channel].store(false, std::memory_order_release);
    }
    // Every layer again for a new rate or block size (layers that cannot be
    // made again keep playing as they are).
    void prepare(double sampleRate, int blockSize);

    tavreldaw::nord::NordLayerInstance* layer(int channel) const noexcept;
    bool isNordLayerChannel(int channel) const noexcept;

    const std::shared_ptr<tavreldaw::nord::NordLayerInstance>* layerSlot(int channel) const noexcept { return &layers[(size_t) channel]; }
    const std::atomic<bool>* wantedFlag(int channel) const noexcept { return &wanted[(size_t) channel]; }
    // Any thread: the channel's keyboard hold (a program setting of its layer).
    void setKeyboardHold(int channel, bool on) noexcept
    {
        if (channel >= 0 && channel < kChannels)
            hold[(size_t) channel].store(on, std::memory_order_relaxed);
    }
    const std::atomic<bool>* keyboardHoldFlag(int channel) const noexcept { return &hold[(size_t) channel]; }

private:
    std::array<std::shared_ptr<tavreldaw::nord::NordLayerInstance>, kChannels> layers;
    std::array<std::atomic<bool>, kChannels> wanted {};
    std::array<std::atomic<bool>, kChannels> hold {};
};
