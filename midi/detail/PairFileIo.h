#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// The exact reads, durable writes and bounded XML reads the pair journal and
// its transaction are built on: a file is used only when it was read whole
// and did not change while read; a file is replaced only by a flushed
// temporary file renamed over it, with the folder flushed after the rename.
// Thread: message thread (no shared state).
namespace pairio
{
struct Limits
{
    std::int64_t maxBytes;
    std::uint32_t maxDepth;
    std::uint32_t maxElements;
    std::int32_t maxAttributes;
    std::int32_t maxNameOrValueBytes;
    std::uint64_t maxTextBytes;
};

// One map file or a map text before writing.
constexpr Limits mapLimits { 8388608, 32, 16384, 131072, 65536, 8388608 };
// The pair journal and the abandoned marker.
constexpr Limits journalLimits { 50331648, 8, 16, 64, 4096, 50331648 };
constexpr Limits markerLimits { 65536, 4, 4, 16, 4096, 4096 };

// A regular file (not a link or folder) read whole within the limit, unchanged
// from first to last byte (identity, size and modification time checked
// before and after; nothing after the end). On false the block is empty.
bool readFileExactly(const juce::File& file, juce::MemoryBlock& out, std::int64_t limit);
// Two exact reads with identical bytes; out is changed only on success.
bool readFileStable(const juce::File& file, juce::MemoryBlock& out, std::int64_t limit);

// Nothing at all at the path (a dangling link counts as something).
bool nothingAt(const juce::File& file);
// A regular file, not a link.
bool isRegularFile(const juce::File& file);

bool writeFileDurably(const juce::File& target, const juce::MemoryBlock& bytes);
bool writeTextDurably(const juce::File& target, const juce::String& text);
// Flushes the folder itself, so a rename or delete inside it is on the device.
bool flushFolder(const juce::File& folder);

// Bytes checked as UTF-8 XML within the limits, parsed and the tree checked.
std::unique_ptr<juce::XmlElement> parseXmlBytesStrict(const juce::MemoryBlock& bytes, const Limits& limits);
std::unique_ptr<juce::XmlElement> parseXmlFileStrict(const juce::File& file, const Limits& limits);

// Optional "-", 1..10 digits, fits a signed 32-bit integer.
bool isStrictInt(const juce::String& text, int& value);
bool hasStrictIntAttribute(const juce::XmlElement& element, const char* name);

juce::String sha256Hex(const void* data, size_t size);
inline juce::String sha256Hex(const juce::MemoryBlock& b) { return sha256Hex(b.getData(), b.getSize()); }
} // namespace pairio
