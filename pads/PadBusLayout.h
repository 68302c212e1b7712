#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The bus check both pad nodes use: only a stereo main output is accepted
// (no output bus counts as the empty set, which is refused).
// Thread contract: plain function, any thread.
inline bool isPadBusLayoutSupported(const juce::AudioProcessor::BusesLayout& layouts)
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}
