#pragma once

#include <juce_core/juce_core.h>

// How a knob movement becomes panel steps, and the texts of the knobs whose
// meaning follows the synth display page.
//
// Thread contract: pure functions; the canvas calls them on the message thread.
namespace tavreldaw::nord::knobedits
{
// A movement of `delta` (a signed fraction of the knob's travel) on a 0..127
// value: the whole steps it makes, the fraction left carried in `residue`, so
// slow drags still step and nothing drifts.
int takeSteps(float& residue, float delta) noexcept;

// The UNISON encoder on the oscillator page: one notch per 14 units of
// travel (130 units per full turn). Gives the signed number of notches (at
// most three either way: unison has four settings) and keeps the rest of the
// travel under one notch in `dialResidue`.
int unisonNotches(float& dialResidue, float delta) noexcept;

// The three encoders' names on display page 0..3 (index 0..2).
juce::String encoderLabel(int page, int index);

// "ARP RANGE" value: octaves + " OCT", then " +" + semitones when not whole.
juce::String arpRangeText(int value);
} // namespace tavreldaw::nord::knobedits
