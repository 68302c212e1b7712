#pragma once

#include <juce_graphics/juce_graphics.h>

// The value texts of a channel strip's controls: the knobs' readouts and the
// fader's dB readout with its colour. Pure functions; any thread.
namespace stripvalue
{
// v x 100 rounded half to even, then "%" (0.65 gives "65%").
juce::String formatPercent(double v);
// Seconds: below 1 as whole milliseconds (half to even) " ms"; from 1 with two
// decimals below 10, else one, and " s" (0.003 "3 ms", 1.5 "1.50 s", 12 "12.0 s").
juce::String formatTime(double seconds);
// "+" above 0.049, one decimal and " dB" (3 "+3.0 dB", 0 "0.0 dB", -2.5 "-2.5 dB").
juce::String formatSignedDb(double db);

// The fader's readout of a linear gain 0..1.5.
struct GainReadout
{
    juce::String text;
    juce::Colour colour;
    double levelDb = -100.0;
};
GainReadout gainReadout(double linearGain);
} // namespace stripvalue
