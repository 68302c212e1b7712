#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What makes two scans' results the same: format, name, maker, unique id,
// file and role of every description, sorted, so a scan through worker
// processes compares with one in this process.
namespace tavreltest
{
inline juce::StringArray pluginIdentities(const juce::Array<juce::PluginDescription>& types)
{
    juce::StringArray out;
    for (const auto& d : types)
        out.add(d.pluginFormatName + "|" + d.name + "|" + d.manufacturerName + "|" + juce::String(d.uniqueId) + "|"
                + d.fileOrIdentifier + "|" + (d.isInstrument ? "i" : "e"));
    out.sort(false);
    return out;
}
} // namespace tavreltest
