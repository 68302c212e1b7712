#pragma once

#include <juce_core/juce_core.h>

// Value texts of the master column's slider boxes. Pure functions, any thread.
namespace tavrel::editor
{
// Master fader box: "−∞ dB" (U+2212) at or below -59.95, else "+" from 0 up,
// the value with one decimal and " dB".
juce::String formatMasterDb(double db);
// Typed percentages: keeps "0123456789.,", turns "," into ".", reads the number
// and divides it by 100 ("72" gives 0.72, "72,5" gives 0.725, a minus sign is dropped).
double parseDecimalInput(const juce::String& text);
// v x 100 rounded to the nearest integer (ties to even), then "%".
juce::String formatPercent(double value);
} // namespace tavrel::editor
