#include "engine/sources/PadLikeChannel.h"

#include "engine/sources/ChannelSources.h"
#include "library/SoundNames.h"

bool isPadLikeChannel(const ChannelSourceTable& sources, int channel)
{
    if (channel < 0 || channel >= tavrel::engine::kNumChannels)
        return false;
    juce::String name, library, category;
    {
        // One copy under the sound lock; the matching runs after it is released.
        std::lock_guard<std::mutex> lock(sources.soundLock());
        const auto& src = sources[(size_t) channel];
        name = src.soundName;
        library = src.libraryName;
        category = src.categoryText;
    }
    // The timbre name and the library name it came from, joined by a blank.
    return isPadLikeSound(name, library, category);
}
