#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

namespace tavreldaw::nord
{
PanelLayout NordPanelCanvas::computeLayout() const { return {}; }

void NordPanelCanvas::paint(juce::Graphics&) {}
} // namespace tavreldaw::nord
