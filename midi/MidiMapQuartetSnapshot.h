#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// What this process last saw of the map quartet on disk: per file whether it
// existed, its size and its SHA-256. Any difference at the next transaction
// means another writer touched the pair. valid is cleared whenever a pair
// operation can no longer vouch for the files; every transaction then refuses
// to begin until the application restarts.
// Thread: message thread.
struct MidiMapQuartetSnapshot
{
    struct Record
    {
        bool existed = false;
        std::int64_t byteSize = 0;
        juce::String sha256;
    };

    std::array<Record, 4> records;
    bool valid = false;

    // Each regular file read twice identically, a missing file as absent,
    // anything else fails; the records are replaced only when all four read.
    bool capture(const std::array<juce::File, 4>& files);
    bool matchesDisk(const std::array<juce::File, 4>& files) const;

    // The quartet in its fixed order: CC map, note map, CC copy, note copy.
    static std::array<juce::File, 4> quartet(const juce::File& ccMapFile, const juce::File& noteMapFile);
    // One file's record as it is on disk now; false when it cannot be read.
    static bool recordOf(const juce::File& file, Record& out);
};
