#pragma once

#include "midi/MidiAction.h"

#include <juce_core/juce_core.h>

class MidiMapHost;

// Runs mapped actions (pad tones, scenes, panic, tap tempo, sustain, toggles)
// through the host and names them for logs and panels.
// Thread: message thread.
class MidiActionRunner
{
public:
    explicit MidiActionRunner(MidiMapHost& host) : host(host) {}

    void runMidiAction(const MidiAction& action);
    // Panic: stops the pad, releases the pad synth's notes unless kept, and
    // runs the full MIDI transport reset.
    void resetPadTrigger(bool keepPadSynthNotes);
    // "Pad C", "Cena 3", "Panic", ... ("Ação" for unknown kinds).
    static juce::String describeMidiAction(const MidiAction& action);
    static juce::String toneName(int tone);

private:
    MidiMapHost& host;
};
