#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-in of the key zone editor's strip button (the zone editor is not built
// yet): a plain button named "zoneEdit" that the strip wires like the real one.
// Thread: message thread.
class ZoneEditButton : public juce::TextButton
{
public:
    ZoneEditButton() : juce::TextButton("Zona") { setName("zoneEdit"); }
};
