#pragma once

#include "library/TimbrePickerModel.h"

#include <juce_core/juce_core.h>

#include <vector>

// The sounds of the engine's own sources that a channel can take besides the
// library timbres: the organ engine's four models (ids 400000 + m) and the
// SoundFont files of the SoundFont folder (450000 + k) with the import action
// (459999). The strips' instrument choosers and the timbre picker read the same
// instance, so an id names the same sound in both; the SoundFont list changes
// only through `rescanSoundFonts`, after which both are refilled.
// Thread: message thread.
struct EngineSoundChoices
{
    static constexpr int organBaseId = 400000, organModelCount = 4, soundFontBaseId = 450000,
                         soundFontImportId = 459999;

    // The SoundFont files by full path, sorted, each once; file k is id 450000 + k.
    juce::Array<juce::File> soundFontFiles;
    // For each file, why a load would refuse it (size, type, header), or empty.
    juce::StringArray soundFontRefusals;

    // What a reading of the folder finds: the files and their refusals, as above.
    struct SoundFontListing
    {
        juce::Array<juce::File> files;
        juce::StringArray refusals;
        bool operator==(const SoundFontListing& other) const
        {
            return files == other.files && refusals == other.refusals;
        }
    };
    // Reads the folder's "*.sf2" and "*.SF2" files (not its sub-folders) and
    // checks each as a load would (its size and first bytes). Any thread but the
    // audio thread: it reads files, so the program runs it off the message thread.
    static SoundFontListing listSoundFonts(const juce::File& folder);
    // Takes a listing in (message thread).
    void takeListing(SoundFontListing listing);
    bool lists(const SoundFontListing& listing) const
    {
        return soundFontFiles == listing.files && soundFontRefusals == listing.refusals;
    }
    // Both steps at once, on the calling thread.
    void rescanSoundFonts(const juce::File& folder) { takeListing(listSoundFonts(folder)); }

    // "Tonewheel Organ", "Transistor Organ", "Pipe Organ", "Worship Hybrid" for
    // models 0..3 (the organ engine's family names); empty for others.
    static juce::String organModelName(int model);
    static bool isOrganId(int id) noexcept { return id >= organBaseId && id < organBaseId + organModelCount; }
    static bool isSoundFontId(int id) noexcept { return id >= soundFontBaseId && id < soundFontImportId; }

    // The picker's rows for them, in list order: the organ models under
    // "TAVREL ORGAN ENGINE", then the SoundFonts and the import action under "SOUNDFONTS".
    static std::vector<TimbrePickerEntry> organEntries();
    std::vector<TimbrePickerEntry> soundFontEntries() const;

    // The id of the SoundFont file with this full path (0 when it is not listed),
    // and the file of an id (none when the id is not a listed SoundFont).
    int soundFontId(const juce::String& fullPath) const;
    juce::File soundFontFor(int id) const;
};
