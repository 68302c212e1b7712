#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

namespace tavreldaw::nord
{
float NordPanelCanvas::whiteKeyEdgeX(int) noexcept { return 0.0f; }

float NordPanelCanvas::blackKeyCentreX(int) noexcept { return 0.0f; }

void NordPanelCanvas::paintStaticPanel(juce::Graphics&, int) const {}
} // namespace tavreldaw::nord
