#pragma once

#include "midi/MidiBlockQueue.h"

#include <array>

// The MIDI safety recentre: for every MIDI channel 1..16 in turn, sustain off,
// reset controllers, centred pitch wheel, all notes off and all sound off at
// time t, then each channel's remembered expression (CC 11) 5 ms later.
// Thread: message thread (the collector hands the messages to the next block).
struct MidiRecentre
{
    // expressions[c] is channel c + 1's last CC 11 value, or -1 for none.
    static void queue(MidiBlockQueue& collector, double timeSeconds, const std::array<int, 16>& expressions);
};
