#pragma once

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

namespace tavreldaw::nord
{
// The pointer rules in front of the gestures: one active pointer at a time,
// touch offsets and target assistance, the tap that waits for its release
// (cancelled by a slide), and the held touch that becomes a right-click.
// Message thread.
class PanelTouch
{
public:
    explicit PanelTouch(NordPanelCanvas& owner) : canvas(owner) {}

    void down(const NordPanelCanvas::PointerEvent&);
    void drag(const NordPanelCanvas::PointerEvent&);
    void up(const NordPanelCanvas::PointerEvent&);
    bool beginPress(juce::Point<float> point, juce::ModifierKeys modifiers);
    juce::Point<float> assistPoint(juce::Point<float> point) const;
    void clear();

    int activeSource = -1;
    juce::Point<float> touchOffset;
    bool armed = false, deferred = false;
    juce::Point<float> pressPoint;
    int pressCounter = 0;

    // Taps move at most this far (component pixels) before they stop being taps.
    static constexpr float buttonSlop = 10.0f, knobSlop = 4.0f;
    static constexpr int holdMs = 500;

private:
    void holdCheck(int counter);

    NordPanelCanvas& canvas;
};
} // namespace tavreldaw::nord
