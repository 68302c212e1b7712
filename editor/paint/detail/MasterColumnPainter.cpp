/*
 * Paints the master column back to front: the panel, three titled sections, the artwork tile and
 * the divider. Areas, layout choice and artwork name come from the paint model, and nothing is
 * kept between calls. A piece is skipped when its area is empty or, grown by a margin, misses the
 * region being repainted. The order matters, since the section cards and titles lie on top of the
 * panel.
 */
#include "editor/paint/EditorPainter.h"
#include "editor/paint/detail/PaintSteps.h"
#include "ui/skin/TavrelDAWArtwork.h"
#include "ui/skin/TavrelLiveSkin.h"

// The master column: its panel, section titles, artwork tile and divider.
namespace editorpaint::detail
{
namespace
{
enum class Section { fx, bus, utility };

const char* titleOf (Section s)
{
    switch (s)
    {
        case Section::fx: return "EFEITOS DO MASTER";
        // The literal is split because a hex escape takes in as many hex digits as follow it, and
        // the D and A of "DA" would be read as part of \x8d.
        case Section::bus: return "SA\xc3\x8d" "DA EST\xc3\x89REO";
        case Section::utility: return "AO VIVO";
    }
    return "";
}

void paintMasterSection (juce::Graphics& g, bool wide, Rectangle<int> area, Section section)
{
    // The margin of 8 covers what is drawn outside the area: the separator 4 px above it in the
    // wide layout, the card's overhang in the narrow one.
    if (area.isEmpty() || ! meetsClip (g, area, 8))
        return;
    const auto title = juce::String::fromUTF8 (titleOf (section));
    const auto r = area.toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const bool bus = section == Section::bus;
    if (wide)
    {
        if (! bus)
        {
            g.setColour (Colour (0xff2b2b36).withMultipliedAlpha (0.85f));
            g.fillRect (x + 8.0f, y - 4.0f, w - 16.0f, 1.0f);
        }
        drawLine (g, title, { x + 8.0f, y + 5.0f, w - 16.0f, juce::jmin (15.0f, h - 10.0f) },
                  Justification::centredLeft, paintFont (8.8f, true, 0.14f), kCaption);
        return;
    }

    const Rectangle<float> card (x - 1.0f, y - 0.5f, w + 2.0f, h + 1.0f);
    g.setColour (Colour (bus ? 0xff1c1c24 : 0xff14141a));
    g.fillRoundedRectangle (card, 7.0f);
    outline (g, card.reduced (0.5f), 7.0f, 1.0f, Colours::white.withMultipliedAlpha (0.08f));

    const auto font = paintFont (bus ? 9.7f : 9.2f, true, 0.085f);
    const float titleWidth = measureTextWidth (font, title);
    const Rectangle<float> titleArea (x + 11.0f, y + 2.5f, titleWidth + 4.0f, 11.0f);
    drawLine (g, title, titleArea.toNearestInt().toFloat(), Justification::centredLeft, font, kMutedText);
    // The rule fills what the title leaves free. With w = 200 and a title 100 wide it runs from x
    // + 118 to x + 191; with w = 120 the right end would be x + 111, left of the start, so no rule
    // is drawn.
    const float ruleLeft = x + 11.0f + titleWidth + 7.0f;
    const float ruleRight = x + w - 9.0f;
    if (ruleRight > ruleLeft)
    {
        g.setColour (Colours::white.withMultipliedAlpha (0.055f));
        g.fillRect (ruleLeft, y + 8.0f - 0.4f, ruleRight - ruleLeft, 0.8f);
    }
}
} // namespace

void paintMasterColumn (juce::Graphics& g, const EditorPaintModel& m)
{
    if (! m.masterPanelArea.isEmpty() && meetsClip (g, m.masterPanelArea, 8))
    {
        const auto r = m.masterPanelArea.toFloat();
        EditorPainter::paintEditorPanel (g, r, 18.0f, false, false, true, false);
        if (! m.wideMixerLayout)
        {
            // The saved state limits the rounded clip to this block; without it the section titles
            // painted afterwards would be clipped to the panel's shape too.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path shape;
            shape.addRoundedRectangle (r, 18.0f);
            g.reduceClipRegion (shape);
            TavrelDAWArtwork::drawGraphite (g, { r.getX(), r.getY(), r.getWidth(), 110.0f }, 0.22f);
        }
    }

    paintMasterSection (g, m.wideMixerLayout, m.masterFxArea, Section::fx);
    paintMasterSection (g, m.wideMixerLayout, m.masterBusArea, Section::bus);
    paintMasterSection (g, m.wideMixerLayout, m.liveUtilityArea, Section::utility);

    if (! m.masterArtworkArea.isEmpty() && meetsClip (g, m.masterArtworkArea, 0))
        TavrelDAWArtwork::drawPluginArtwork (g, m.masterArtworkArea.toFloat(), m.masterArtworkName, false);

    // Grown by 1 because the light line below is the same rectangle shifted down one pixel, so its
    // last row lies outside the divider's area.
    if (! m.masterDividerArea.isEmpty() && meetsClip (g, m.masterDividerArea, 1))
    {
        g.setColour (Colours::black.withMultipliedAlpha (0.55f));
        g.fillRect (m.masterDividerArea);
        g.setColour (Colours::white.withMultipliedAlpha (0.06f));
        g.fillRect (m.masterDividerArea.translated (0, 1));
    }
}
} // namespace editorpaint::detail
