#pragma once

#include "midi/MidiInputPath.h"

class MapMutationBracket;
class MidiMapEngine;
struct LearnState;

// Controllers used as buttons while learn is armed or the maps change. With
// an action pending, the next learnable button pressed is bound to it here,
// on the MIDI thread, so that the press that taught it does not also play.
// With nothing pending, pressing a bound button removes its binding (a
// control learned as a button that turns out to send many values, a knob or
// an expression pedal, is unbound with a report). During a map mutation
// presses are classified against the bracket's snapshot and queued for replay.
// Thread: MIDI thread, MIDI input lock held. Takes the graph lock briefly
// (sustain inversion of control 64) before the map lock, never inside it.
// Allocates only when a new route is bound.
class LearnButtonFrontEnd final : public LearnButtonHandler
{
public:
    LearnButtonFrontEnd(MidiMapEngine& engine, LearnState& learn, MapMutationBracket& bracket);

    int handleLearnButton(int number, int value, const juce::String& sourceId, int channel,
                          const juce::String& deviceName) override;

    // After 6 distinct values a control learned as a button counts as continuous.
    static constexpr int knobDistinctValues = 6;

private:
    MidiMapEngine& engine;
    LearnState& learn;
    MapMutationBracket& bracket;
};
