#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <vector>

// One card of the plug-in manager: every known format variant of one product
// together, the variant it stands for, and quarantined files that no longer
// match any variant as failed entries. Pure functions; message thread by use.
struct PluginListEntry
{
    juce::PluginDescription description;
    juce::Array<juce::PluginDescription> formats;
    juce::String usage;
    juce::String failedId;
    bool failed = false;
    bool favourite = false;
    bool inUse = false;
};

// Sort box ids.
enum PluginListSort
{
    sortByName = 1,
    sortByManufacturer = 2,
    sortByCategory = 3,
    sortByFormat = 4,
    sortByRelevance = 5,
};

juce::String entryGroupKey(const PluginListEntry& entry);
juce::String entryDisplayName(const PluginListEntry& entry);
juce::String entryKindLabel(const PluginListEntry& entry);
juce::String entryFormatLabel(const PluginListEntry& entry);
int entryPreferenceRank(const PluginListEntry& entry);
bool compareEntries(int sortColumn, const PluginListEntry& a, const PluginListEntry& b);

struct PluginListInputs
{
    juce::Array<juce::PluginDescription> known; // the known list's types, in list order
    juce::StringArray blacklist;                // the known list's blacklist
    juce::StringArray quarantine;               // the program's own quarantine
    juce::StringArray favourites;               // identifier strings
    std::function<juce::String(const juce::PluginDescription&)> usageLabel;
    std::map<juce::String, juce::String> chosenFormats; // group key -> identifier string
    int sortColumn = sortByRelevance;
};

// The entries, grouped, with failed entries added, sorted (steps shared by
// the panel's rebuild).
std::vector<PluginListEntry> buildPluginListEntries(const PluginListInputs& inputs);
