#pragma once

#include "midi/detail/FixedKey.h"

#include <juce_core/juce_core.h>

// Who sent a message: the device identifier and name of the input and the
// normalised source id ("midi:<identifier>", "midi:unknown" without a device).
// Built once per input on the message thread, so the MIDI thread only copies
// reference-counted strings and reads their bytes.
struct MidiSource
{
    juce::String identifier;
    juce::String name;
    juce::String sourceId;

    static MidiSource fromDevice(const juce::String& identifier, const juce::String& name);
    // The source of a message that came from no device.
    static const MidiSource& unknown();

    // The key (this source, channel, number, isNote); pointers borrow this object's strings.
    tavrelmidi::KeyView keyView(int channel, int number, bool isNote) const noexcept;
};
