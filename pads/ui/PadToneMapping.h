#pragma once

#include <juce_core/juce_core.h>

// The MIDI note that the note map binds to one pad tone (or to the pad's stop
// key), as the main component fills it from the note map for the pad panel.
// Plain value type, message thread.
struct PadToneMapping
{
    juce::String label;    // text of the mapped note; empty = no note mapping
    bool connected = true; // the mapping's MIDI input is connected now
    int note = -1;         // shown when >= 0
    int channel = 0;       // shown when > 0
    juce::String source;   // the mapping's MIDI input name, shown when not empty
};

// Key names by pitch class; a negative index gives "C", one above 11 gives "B".
juce::String padKeyName(int tone);
