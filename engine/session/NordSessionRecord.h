#pragma once

#include "nord/engine/formats/Stage4Program.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The record of the engine's one stage-keyboard session: a program spread over
// engine channels (one section layer per channel), where it came from, and
// which channels play its sections. NordSession owns it; the program loaders
// and the panel's edits start it; STORE reads it and points it at the file it
// wrote. The render loop reads only the values derived from it
// (NordSessionValues).
//
// Thread contract: message thread.
struct NordSessionRecord
{
    bool active = false;
    // Sections without a channel stay unbound (a whole program was loaded).
    bool exclusive = false;
    tavreldaw::nord::Stage4Program program;
    int carrierChannel = 0;   // the channel the session started on (the panel's)
    float carrierGain = 1.0f; // that channel's volume when the session started
    // Organ A, organ B, piano A, piano B, synth A, synth B, synth C; -1 unbound.
    std::array<int, 7> sectionChannel { -1, -1, -1, -1, -1, -1, -1 };
    std::uint32_t channelMask = 0; // bit n: channel n is bound to the session
    juce::String containerPath;    // the file the program came from
    juce::String baseSubpath;      // the program's entry inside it (before any "#")
};
