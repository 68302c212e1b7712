#pragma once

#include "library/LibraryFolders.h"
#include "library/LibraryTimbre.h"

#include <cstdint>
#include <vector>

// The fast index of installed timbres, "timbre-index-v3.bin" in the user settings
// folder: a little-endian header (magic "XIDC", version 3, the fingerprint of the
// library roots, the record count) and the records (name, category, library, file
// count, absolute file paths; texts UTF-8 with a zero byte). A file that is damaged,
// oversized or made for other roots is refused whole and the caller rescans.
// Thread: any; the index lock of rebuildTimbreIndex keeps rebuilds apart.
class TimbreIndex
{
public:
    static constexpr std::uint32_t magic = 0x43444958u;
    static constexpr std::uint32_t version = 3;
    static constexpr std::uint64_t fingerprintStart = 0x14650fb0739d0383ull;
    static constexpr int maxTimbres = 50000;
    static constexpr int maxFilesPerTimbre = 50000;
    static constexpr std::int64_t maxFilesInAll = 500000;
    static constexpr std::int64_t minBytes = 24, maxBytes = 67108864;

    // The index file (user settings folder / "timbre-index-v3.bin").
    static juce::File indexFile();

    // FNV-1a style hash of each root's name, path, modification time and its
    // top-level sub-folders (names and modification times, sorted by path).
    static std::uint64_t rootsFingerprint(const std::vector<LibraryRoot>& roots);

    // True and `out` replaced when a valid index for these roots exists.
    static bool load(const std::vector<LibraryRoot>& roots, std::vector<LibraryTimbre>& out);
    // Writes the index (temporary file moved over the old one); a failed write is silent.
    static void save(const std::vector<LibraryRoot>& roots, const std::vector<LibraryTimbre>& list);

    // The file's bytes for a list, and the reading of such bytes (the checks of
    // `load`, including that each record's first file exists). `samples` gets the
    // sum of the file counts.
    static juce::MemoryBlock serialise(std::uint64_t fingerprint, const std::vector<LibraryTimbre>& list);
    static bool parse(const void* data, size_t size, std::uint64_t fingerprint, std::vector<LibraryTimbre>& out,
                      std::int64_t& samples);
};
