#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The folders plug-in scans search, kept in the settings as
// "tavreldawPluginScanLocations" (one "enabled|kind|path" line per folder),
// and the time of the last complete scan ("tavreldawPluginLastVerification").
// Thread: message thread.
struct PluginScanLocation
{
    juce::File path;
    int kind = 0; // 0 system default folder, 1 chosen by the user, 2 the user's Downloads
    bool enabled = true;
};

// Trimmed, "\" as "/", no trailing "/" (unless the text is one character), lower case:
// two locations with equal keys are the same folder.
juce::String scanLocationKey(const juce::String& path);

class PluginScanLocations
{
public:
    // settings may be null (nothing is read or kept then).
    explicit PluginScanLocations(juce::PropertiesFile* settings);

    // Reads the stored locations, adds the default folders of every format
    // that can scan (and Downloads) and rewrites the setting when a stored
    // line was refused or a default was added.
    void load(juce::AudioPluginFormatManager& formats);
    bool add(const juce::File& path, int kind, bool enabled);
    bool addText(const juce::String& path, int kind, bool enabled);
    int addDefaults(juce::AudioPluginFormatManager& formats, bool includeDownloads);
    bool save();

    const std::vector<PluginScanLocation>& all() const { return locations; }
    std::vector<PluginScanLocation>& all() { return locations; }
    int getSelected() const { return selected; }
    void setSelected(int index) { selected = index >= 0 && index < (int) locations.size() ? index : -1; }
    // Full paths of the enabled locations, in order.
    juce::StringArray enabledPaths() const;

    juce::String getLastVerification() const { return lastVerification; }
    // Stores the current local time as the last complete scan.
    bool markVerifiedNow();

private:
    juce::PropertiesFile* settings;
    std::vector<PluginScanLocation> locations;
    int selected = -1;
    juce::String lastVerification;
};
