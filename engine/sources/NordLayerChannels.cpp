/*
 * Swaps, rebuilds and looks up each channel's layer. The wanted flag is lowered before a slot
 * changes and raised only once the slot holds a layer, so clearing a channel leaves it lowered.
 */
#include "engine/sources/NordLayerChannels.h"

#include "nord/engine/layer/NordLayerInstance.h"

void NordLayerChannels::set(int channel, std::shared_ptr<tavreldaw::nord::NordLayerInstance> layer) noexcept
{
    if (channel < 0 || channel >= kChannels)
        return;
    const auto ci = (size_t) channel;
    wanted[ci].store(false, std::memory_order_release);
    layers[ci] = std::move(layer);
    wanted[ci].store(layers[ci] != nullptr, std::memory_order_release);
}

void NordLayerChannels::prepare(double sampleRate, int blockSize)
{
    // Only a layer whose sample rate differs is cloned; a null clone leaves the old layer in its
    // slot.
    for (auto& l : layers)
        if (l != nullptr && (l->getSampleRate() != sampleRate))
            if (auto copy = l->clone(sampleRate, blockSize))
                l = std::move(copy);
}

tavreldaw::nord::NordLayerInstance* NordLayerChannels::layer(int channel) const noexcept
{
    return channel >= 0 && channel < kChannels ? layers[(size_t) channel].get() : nullptr;
}

bool NordLayerChannels::isNordLayerChannel(int channel) const noexcept
{
    return channel >= 0 && channel < kChannels && wanted[(size_t) channel].load(std::memory_order_acquire);
}
