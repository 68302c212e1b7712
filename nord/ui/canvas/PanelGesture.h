#pragma once

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tavreldaw::nord
{
// The gestures of the drawn panel: a press on a control or key, its drag, its
// release and the wheel, turned into edits of the engine and of the panel's
// model. Holds what one gesture needs between events; the canvas's named
// operations forward here. Message thread.
class PanelGesture
{
public:
    explicit PanelGesture(NordPanelCanvas& owner) : canvas(owner) {}

    void pressAt(juce::Point<float> point, juce::ModifierKeys modifiers);
    void dragTo(juce::Point<float> point, juce::ModifierKeys modifiers);
    void endGesture();
    void wheelAt(juce::Point<float> point, float wheelY);
    void setDrawbarFromY(int index, float panelY);
    void setSectionLevelFromY(int controlId, float panelY);
    void setModWheelFromPoint(juce::Point<float> panelPoint);
    void setPitchStickFromPoint(juce::Point<float> point);

    int pressArea = 0; // 0 main panel or row 1, 1 row 2, 2 keybed (split layout)
    juce::Point<float> dragOrigin, dragLastPoint;
    int dragFaderSection = 0, dragFaderLayer = 0;
    float faderGrabOffset = 0.0f;
    float knobResidue = 0.0f, dialResidue = 0.0f;
    bool masterGestureOpen = false;

private:
    void send(const juce::MidiMessage&);
    void focusSection(int section);
    void selectLayer(int section, int layer);
    void levelEdited(int section, int layer, int level, float shownFraction);
    int& editedLayer(int section);
    void endMasterGesture();

    NordPanelCanvas& canvas;
};
} // namespace tavreldaw::nord
