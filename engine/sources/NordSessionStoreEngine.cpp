// What STORE changes of the engine once it has written the session's program.
#include "engine/TimbresProcessor.h"

void TimbresProcessor::repointNordSessionLayers(const juce::String& path)
{
    const auto mask = stageSession.record().channelMask;
    std::lock_guard<std::mutex> held(sources.soundLock());
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        auto& s = sources[(size_t) c];
        if (s.nordPath.isEmpty() || !s.nordSubpath.containsChar('#'))
            continue;
        s.nordPath = path;
        s.nordSubpath = s.nordSubpath.fromFirstOccurrenceOf("#", true, false);
    }
}
