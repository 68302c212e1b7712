#pragma once

#include "nord/engine/formats/NordBundleMeta.h"
#include "nord/engine/formats/NordFileKind.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

// A bundle of stage-keyboard files: a PKZIP archive (".ns4b", ".ns4pbundle",
// ".zip" ...) with the keyboard's files in folders and a "meta.xml". Listing
// needs only the central directory and the first 48 bytes of each entry; entry
// data is read on demand, each read capped in size.
//
// Thread contract: a NordBundleArchive is not synchronised (one user at a
// time). The summary cache behind open/getBundleSummary is shared by all
// threads under one lock, held only for the lookup and the insertion, never
// while a bundle is read.
namespace tavreldaw::nord
{
struct BundleEntry
{
    std::int32_t index = 0; // position in the central directory
    juce::String path;      // full name inside, "\" turned into "/"
    juce::String name;      // last component without its extension
    NordFileKind kind = NordFileKind::Unknown;
    std::int64_t size = 0;         // uncompressed
    std::uint32_t identifier = 0;  // header payload-length word, but for Stage 4 programs and presets
    std::int32_t number = 0;       // sample files: word B + 100 x word A
    std::int32_t wordA = -1, wordB = -1;
};

// What listing one bundle file gives; immutable and shared once built.
struct CachedSummary
{
    NordBundleMeta meta;
    std::vector<BundleEntry> entries;
};

class NordBundleArchive
{
public:
    bool ok = false;
    juce::File file;
    juce::MemoryBlock memory;
    juce::String name;
    NordBundleMeta meta;
    std::vector<BundleEntry> entries;

    bool open(const juce::File& bundle, juce::String* error = nullptr);
    bool openFromMemory(const void* bytes, std::size_t length, const juce::String& bundleName, juce::String* error = nullptr);

    // Reads the entry at a central-directory index (capped, not empty): more
    // than maxBytes, whatever the entry declares, is refused.
    bool readEntry(int index, juce::MemoryBlock& out, juce::int64 maxBytes = kNordBundleEntryMax) const;
    bool readEntryByPath(const juce::String& path, juce::MemoryBlock& out,
                         juce::int64 maxBytes = kNordBundleEntryMax) const;

    std::vector<BundleEntry> entriesOfKind(NordFileKind kind) const;
    std::vector<BundleEntry> sampleEntries() const;

private:
    void reset();
};

std::shared_ptr<const CachedSummary> getBundleSummary(const juce::File& bundle, juce::String* error = nullptr);
std::vector<BundleEntry> listBundleEntries(const juce::File& bundle, juce::String* error = nullptr);

// How many summaries the process keeps at most (all are dropped when it fills).
constexpr int kBundleSummaryCacheSize = 32;
} // namespace tavreldaw::nord
