/*
 * Draws the chip row from the model: one backing behind the union of the chips, then each channel
 * chip, then the master chip. Chips with an empty area are skipped, and with none at all nothing
 * is drawn. Selected chips get a gradient and an underline, the others a faint body. Chips
 * narrower than kWideChip show a shorter form.
 */
#include "editor/paint/detail/PaintSteps.h"

// Focus mode's row of channel chips and the master chip.
namespace editorpaint::detail
{
namespace
{
constexpr int kWideChip = 92;

void fillGradient (juce::Graphics& g, Rectangle<float> r, Colour top, Colour bottom, float corner)
{
    g.setGradientFill (juce::ColourGradient::vertical (top, r.getY(), bottom, r.getBottom()));
    g.fillRoundedRectangle (r, corner);
}

// The underline of a selected chip in its accent.
void underline (juce::Graphics& g, Rectangle<float> r, Colour accent)
{
    // The bar is one pixel thinner than u and so stops a pixel above the edge: in a chip ending at
    // y 30 it covers 26 to 29.
    const float u = juce::jmin (r.getHeight(), 4.0f);
    g.setColour (accent);
    g.fillRoundedRectangle (r.getX() + 8.0f, r.getBottom() - u, r.getWidth() - 16.0f, u - 1.0f, 1.5f);
}

void focusRing (juce::Graphics& g, Rectangle<float> r)
{
    // A 2 pixel stroke on a path inset by 2 covers the band from 1 to 3 pixels inside the chip.
    outline (g, { r.getX() + 2.0f, r.getY() + 2.0f, r.getWidth() - 4.0f, r.getHeight() - 4.0f }, 5.0f, 2.0f,
             Colours::white.withMultipliedAlpha (0.9f));
}

void unselectedBody (juce::Graphics& g, Rectangle<float> r)
{
    g.setColour (Colours::white.withMultipliedAlpha (0.025f));
    g.fillRoundedRectangle (r, 5.0f);
}

void paintChannelChip (juce::Graphics& g, const StripPaint& s, bool selected)
{
    const auto r = s.chipArea.toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // An unoccupied channel is marked in kRose, whatever accent the model holds for it.
    const Colour accent = s.occupied ? s.accent : kRose;
    if (selected)
    {
        fillGradient (g, r, Colour (0xff2d2d39), Colour (0xff404051), 6.0f);
        outline (g, { x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f }, 6.0f, 2.0f, Colours::white.withMultipliedAlpha (0.22f));
        g.setColour (accent);
        g.fillRoundedRectangle (x + 2.0f, y + 7.0f, juce::jmin (w, 3.0f), h - 14.0f, 1.5f);
        underline (g, r, accent);
    }
    else
        unselectedBody (g, r);

    const auto text = s.chipArea.reduced (7, 5);
    const bool wide = s.chipArea.getWidth() >= kWideChip;
    auto numberCell = text;
    // removeFromRight also shrinks numberCell. A chip 92 wide has 78 left for text, so the name
    // takes 50 and the number keeps 28; in a narrow chip the number keeps the whole width.
    auto nameCell = wide ? numberCell.removeFromRight (text.getWidth() - juce::jmin (text.getWidth(), 28)) : Rectangle<int>();
    drawLine (g, "C" + juce::String (s.chipNumber), numberCell.toFloat(), Justification::centred,
              paintFont (selected ? 11.5f : 10.2f, true, 0.14f), selected ? Colours::white : kMutedText);

    // Must stay ahead of the return for narrow chips, or those would not show the keyboard focus.
    if (s.chipHasFocus)
        focusRing (g, r);
    if (! wide)
        return;

    drawFitted (g, s.chipName, nameCell, Justification::centredLeft, paintFont (selected ? 12.0f : 10.5f, true),
                selected ? Colours::white.withMultipliedAlpha (0.95f) : kMutedText, 0.78f);
    // Grey marks an empty channel even when it is selected; an occupied one shows its accent,
    // slightly faded until selected.
    const Colour dot = ! s.occupied ? Colour (0xff7d7b88).withMultipliedAlpha (0.35f)
                     : selected     ? s.accent
                                    : s.accent.withMultipliedAlpha (0.78f);
    g.setColour (dot);
    g.fillEllipse (x + w - 9.0f, y + h / 2.0f - 2.5f, 5.0f, 5.0f);
}

void paintMasterChip (juce::Graphics& g, const EditorPaintModel& m)
{
    const auto r = m.masterChipArea.toFloat();
    if (m.masterShown)
    {
        fillGradient (g, r, Colour (0xff292329), Colour (0xff3c3136), 6.0f);
        underline (g, r, kRose);
    }
    else
        unselectedBody (g, r);
    const bool wide = m.masterChipArea.getWidth() >= kWideChip;
    drawFitted (g, wide ? "MASTER" : "MST", m.masterChipArea.reduced (4), Justification::centred,
                paintFont (wide ? 10.5f : 9.5f, true, 0.14f),
                m.masterShown ? Colours::white : Colour (0xfff5f3f4).withMultipliedAlpha (0.86f), 1.0f);
    if (m.masterChipHasFocus)
        focusRing (g, r);
}
} // namespace

void paintChipRow (juce::Graphics& g, const EditorPaintModel& m)
{
    // May start out empty when there is no master chip; the first channel chip then replaces it.
    Rectangle<int> u = m.masterChipArea;
    for (auto& s : m.strips)
        if (! s.chipArea.isEmpty())
            u = u.isEmpty() ? s.chipArea : u.getUnion (s.chipArea);
    if (u.isEmpty())
        return;

    const auto b = u.toFloat();
    g.setColour (Colours::black.withMultipliedAlpha (0.4f));
    // A shadow set 1.5 pixels lower than the backing painted over it, so a thin dark edge remains
    // visible below the row.
    g.fillRoundedRectangle (b.getX() - 2.0f, b.getY() + 0.5f, b.getWidth() + 4.0f, b.getHeight() + 2.0f, 8.0f);
    const Rectangle<float> backing (b.getX() - 2.0f, b.getY() - 1.0f, b.getWidth() + 4.0f, b.getHeight() + 2.0f);
    g.setColour (Colour (0xff16161c));
    g.fillRoundedRectangle (backing, 8.0f);
    outline (g, backing.reduced (0.5f), 8.0f, 1.0f, Colours::white.withMultipliedAlpha (0.07f));

    // While the master is shown no channel chip is drawn as selected, even if selectedChannel
    // still names one.
    for (int c = 0; c < kNumChannels; ++c)
        if (! m.strips[(size_t) c].chipArea.isEmpty())
            paintChannelChip (g, m.strips[(size_t) c], ! m.masterShown && m.selectedChannel == c);
    if (! m.masterChipArea.isEmpty())
        paintMasterChip (g, m);
}
} // namespace editorpaint::detail
