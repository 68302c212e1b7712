#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// "meta.xml" of stage-keyboard bundles and backups, and the capped reader that
// pulls an archive entry into memory without letting a hostile archive make it
// allocate without bound.
//
// Thread contract: pure functions; any thread but the audio thread.
namespace tavreldaw::nord
{
struct NordBundleMetaEntry
{
    juce::String tag;  // the element's tag name
    juce::String name; // "name", else "path", else "file"
    std::uint32_t crc = 0;
    std::uint32_t hash = 0; // stored, else the name hash of the entry's name
    std::vector<std::uint32_t> depIds;
    juce::StringArray depNames; // dependencies given by name rather than number
};

struct NordBundleMeta
{
    std::uint8_t isNordMeta = 0;
    std::int32_t fileVersion = 0, formatVersion = 0, productId = 0, productVersion = 0, productBuild = 0;
    std::int32_t managerVersion = 0, managerBuild = 0;
    std::vector<NordBundleMetaEntry> entries; // document order, depth first
};

// Parses the text (a document with a DTD is refused: no entity of any kind is
// expanded); never fails: anything not accepted gives the all-zero summary.
NordBundleMeta readNordBundleMeta(const juce::String& xmlText);

// Reads the stream to its end into out, refusing (out emptied, false) data that
// would exceed min(4 x sizeHint + 1 MiB, maxSize). A short stream is not an error.
bool readStreamToMemoryCapped(juce::InputStream& stream, juce::MemoryBlock& out, juce::int64 expectedSize,
                              juce::int64 sizeHint, juce::int64 maxSize);

// Text of untrusted bytes up to their first zero byte, through the text door:
// UTF-8 when the bytes are valid UTF-8, otherwise each byte one character
// (names from archives written without UTF-8 are often in a one-byte code
// page). Invalid UTF-8 never reaches the framework's string code.
juce::String decodeNordText(const char* bytes, std::size_t length);

// The largest entry any bundle read accepts.
constexpr juce::int64 kNordBundleEntryMax = 2146435072; // 0x7FF00000
constexpr juce::int64 kNordBundleMetaMax = 1048576;
} // namespace tavreldaw::nord
