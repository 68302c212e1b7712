#pragma once

#include "nord/ui/overlay/OverlayRefreshCanvas.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tavreldaw::nord
{
// What the overlay's refresh did to the drawn panel: how each hand-over of
// the model ended and how often (and how much of) the canvas was painted
// meanwhile. A panel at rest must not paint; self-test runs read these
// figures from the log to prove it on the real window, where the window's
// scale and the other children decide what a repaint really reaches.
// At most one line a second, and only when something was counted; nothing
// is written outside self-test runs. Message thread.
class CanvasRepaintLog
{
public:
    CanvasRepaintLog();

    void handedOver(CanvasHandOver result) noexcept;
    // After each refresh: writes a line when one is due.
    void flushIfDue(const NordPanelCanvas& canvas);

private:
    const bool enabled;
    std::uint64_t modelChanged = 0, signatureChanged = 0, unchanged = 0;
    std::uint64_t loggedPaints = 0, loggedHandOvers = 0;
    double lastLineMs = 0.0;
};
} // namespace tavreldaw::nord
