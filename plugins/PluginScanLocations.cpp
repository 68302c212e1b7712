/*
 * Builds and stores the ordered list of folders to scan. load() takes the stored lines first and
 * merges the default folders after them, and each addition passes through addText(), which refuses
 * blank paths and folders already listed. A stored folder therefore keeps its enabled flag and
 * kind when it is also a default. Without settings the list still works in memory, but save()
 * returns false.
 */
#include "plugins/PluginScanLocations.h"

juce::String scanLocationKey(const juce::String& path)
{
    auto key = path.trim().replaceCharacter('\\', '/');
    while (key.length() > 1 && key.endsWithChar('/'))
        key = key.dropLastCharacters(1);
    return key.toLowerCase();
}

PluginScanLocations::PluginScanLocations(juce::PropertiesFile* s) : settings(s) {}

bool PluginScanLocations::addText(const juce::String& path, int kind, bool enabled)
{
    if (path.trim().isEmpty())
        return false;
    const auto key = scanLocationKey(path);
    for (const auto& l : locations)
        if (scanLocationKey(l.path.getFullPathName()) == key)
            return false;
    // The kind is clamped, so a stored 7 becomes 2 and a negative number becomes 0.
    locations.push_back({ juce::File(path.trim()), juce::jlimit(0, 2, kind), enabled });
    return true;
}

bool PluginScanLocations::add(const juce::File& path, int kind, bool enabled)
{
    return addText(path.getFullPathName(), kind, enabled);
}

int PluginScanLocations::addDefaults(juce::AudioPluginFormatManager& formats, bool includeDownloads)
{
    int added = 0;
    for (auto* format : formats.getFormats())
    {
        if (!format->canScanForPlugins())
            continue;
        const auto defaults = format->getDefaultLocationsToSearch();
        // add() returns false for a folder that is already listed, so the count covers new entries
        // only and load() does not save again for known defaults.
        for (int i = 0; i < defaults.getNumPaths(); ++i)
            if (defaults[i].getFullPathName().trim().isNotEmpty() && add(defaults[i], 0, true))
                ++added;
    }
#if JUCE_WINDOWS
    // The per-user and the common VST3 folders, wherever the system keeps them.
    auto fromEnv = [](const char* name, juce::File::SpecialLocationType fallback) {
        // An unset or empty variable falls back to the folder the system reports.
        const auto v = juce::SystemStats::getEnvironmentVariable(name, {});
        return v.isNotEmpty() ? juce::File(v) : juce::File::getSpecialLocation(fallback);
    };
    if (add(fromEnv("LOCALAPPDATA", juce::File::windowsLocalAppData).getChildFile("Programs\\Common\\VST3"), 0, true))
        ++added;
    if (add(fromEnv("CommonProgramFiles", juce::File::globalApplicationsDirectory).getChildFile("VST3"), 0, true))
        ++added;
#endif
    if (includeDownloads
        && add(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Downloads"), 2, true))
        ++added;
    return added;
}

void PluginScanLocations::load(juce::AudioPluginFormatManager& formats)
{
    locations.clear();
    bool rewrite = false;
    if (settings != nullptr)
    {
        juce::StringArray lines;
        lines.addTokens(settings->getValue("tavreldawPluginScanLocations", {}), "\n", "");
        for (const auto& line : lines)
        {
            juce::StringArray fields;
            fields.addTokens(line, "|", "");
            // Lines with fewer than three fields or no path are passed over without asking for a
            // rewrite; only a line that addText() refuses, such as a repeated folder, does that.
            if (fields.size() < 3 || fields[2].isEmpty())
                continue;
            // Example: "0|1|/opt/vst" adds /opt/vst as a disabled folder chosen by the user.
            if (!addText(fields[2], fields[1].getIntValue(), fields[0].getIntValue() != 0))
                rewrite = true;
        }
    }
    // Defaults must follow the stored lines: added first, they would win the duplicate test and a
    // folder the user disabled would come back enabled.
    const int added = addDefaults(formats, true);
    if (rewrite || added > 0)
    {
        save();
        juce::Logger::writeToLog("PLUGIN_SCAN locations_merged defaults_added=" + juce::String(added)
                                 + " total=" + juce::String((int) locations.size()));
    }
    selected = locations.empty() ? -1 : 0;
    if (settings != nullptr)
        lastVerification = settings->getValue("tavreldawPluginLastVerification", {});
}

bool PluginScanLocations::save()
{
    if (settings == nullptr)
        return false;
    juce::StringArray lines;
    // The field order must match what load() splits: enabled, kind, path.
    for (const auto& l : locations)
        lines.add(juce::String(l.enabled ? "1" : "0") + "|" + juce::String(l.kind) + "|" + l.path.getFullPathName());
    settings->setValue("tavreldawPluginScanLocations", lines.joinIntoString("\n"));
    return settings->saveIfNeeded();
}

juce::StringArray PluginScanLocations::enabledPaths() const
{
    juce::StringArray out;
    for (const auto& l : locations)
        if (l.enabled)
            out.add(l.path.getFullPathName());
    return out;
}

bool PluginScanLocations::markVerifiedNow()
{
    // The time is updated in memory even when there are no settings to store it in.
    lastVerification = juce::Time::getCurrentTime().toISO8601(true);
    if (settings == nullptr)
        return false;
    settings->setValue("tavreldawPluginLastVerification", lastVerification);
    return settings->saveIfNeeded();
}
