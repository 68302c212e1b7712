#pragma once

#include <juce_core/juce_core.h>

// Short display forms of the long names audio and MIDI drivers report.
// Pure functions; thread: any.
namespace devicenames
{
// The name the user recognises: the bracketed part when there is one, without
// port suffixes (" Output Port", " Input Port"), driver suffixes (" ASIO",
// " USB", " MIDI", " Audio", ...) and a trailing port number. A Launchkey name
// keeps everything from "Launchkey" up to its port suffix. May be empty.
juce::String prettyDeviceName(const juce::String& name);

// The keyboard name for a one-line status row: known long names shortened to
// their family ("Automated CC", "Launchkey ...", "loopMIDI"), any other name
// longer than 16 characters cut to 15 and "…".
juce::String shortMidiName(const juce::String& name);
} // namespace devicenames
