#include "engine/sources/PadLikeChannel.h"

#include "engine/sources/ChannelSources.h"
#include "library/SoundNames.h"

bool isPadLikeChannel(const ChannelSourceTable& sources, int channel)
{
    if (channel < 0 || channel >= tavrel::engine::kNumChannels)
        return false;
    // The engine keeps no subtitle for its sounds: the name and category decide.
    return isPadLikeSound(sources.getSoundName(channel), {}, sources.getCategory(channel));
}
