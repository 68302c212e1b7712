/*
 * Turns MIDI note numbers into the key and range labels of the zone editor.
 */
#include "editor/zones/ZoneNames.h"

namespace zonenames
{
juce::String noteName(int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // A negative note would give a negative index into the table.
    note = juce::jlimit(0, 127, note);
    return juce::String(names[note % 12]) + juce::String(note / 12 - 1);
}

juce::String rangeText(int low, int high)
{
    if (low <= 0 && high >= 127)
        return "Todo o teclado";
    return noteName(low) + juce::String::fromUTF8("  \xe2\x80\x93  ") + noteName(high);
}
} // namespace zonenames
