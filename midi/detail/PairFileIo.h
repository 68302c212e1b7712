#pragma once

#include "midi/persist/DurableFileIo.h"
#include "midi/persist/StrictXml.h"
#include "midi/persist/XmlReadLimits.h"

#include <juce_core/juce_core.h>

#include <memory>

// What the pair journal and its transaction add to the map files' safety
// layer: the journal's and the marker's read limits, path tests that never
// follow a link, the folder flush after a rename or delete, SHA-256 in the
// journal's text form.
// Thread: message thread (no shared state).
namespace pairio
{
inline constexpr XmlReadLimits mapLimits = XmlReadLimits::mapFiles();
inline constexpr XmlReadLimits journalLimits = XmlReadLimits::pairJournal();
inline constexpr XmlReadLimits markerLimits = XmlReadLimits::abandonedMarker();

using ::parseXmlBytesStrict;
using ::parseXmlFileStrict;
using ::readFileExactly;
using ::readFileStable;
using ::writeFileDurably;
using ::writeTextDurably;

// Nothing at all at the path (a dangling link counts as something).
bool nothingAt(const juce::File& file);
// A regular file, not a link.
bool isRegularFile(const juce::File& file);
// Flushes the folder itself, so a rename or delete inside it is on the device.
bool flushFolder(const juce::File& folder);

// Strict integer text (optional "-", 1..10 digits, 32 bits) and its value.
bool isStrictInt(const juce::String& text, int& value);
bool hasStrictIntAttribute(const juce::XmlElement& element, const char* name);

juce::String sha256Hex(const void* data, size_t size);
inline juce::String sha256Hex(const juce::MemoryBlock& b)
{
    return sha256Hex(b.getData(), b.getSize());
}
} // namespace pairio
