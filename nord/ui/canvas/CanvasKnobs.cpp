#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

namespace tavreldaw::nord
{
float NordPanelCanvas::knobValue(int) const { return 0.5f; }

void NordPanelCanvas::showReadout(const juce::String& text)
{
    readoutText = text;
}

void NordPanelCanvas::notifyPanelEdited()
{
    if (onPanelChanged)
        onPanelChanged();
}

void NordPanelCanvas::flushAutoStore() {}
} // namespace tavreldaw::nord
