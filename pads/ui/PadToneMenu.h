#pragma once

#include "pads/ui/PadBundleEntries.h"
#include "pads/ui/PadToneMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The popup menu of one pad tone: learning a MIDI note, what its mapping is,
// the trigger mode, the latch of a controller pad, the computer key, playing
// it now, and the pad's sound source (import, a bundle's other entries, back
// to the default pad). Built from plain facts the panel gathers, so what the
// menu offers can be checked without a window. Thread: message thread.
namespace padtonemenu
{
// Result codes of the items (900: an information line that cannot be chosen).
enum Result
{
    learnMidi = 1,
    assignComputerKey = 2,
    removeComputerKey = 3,
    playNow = 4,
    modeToggle = 10,
    modeSustain = 11,
    modeWhileHeld = 12,
    latchOff = 20,
    latchOn = 21,
    importNordPad = 30,
    defaultPad = 31,
    information = 900,
    firstBundleEntry = 10000
};

struct Facts
{
    int tone = 0;
    bool learnEnabled = false; // learn is on with a learn callback, or the request callback is set
    PadToneMapping mapping;
    int triggerMode = 0;
    bool ccMapped = false, ccLatched = false, latchCallbackSet = false;
    int computerKey = 0; // key code, 0 = none
    bool padLoaded = false;
    juce::String padName; // the loaded pad's display name
    // The loaded pad's bundle (entries empty when it is not a readable bundle).
    juce::String bundleFileName, loadedEntry;
    std::vector<PadBundleEntry> bundle;
};

// The menu; `bundleEntries` is cleared and receives the offered bundle entry
// paths (item firstBundleEntry + n is entry n).
juce::PopupMenu build(const Facts& facts, juce::StringArray& bundleEntries);

// "[" + the key's description + "]" for a computer key, empty for none.
juce::String computerKeyLabel(int keyCode);
} // namespace padtonemenu
