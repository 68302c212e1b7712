#include "engine/sources/PadLikeChannel.h"

#include "engine/TimbresProcessor.h"
#include "library/SoundNames.h"

bool isPadLikeChannel(const TimbresProcessor& engine, int channel)
{
    if (channel < 0 || channel >= tavrel::engine::kNumChannels)
        return false;
    // The engine keeps no subtitle for its sounds: the name and category decide.
    return isPadLikeSound(engine.getChannelSoundName(channel), {}, engine.getChannelCategory(channel));
}
