#pragma once

#include <juce_core/juce_core.h>

// One library timbre as the picker hands it to the engine: display name, sample
// files in list order, category, location and the pack it came with.
struct TimbreEntry
{
    juce::String name;
    juce::StringArray files;
    juce::String category;
    juce::String path;
    juce::String pack;
};
