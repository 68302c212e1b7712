#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small keyboard-icon button of a channel strip that opens the key zone
// editor. It only draws itself; the strip wires its click.
// Thread: message thread.
class ZoneEditButton : public juce::Button
{
public:
    ZoneEditButton() : juce::Button("zoneEdit") {}

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};
