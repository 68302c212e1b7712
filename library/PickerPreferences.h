#pragma once

#include <juce_core/juce_core.h>

// The timbre picker's favourites and recent choices, kept across restarts in
// "timbre-picker-preferences.bin" (user settings folder): magic "FRPT", version 1,
// the favourites (at most 1024 saved) and the recents (most recent first, at most
// 12), each a 32-bit little-endian count and zero-terminated UTF-8 keys. A damaged,
// truncated or foreign file never stops the program: the lists come out empty.
// Thread: message thread.
class PickerPreferences
{
public:
    static constexpr int magic = 0x54505246;
    static constexpr int maxFavourites = 1024;
    static constexpr int maxRecents = 12;

    juce::StringArray favourites; // in the order the user starred them
    juce::StringArray recents;    // most recent first, no duplicates

    // The file (user settings folder / "timbre-picker-preferences.bin").
    static juce::File preferencesFile();

    // Reads the file (nothing happens when it is missing or shorter than 8 bytes). A
    // damaged file (foreign magic or version, impossible count) is set aside as
    // "<name>.damaged" and logged, so a later save does not silently replace it.
    void load() { load(preferencesFile()); }
    void load(const juce::File& file);
    // False when the data is damaged (the lists are then as the rules leave them).
    bool loadFromData(const void* data, size_t size);
    // Writes both lists (temporary file moved into place); a failure is ignored.
    void save() const { save(preferencesFile()); }
    void save(const juce::File& file) const;
    juce::MemoryBlock toData() const;

    // A favourite starred (appended) or un-starred (every exact match removed).
    void setFavourite(const juce::String& key, bool added);
    // A sound chosen for a channel: moved to the front of the recents, cut to 12.
    void noteChosen(const juce::String& key);
};
