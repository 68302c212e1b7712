/*
 * Builds the display's text and numbers from section, layer and control ids, and runs the timing
 * of the LIVE automatic store. The readout functions depend on their arguments and the constant
 * control table alone. The store functions share two variables owned by the caller: arm sets the
 * time and program key, isDue tests the time, and flush consumes it and compares the key before
 * calling the store.
 */
#include "nord/ui/canvas/PanelReadouts.h"

#include "nord/panel/PanelControlTable.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::nord::readouts
{
juce::String layerName(int section, int layer)
{
    if (section == 0)
        return layer == 0 ? "ORGAN A" : "ORGAN B";
    if (section == 1)
        return layer == 0 ? "PIANO A" : "PIANO B";
    return layer == 0 ? "SYNTH A" : layer == 1 ? "SYNTH B" : "SYNTH C";
}

juce::String sectionName(int section)
{
    static const char* names[3] = { "ORGAN", "PIANO", "SYNTH" };
    return names[std::clamp(section, 0, 2)];
}

juce::String morphSourceName(int source)
{
    switch (source)
    {
        case 0: return "WHEEL";
        case 1: return "AFTER TOUCH";
        case 2: return "CTRL PEDAL";
        default: return {};
    }
}

juce::String morphPrefixed(const juce::String& text, int morphSource)
{
    if (morphSource < 0 || morphSource > 2)
        return text;
    return "MORPH " + morphSourceName(morphSource) + " -> " + text;
}

int percentOf(float position) noexcept
{
    return (int) std::lround(position * 100.0f);
}

int percentOf127(int value) noexcept
{
    return (int) std::lround((double) value * 100.0 / 127.0);
}

// A forward step wraps by its full size, so 3 from 4 gives 1. A backward step moves by one
// whatever its size, so -3 from 4 gives 3.
int cyclicStep6(int delta, int current) noexcept
{
    if (delta >= 0)
        return ((current + delta) % 6 + 6) % 6;
    return std::max(0, current - 1);
}

// Leaves section and layer untouched when it returns false.
bool faderSection(int controlId, int& section, int& layer) noexcept
{
    switch (controlId)
    {
        case 9: section = 0, layer = 0; return true;
        case 10: section = 0, layer = 1; return true;
        case 39: section = 1, layer = 0; return true;
        case 40: section = 1, layer = 1; return true;
        case 91: section = 2, layer = 0; return true;
        case 92: section = 2, layer = 1; return true;
        case 93: section = 2, layer = 2; return true;
        default: return false;
    }
}

int layerIndex(int section, int layer) noexcept
{
    if (section == 0 && layer >= 0 && layer <= 1)
        return layer;
    if (section == 1 && layer >= 0 && layer <= 1)
        return 2 + layer;
    if (section == 2 && layer >= 0 && layer <= 2)
        return 4 + layer;
    return -1;
}

Split splitText(const juce::String& text, float bar, bool bipolar)
{
    Split s;
    s.name = text;
    s.bar = bar;
    s.bipolar = bipolar;
    const int colon = text.indexOf(": ");
    const int blanks = text.indexOf("  ");
    int cut = colon;
    // Takes whichever separator comes first, so "A  B: C" gives the name "A" and the value "B: C".
    // Both are two characters long, which is why the value starts at cut + 2.
    if (cut < 0 || (blanks >= 0 && blanks < cut))
        cut = blanks;
    if (cut >= 0)
    {
        s.name = text.substring(0, cut);
        s.value = text.substring(cut + 2);
    }
    // A bar of 0.25 reads 25%, or -50% when bipolar; a negative bar means none and leaves the
    // value empty.
    if (s.value.isEmpty() && bar >= 0.0f)
        s.value =
            juce::String(bipolar ? (int) std::lround((bar - 0.5f) * 200.0f) : (int) std::lround(bar * 100.0f)) + "%";
    return s;
}

bool isContinuousControl(int controlId) noexcept
{
    if (controlId == 0 || controlId == faithful::Keyboard)
        return false;
    if (controlId == faithful::PitchStick || controlId == faithful::ModWheel)
        return true;
    if (controlId < 0 || controlId >= faithful::controlCount)
        return false;
    using K = faithful::Kind;
    switch (faithful::controlTable()[(size_t) controlId].kind)
    {
        case K::Knob:
        case K::MasterKnob:
        case K::StepDial:
        case K::Encoder:
        case K::LargeKnob:
        case K::LevelFader:
        case K::Drawbar: return true;
        default: return false;
    }
}

juce::String programKey(const juce::String& source, const juce::String& entry)
{
    return source + "|" + entry;
}
} // namespace tavreldaw::nord::readouts

namespace tavreldaw::nord::liveautostore
{
// Arming again replaces the pending time: edits at 1000 and 2000 ms leave one store, due at 3500
// ms.
void arm(double& atMs, juce::String& snapshot, double nowMs, const juce::String& programKey)
{
    atMs = nowMs + kDelayMs;
    snapshot = programKey;
}

bool isDue(double atMs, double nowMs) noexcept
{
    return atMs > 0.0 && nowMs >= atMs;
}

Outcome flush(double& atMs, const juce::String& snapshot, const juce::String& currentKey, const StoreFn& store)
{
    Outcome out;
    if (!(atMs > 0.0))
        return out;
    // Disarmed before the key check and the call, so a dropped store is not retried and a flush
    // from inside the store finds nothing pending.
    atMs = 0.0;
    // An empty StoreFn counts as dropped too; calling it would throw.
    if (snapshot != currentKey || !store)
    {
        out.kind = Outcome::Dropped;
        return out;
    }
    juce::String message;
    out.file = store(message);
    out.kind = Outcome::Stored;
    out.readout = "LIVE " + message;
    return out;
}
} // namespace tavreldaw::nord::liveautostore
