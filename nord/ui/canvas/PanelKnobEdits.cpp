/*
 * Turns knob travel into whole steps, with the unused remainder carried in a float the caller
 * keeps between calls, and builds the knob texts; no state lives here.
 */
#include "nord/ui/canvas/PanelKnobEdits.h"

#include "nord/engine/curves/NordSynthCurves.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::nord::knobedits
{
int takeSteps(float& residue, float delta) noexcept
{
    const float s = residue + delta * 127.0f;
    // Truncation goes towards zero, so the remainder keeps its sign: residue 0.6 and delta 0.005
    // make 1.235, which gives one step and leaves 0.235.
    const int steps = (int) std::trunc(s);
    residue = s - (float) steps;
    return steps;
}

int unisonNotches(float& dialResidue, float delta) noexcept
{
    dialResidue += delta * 130.0f;
    const float notches = std::trunc(dialResidue / 14.0f);
    // The full count comes off before the clamp, so surplus notches are dropped, not carried:
    // delta 0.5 from rest is 65 units, four notches, of which three are returned and 9 units kept.
    dialResidue -= notches * 14.0f;
    // Unison has four settings: more than three notches at once only repeat the end.
    return (int) std::clamp(notches, -3.0f, 3.0f);
}

juce::String encoderLabel(int page, int index)
{
    static const char* labels[4][3] = { { "ATTACK", "DECAY", "RELEASE" },
                                        { "FREQ", "RES", "ENV AMT" },
                                        { "OSC CTRL", "GLIDE", "UNISON" },
                                        { "VIB RATE", "VIB AMOUNT", "VIB DELAY" } };
    return labels[std::clamp(page, 0, 3)][std::clamp(index, 0, 2)];
}

juce::String arpRangeText(int value)
{
    // t counts semitones: 30 reads "2 OCT +6".
    const int t = NordSynth::controlToIndex48((float) value);
    juce::String text = juce::String(t / 12) + " OCT";
    if (t % 12 != 0)
        text << " +" << (t % 12);
    return text;
}
} // namespace tavreldaw::nord::knobedits
