/*
 * Builds route keys and moves raw bytes between strings, files and memory blocks, so a test can
 * compare content byte for byte.
 */
#pragma once

#include "app/LogCapture.h"
#include "midi/MidiRouteKey.h"
#include "midi/persist/XmlReadLimits.h"

#include <juce_core/juce_core.h>

#include <string>

namespace persisttest
{
// The framework's logger, captured while it lives.
using LogCapture = tavreltest::LogCapture;

// A route key with its source normalised as the program stores it.
inline MidiRouteKey routeKey(const char* source, int channel, int number, bool isNote = false, const char* name = "")
{
    MidiRouteKey k;
    k.source = normaliseMidiSourceId(juce::String::fromUTF8(source));
    k.channel = channel;
    k.number = number;
    k.isNote = isNote;
    k.sourceName = juce::String::fromUTF8(name);
    return k;
}

inline juce::MemoryBlock bytesOf(const std::string& s)
{
    // The length comes from the string itself, so zero bytes inside it are kept.
    return juce::MemoryBlock(s.data(), s.size());
}

inline juce::MemoryBlock bytesOf(const juce::String& s)
{
    return juce::MemoryBlock(s.toRawUTF8(), s.getNumBytesAsUTF8());
}

inline void writeRaw(const juce::File& f, const std::string& s)
{
    f.replaceWithData(s.data(), s.size());
}

inline juce::MemoryBlock readRaw(const juce::File& f)
{
    juce::MemoryBlock b;
    // A file that does not exist leaves the block empty, the same result as an empty file.
    f.loadFileAsData(b);
    return b;
}
} // namespace persisttest
