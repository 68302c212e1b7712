#pragma once

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

namespace tavreldaw::nord
{
// The canvas's timer work: mirrors what moves on its own in the engine (keys,
// stick, wheel, the channel's level), fades the readout, expires the learn
// bubble, keeps the tile cache trim and picks the timer rate (60 Hz while
// anything animates or a gesture runs, 24 Hz otherwise). Message thread.
class PanelPoll
{
public:
    explicit PanelPoll(NordPanelCanvas& owner) : canvas(owner) {}

    void tick();
    void pollEngine();

    static constexpr int busyHz = 60, idleHz = 24;
    static constexpr double tileIdleMs = 15000.0;

private:
    juce::Rectangle<int> areaOfControls(std::initializer_list<int> ids, float grow) const;

    NordPanelCanvas& canvas;
};
} // namespace tavreldaw::nord
