#pragma once

#include "nord/engine/NordLayerFxState.h"

#include <juce_core/juce_core.h>

// A channel's pending effect program: the stage-keyboard effects a restored setup
// gave the channel, kept for the sound that setup named. When that very sound
// arrives on the channel the effects are applied again; any other sound starts with
// a clean effects chain.
struct ChannelMixState
{
    bool flag = false;
    NordLayerFxState fx;
    int tempo = 120;
    juce::String name, path; // the sound it was kept for

    // True when kept for this sound (same name; a kept path must match too).
    bool isKeptFor(const juce::String& soundName, const juce::String& soundPath) const
    {
        return flag && name == soundName && (path.isEmpty() || path == soundPath);
    }
};
