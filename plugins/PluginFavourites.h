#pragma once

#include "plugins/PluginListEntry.h"

#include <juce_data_structures/juce_data_structures.h>

// The plug-in manager's favourites: identifier strings of the starred format
// variants, kept in the settings as `tavreldawPluginFavourites` (one per line).
// A product is a favourite when any of its variants is.
// Thread: message thread.
namespace pluginfavourites
{
// The stored list without blank lines or (case-sensitive) duplicates; empty without settings.
juce::StringArray load(const juce::PropertiesFile* settings);
bool isFavourite(const juce::StringArray& favourites, const PluginListEntry& entry);
// Unstars every variant of a starred product, stars every variant of another;
// failed entries are left alone (false). Saves when settings are given.
bool toggle(juce::StringArray& favourites, const PluginListEntry& entry, juce::PropertiesFile* settings);
} // namespace pluginfavourites
