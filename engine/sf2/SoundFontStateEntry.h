#pragma once

#include "engine/sf2/SoundFontChannelLoader.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tavrelsf2
{
// A channel's SoundFont as the engine state keeps it: by reference (the file,
// relative to the "SoundFonts" folder when inside it, and the preset index),
// never the bank's data. The entry is kept as read even when the file cannot
// be loaded, so saving again writes it back unchanged.
// Thread: message thread (state save and restore).
struct SoundFontStateEntry
{
    juce::String sfPath; // relative with '/' inside the SoundFonts folder, else the full path
    int sfPreset = 0;

    // The entry for a channel that plays `file` with `preset`.
    static SoundFontStateEntry forFile(const juce::File& file, int preset, const juce::File& soundFontFolder);

    // Writes `soundFont` 1, `sfPath` and `sfPreset` into a channel's state element.
    void writeTo(juce::XmlElement& layer) const;
    // True when the element says the channel plays a SoundFont; fills the entry.
    static bool readFrom(const juce::XmlElement& layer, SoundFontStateEntry& entry);

    // The file the entry names: a relative path against the SoundFonts folder,
    // then `mapToCurrentFolders` (when given) for a saved path that no longer
    // exists, e.g. after the data folder moved.
    juce::File resolve(const juce::File& soundFontFolder,
                       const std::function<juce::File(const juce::File&)>& mapToCurrentFolders = {}) const;

    // Restore: loads the named file without applying defaults. On failure the
    // channel stays empty and this entry is what the next save writes.
    SoundFontChannelLoad restore(const juce::File& soundFontFolder, double engineRate,
                                 const std::function<juce::File(const juce::File&)>& mapToCurrentFolders = {}) const;

    bool operator==(const SoundFontStateEntry& o) const { return sfPath == o.sfPath && sfPreset == o.sfPreset; }
};
} // namespace tavrelsf2
