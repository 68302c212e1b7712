#pragma once

#include "nord/engine/formats/NordFileKind.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// One piano, sample or program file the library found: a single file on disk,
// an entry of a bundle file, or an entry of a bundle held in memory.
//
// Thread contract: a plain value, copied freely.
namespace tavreldaw::nord
{
struct NordLibraryEntry
{
    NordFileKind kind = NordFileKind::Unknown;
    juce::File file;         // the file itself; empty for a bundle entry
    juce::File bundleFile;   // the bundle holding the entry; empty for a single file
    std::int32_t index = -1; // position in its bundle; -1 for a single file
    juce::String path;       // path inside the bundle (forward slashes), or "__MEMBUNDLE__<n>:<path>"
    juce::String name;       // file name without its extension
    juce::String displayName;
    std::uint32_t hash = 0;
    std::uint32_t identifier = 0;
    std::int32_t number = 0;
    std::int32_t category = -1;
};
} // namespace tavreldaw::nord
