#pragma once

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include <functional>

// The button presses of the synth section (controls 90 to 134): settings the
// engine keeps per synth layer go into the session's record of the edited
// layer and its channel plays them; settings the owner keeps go out as panel
// commands; the display-page buttons only choose what the encoders edit.
//
// Thread contract: message thread; works on the canvas it is given for one press.
namespace tavreldaw::nord
{
struct ButtonPress;

class SynthButtonEdits
{
public:
    explicit SynthButtonEdits(NordPanelCanvas& canvas) : canvas(canvas) {}

    // False when the control is not one of the synth section's buttons.
    bool handle(const ButtonPress& press);

private:
    // Focus on the synth, change the edited layer's record, play it, after-edit;
    // the readout is then built from the record read back (null: no session).
    void editRecord(const std::function<void(Stage4SynthLayer&)>& change,
                    const std::function<juce::String(const Stage4SynthLayer*)>& readout);
    void showPage(int page, const char* readout);

    NordPanelCanvas& canvas;
};
} // namespace tavreldaw::nord
