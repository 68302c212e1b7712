// The canvas's static artwork members: each forwards to the focused helpers
// (keybed geometry, decoration tables, static panel painter) so the painting
// and pointer code of the canvas and the tests use one definition.
#include "nord/ui/canvas/KeybedGeometry.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "nord/ui/canvas/StaticPanelArt.h"

namespace tavreldaw::nord
{
// The result depends on the key index alone. No component size or layout is handed over, so code
// that draws or hit-tests at another scale has to convert the x itself; the same holds for
// blackKeyCentreX.
float NordPanelCanvas::whiteKeyEdgeX(int whiteKey) noexcept
{
    return keybed::whiteKeyEdgeX(whiteKey);
}

float NordPanelCanvas::blackKeyCentreX(int blackKey) noexcept
{
    return keybed::blackKeyCentreX(blackKey);
}

juce::Path NordPanelCanvas::whiteKeyOutline(int whiteKey, float gap, float yTop, float yBottom)
{
    return keybed::whiteKeyOutline(whiteKey, gap, yTop, yBottom);
}

juce::Path NordPanelCanvas::whiteKeyPressShape(int whiteKey, float gap)
{
    return keybed::whiteKeyPressShape(whiteKey, gap);
}

// Hands out a reference to the table owned by panelart, not a copy, so calling it inside a paint
// loop costs nothing; legendTable and plateTable work the same way.
const std::vector<panelart::PanelLed>& NordPanelCanvas::ledTable()
{
    return panelart::ledTable();
}

const std::vector<panelart::PanelLegend>& NordPanelCanvas::legendTable()
{
    return panelart::legendTable();
}

const std::vector<panelart::PanelPlate>& NordPanelCanvas::plateTable()
{
    return panelart::plateTable();
}

// The marks pointer is passed on unchanged, whereas legendPath takes its marks by reference and so
// needs an existing path from the caller.
juce::Path NordPanelCanvas::textOutlinePath(const juce::String& text, float height, float hScale, juce::Path* marks)
{
    return staticart::textOutlinePath(text, height, hScale, marks);
}

juce::Path NordPanelCanvas::legendPath(const panelart::PanelLegend& legend, juce::Path& marks)
{
    return staticart::legendPath(legend, marks);
}

juce::Colour NordPanelCanvas::printInkColour(int style)
{
    return staticart::printInkColour(style);
}

juce::Path NordPanelCanvas::steppedPlatePath(juce::Rectangle<float> r, float stepW, float stepH)
{
    return staticart::steppedPlatePath(r, stepW, stepH);
}

void NordPanelCanvas::paintLegend(juce::Graphics& g, const panelart::PanelLegend& legend)
{
    staticart::paintLegend(g, legend);
}

// Only the graphics context and the region number are passed on. The result therefore cannot
// follow knob positions or lit LEDs, and anything that changes with the panel's state has to be
// painted elsewhere.
void NordPanelCanvas::paintStaticPanel(juce::Graphics& g, int region) const
{
    staticart::paintStaticPanel(g, region);
}
void NordPanelCanvas::paintChassis(juce::Graphics& g) const
{
    staticart::paintChassis(g);
}
void NordPanelCanvas::paintPanelPrint(juce::Graphics& g) const
{
    staticart::paintPanelPrint(g);
}
void NordPanelCanvas::paintSlots(juce::Graphics& g) const
{
    staticart::paintSlots(g);
}
void NordPanelCanvas::paintPrintedSymbols(juce::Graphics& g) const
{
    staticart::paintPrintedSymbols(g);
}
// The contents of the displays are separate: paintOled and paintSynthDisplay draw them from the
// current texts and values.
void NordPanelCanvas::paintDisplayFrames(juce::Graphics& g) const
{
    staticart::paintDisplayFrames(g);
}
void NordPanelCanvas::paintKnobScales(juce::Graphics& g) const
{
    staticart::paintKnobScales(g);
}
// The keys held with the mouse are not passed on, so a pressed look cannot come from here.
void NordPanelCanvas::paintKeybed(juce::Graphics& g) const
{
    staticart::paintKeybed(g);
}
void NordPanelCanvas::paintBrand(juce::Graphics& g) const
{
    staticart::paintBrand(g);
}
} // namespace tavreldaw::nord
