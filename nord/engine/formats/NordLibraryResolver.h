#pragma once

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordLibraryEntry.h"
#include "nord/engine/formats/NpnoBank.h"
#include "nord/engine/formats/NsmpBank.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

// The index of the user's stage-keyboard library: piano and sample files found
// on disk, inside bundle files and inside bundles held in memory, looked up by
// the identifiers programs store, by catalogue name or by category and number,
// and the banks loaded from them through a small cache shared by all channels.
//
// Thread contract: every member function takes the one lock itself for its
// lookups and never calls another that takes it; files are read and banks
// decoded without the lock. Not for the audio thread (the lock, I/O).
namespace tavreldaw::nord
{
// What the panel says of a piano a program names that the library lacks but
// the factory catalogue knows: the catalogue's name for it and the installed
// piano of the same category that plays instead.
struct NordLibraryEntryInfo
{
    bool valid = false;
    juce::String name;     // the catalogue name, prettified
    juce::String subtitle; // display name of the first installed piano of the category; may be empty
};

class NordLibraryResolver
{
public:
    static constexpr std::size_t kPianoCacheSize = 16, kSampleCacheSize = 32;

    void addMemoryBundle(std::shared_ptr<NordBundleArchive> bundle);
    std::optional<NordLibraryEntry> findPianoEntry(std::uint32_t identifier, int category) const;
    std::optional<NordLibraryEntry> findSampleEntry(std::uint32_t identifier, int number) const;
    juce::String getPianoDisplayName(std::uint32_t identifier, int category) const;
    juce::String getSampleDisplayName(std::uint32_t identifier, int number) const;
    // Valid only when the identifier is in the catalogue but not in the index.
    NordLibraryEntryInfo getEntryInfo(std::uint32_t identifier, int category) const;
    std::vector<NordLibraryEntry> listPianoEntries(int category) const;
    std::vector<NordLibraryEntry> listSampleEntries() const;

    std::shared_ptr<NpnoBank> loadPianoBank(const NordLibraryEntry& entry);
    std::shared_ptr<NsmpBank> loadSampleBank(const NordLibraryEntry& entry);
    std::shared_ptr<NpnoBank> loadPianoBankByPath(const juce::File& file);
    std::shared_ptr<NsmpBank> loadSampleBankByPath(const juce::File& file);
    bool readEntryData(const NordLibraryEntry& entry, juce::MemoryBlock& out) const;
    void clear();

    std::size_t size() const;
    std::size_t cachedPianoBanks() const;

    // Used by the scan: true when the key was new (and is now recorded).
    bool markScanned(const juce::String& key);
    bool isScanned(const juce::String& key) const;
    void addEntries(const std::vector<NordLibraryEntry>& entries, const juce::String& scanKey);

private:
    void addLocked(NordLibraryEntry entry);
    // Identifier, then catalogue name.
    const NordLibraryEntry* findByIdLocked(std::uint32_t identifier, bool piano) const;
    const NordLibraryEntry* findPianoLocked(std::uint32_t identifier, int category) const;
    const NordLibraryEntry* findSampleLocked(std::uint32_t identifier, int number) const;
    template <typename Bank>
    std::shared_ptr<Bank> loadBank(const NordLibraryEntry& entry, std::vector<std::pair<juce::String, std::shared_ptr<Bank>>>& cache,
                                   std::size_t limit);

    mutable std::mutex lock;
    std::deque<NordLibraryEntry> entries;
    std::unordered_map<std::uint32_t, std::size_t> pianoById, sampleById;
    std::map<juce::String, std::size_t> pianoByName, sampleByName;
    std::set<juce::String> scannedFiles;
    std::vector<std::shared_ptr<NordBundleArchive>> memoryBundles;
    // Oldest first.
    std::vector<std::pair<juce::String, std::shared_ptr<NpnoBank>>> pianoCache;
    std::vector<std::pair<juce::String, std::shared_ptr<NsmpBank>>> sampleCache;
};

// Indexes every supported file under the folder, at most depth levels deep.
void scanNordLibrary(NordLibraryResolver& resolver, const juce::File& folder, int depth);
// Indexes one single file or bundle; unchanged files already indexed are skipped.
void scanNordLibraryFiles(NordLibraryResolver& resolver, const juce::File& file);

// Default piano names by category, used when nothing better is known.
juce::String defaultNordPianoName(int category);
} // namespace tavreldaw::nord
