#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

namespace tavreldaw::nord
{
int NordPanelCanvas::hitTest(juce::Point<float>) const { return 0; }

void NordPanelCanvas::mouseMove(const juce::MouseEvent&) {}
void NordPanelCanvas::mouseExit(const juce::MouseEvent&) {}
void NordPanelCanvas::mouseDown(const juce::MouseEvent&) {}
void NordPanelCanvas::mouseDrag(const juce::MouseEvent&) {}
void NordPanelCanvas::mouseUp(const juce::MouseEvent&) {}
void NordPanelCanvas::mouseDoubleClick(const juce::MouseEvent&) {}
void NordPanelCanvas::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

void NordPanelCanvas::timerCallback() {}
} // namespace tavreldaw::nord
