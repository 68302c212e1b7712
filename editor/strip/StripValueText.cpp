/*
 * Turns control values into strip readouts; each function works from its argument alone, and
 * gainReadout also picks the colour from the decibel level.
 */
#include "editor/strip/StripValueText.h"

#include <cmath>

namespace stripvalue
{
namespace
{
// Rounds half to even, as the readouts round ties.
long long roundHalfEven(double v)
{
    // With the default rounding mode 12.5 becomes 12 and 13.5 becomes 14.
    return (long long) std::nearbyint(v);
}
} // namespace

juce::String formatPercent(double v)
{
    return juce::String(roundHalfEven(v * 100.0)) + "%";
}

juce::String formatTime(double seconds)
{
    if (seconds < 1.0)
        return juce::String(roundHalfEven(seconds * 1000.0)) + " ms";
    return juce::String(seconds, seconds < 10.0 ? 2 : 1) + " s";
}

juce::String formatSignedDb(double db)
{
    // 0.04 prints as "0.0", so it gets no plus.
    return (db > 0.049 ? "+" : "") + juce::String(db, 1) + " dB";
}

GainReadout gainReadout(double v)
{
    GainReadout r;
    // Catches zero before log10; 0.0009 is about -60.9 dB, and anything quieter reads as minus
    // infinity.
    if (v <= 0.0009)
    {
        r.text = juce::String::fromUTF8("\xe2\x88\x92\xe2\x88\x9e dB"); // "−∞ dB"
        r.levelDb = -100.0;
    }
    else
    {
        r.levelDb = juce::jmax(-100.0, 20.0 * std::log10(v));
        r.text = (r.levelDb >= 0.0 ? "+" : "") + juce::String(r.levelDb, 1) + " dB";
    }
    r.colour = r.levelDb > 3.0    ? juce::Colour(0xffd83a3a)
               : r.levelDb > 0.05 ? juce::Colour(0xffe0a83a)
                                  : juce::Colour(0xffa3a1ad);
    return r;
}
} // namespace stripvalue
