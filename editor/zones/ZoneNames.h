#pragma once

#include <juce_core/juce_core.h>

// Key names as the zone editor shows them: the letter, "#" for a black key and
// the octave, with note 60 named C4 (21 is A0, 127 is G9).
namespace zonenames
{
juce::String noteName(int note);
// "Todo o teclado" for the whole keyboard, else "C3  –  B4".
juce::String rangeText(int low, int high);
} // namespace zonenames
