#pragma once

#include <juce_core/juce_core.h>

// One timbre found in the installed libraries: its name as found (folder name,
// side-car name or the name read from its file names), its audio files in listing
// order, its category code (or empty) and the display name of the library root it
// was found under. The engine turns these into its own timbre list entries.
struct LibraryTimbre
{
    juce::String name;
    juce::Array<juce::File> files;
    juce::String category;
    juce::String library;
};
