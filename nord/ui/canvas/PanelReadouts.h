#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The one-line readouts of the drawn panel and the small rules around them:
// layer names, the morph prefix, how the display splits a readout into a name,
// a value and a bar, which controls count as continuous, and the LIVE MODE
// automatic store's timing.
//
// Thread contract: pure functions; the canvas calls them on the message thread.
namespace tavreldaw::nord::readouts
{
// "ORGAN A", "ORGAN B", "PIANO A", "PIANO B", "SYNTH A", "SYNTH B", "SYNTH C"
// (organ and piano: layer 0 is A, any other B; synth: 0 A, 1 B, any other C).
juce::String layerName(int section, int layer);
// "ORGAN", "PIANO", "SYNTH" (clamped).
juce::String sectionName(int section);
// "WHEEL", "AFTER TOUCH", "CTRL PEDAL"; empty for none.
juce::String morphSourceName(int source);
// "MORPH WHEEL -> " + text while a morph source is armed, else the text.
juce::String morphPrefixed(const juce::String& text, int morphSource);
// round(x * 100) of a 0..1 position, round(v * 100 / 127) of a 0..127 value.
int percentOf(float position) noexcept;
int percentOf127(int value) noexcept;
// The next index of a six-way selector: forward wraps, backward stops at 0.
int cyclicStep6(int delta, int current) noexcept;
// The section level fader's (section, layer): ids 9, 10 organ A/B, 39, 40
// piano A/B, 91..93 synth A..C; false for any other id.
bool faderSection(int controlId, int& section, int& layer) noexcept;
// Layer index 0..6 in the panel order of a (section, layer), or -1.
int layerIndex(int section, int layer) noexcept;

// The display's reading of a readout: the name, the value and a bar
// (-1: none; else 0..1, drawn from the centre when bipolar).
struct Split
{
    juce::String name, value;
    float bar = -1.0f;
    bool bipolar = false;
};
// Cuts the text at its first ": " or "  "; when it has no value part and a bar
// is given, the value is the bar as a percentage (bipolar: -100..100).
Split splitText(const juce::String& text, float bar, bool bipolar);

// Whether the last control shows its value on the display instead of a
// bubble: the pitch stick, the mod wheel and every knob, fader and drawbar.
bool isContinuousControl(int controlId) noexcept;

// The program key the automatic store compares: source + "|" + entry.
juce::String programKey(const juce::String& source, const juce::String& entry);
} // namespace tavreldaw::nord::readouts

// LIVE MODE: every completed edit re-arms one store of the active program
// 1500 ms later; the store runs only when that program is still the active one.
// The pending store is the canvas's `autoStoreAtMs` (0: none) and
// `autoStoreSnapshot` (the program key when armed); these rules work on them.
namespace tavreldaw::nord::liveautostore
{
constexpr double kDelayMs = 1500.0;

void arm(double& atMs, juce::String& snapshot, double nowMs, const juce::String& programKey);
bool isDue(double atMs, double nowMs) noexcept;

// What a flush did: nothing pending, dropped (another program became active)
// or stored (the file may be empty when the store failed; the message says why).
struct Outcome
{
    enum Kind
    {
        Nothing,
        Dropped,
        Stored
    } kind = Nothing;
    juce::File file;
    juce::String readout;
};
// The store gives the file it wrote (empty: none) and fills a message.
using StoreFn = std::function<juce::File(juce::String& message)>;
Outcome flush(double& atMs, const juce::String& snapshot, const juce::String& currentKey, const StoreFn& store);
} // namespace tavreldaw::nord::liveautostore
