#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One present MIDI input: the framework's identifier and its display name.
struct MidiInputDeviceEntry
{
    juce::String identifier;
    juce::String name;
};

// Turns any stored or incoming source text into the canonical source id:
// "midi:<identifier>" for hardware inputs, "tavreldaw:<name>" for our own
// sources. Prefixes are matched in any case and written in lower case; the
// rest keeps its case. Blank text gives an empty id. Any thread (allocates).
juce::String normaliseMidiSourceId(const juce::String& text);

// 64-bit FNV-1a over raw bytes, with the program's starting value. Any thread,
// allocation-free.
std::uint64_t fnv1a64(const void* bytes, std::size_t length) noexcept;

// A physical control: source, channel, controller or note number, and whether
// it sends notes. sourceName is kept only to find a device that came back
// under a new identifier; it takes no part in order or equality.
struct MidiRouteKey
{
    juce::String source;
    int channel = 0;
    int number = -1;
    bool isNote = false;
    juce::String sourceName;

    // Source not empty, channel 1..16, number 0..127.
    bool isValid() const noexcept;

    // Order of every map of the subsystem: source bytes (UTF-8), channel,
    // number, isNote (false first).
    static bool less(const MidiRouteKey& a, const MidiRouteKey& b) noexcept;
    bool operator<(const MidiRouteKey& other) const noexcept { return less(*this, other); }
    // Same source bytes, channel, number and isNote.
    bool sameKey(const MidiRouteKey& other) const noexcept;

    // Channel and number equal (and isNote when asked); then equal normalised
    // sources, or, failing that, equal non-empty device names (trimmed, any
    // case) carried by exactly one of the available inputs.
    bool matches(const MidiRouteKey& other, const std::vector<MidiInputDeviceEntry>& inputs,
                 bool compareIsNote) const;
};
