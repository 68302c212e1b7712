/*
 * Swaps SoundFont instances in and out of the channel slots through one atomic exchange, which
 * hands ownership of the replaced instance to the caller.
 */
#include "engine/sf2/SoundFontSlots.h"

#include "engine/sf2/SoundFontChannelLoader.h"

namespace tavrelsf2
{
SoundFontSlots::~SoundFontSlots()
{
    for (auto& slot : slots)
        destroySoundFontSlot(slot);
}

std::unique_ptr<SoundFontInstance> SoundFontSlots::publish(int channel, std::unique_ptr<SoundFontInstance> instance)
{
    if (channel < 0 || channel >= numChannels)
        return instance; // nothing installed: the caller keeps (and frees) it
    // The release half makes the new instance's contents visible to the acquire load in get; the
    // acquire half does the same here for the old one.
    return std::unique_ptr<SoundFontInstance>(
        slots[size_t(channel)].exchange(instance.release(), std::memory_order_acq_rel));
}

std::unique_ptr<SoundFontInstance> SoundFontSlots::take(int channel)
{
    return publish(channel, nullptr);
}

SoundFontSlots::RateReload SoundFontSlots::reloadAtRate(double sampleRate)
{
    RateReload result;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* current = get(c);
        if (current == nullptr || current->getSampleRate() == sampleRate)
            continue;
        if (auto fresh = reloadSoundFontAtRate(*current, sampleRate))
        {
            // A current preset of -1 becomes 0 first; cast directly to unsigned it would be
            // 4294967295.
            fresh->programChange(static_cast<unsigned>(std::max(0, current->getCurrentPreset())));
            result.retired.push_back(publish(c, std::move(fresh)));
        }
        else
        {
            result.retired.push_back(take(c));
            result.failedChannels.push_back(c);
        }
    }
    return result;
}
} // namespace tavrelsf2
