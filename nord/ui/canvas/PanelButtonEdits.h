#pragma once

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

// The button presses of the organ section, the piano section and the program
// area (controls 4 to 89, and SHIFT): each changes the engine's session, the
// panel's own copy, or asks the owner through a panel command, and leaves a
// readout.
//
// Thread contract: message thread; works on the canvas it is given for one press.
namespace tavreldaw::nord
{
struct ButtonPress;

class PanelButtonEdits
{
public:
    explicit PanelButtonEdits(NordPanelCanvas& canvas) : canvas(canvas) {}

    // False when the control belongs to none of these areas.
    bool handle(const ButtonPress& press);

private:
    bool organ(const ButtonPress& press);
    bool piano(const ButtonPress& press);
    bool programArea(const ButtonPress& press);
    void masterClock(bool alt);
    void pianoInfo();
    void toggleSplit();
    void store(bool alt);
    // Readout, then the after-edit step.
    void finish(const juce::String& readout);

    NordPanelCanvas& canvas;
};
} // namespace tavreldaw::nord
