/*
 * Divides a rectangle into a row of cells or knob squares and applies them to components. The two
 * functions that return rectangles hold all the arithmetic. The layout functions walk the returned
 * list and index the component array by the same position, so that array needs at least `count`
 * entries; a null entry leaves its place empty. A count, width or height of zero or less gives an
 * empty list, and bounds and visibility then stay as they were.
 */
#include "nord/ui/overlay/OverlayRows.h"

namespace tavreldaw::nord
{
std::vector<juce::Rectangle<int>> evenRowCells(juce::Rectangle<int> r, int count, int maxGap)
{
    std::vector<juce::Rectangle<int>> cells;
    const int w = r.getWidth(), h = r.getHeight();
    if (count <= 0 || w <= 0 || h <= 0)
        return cells;
    // A single cell has no gap, which also avoids dividing by zero. Width 101, three cells, maxGap
    // 8: (101 - 60) / 2 = 20 is capped to 8, cells are (101 - 16) / 3 = 28, and the last gets 29.
    const int gap = count == 1 ? 0 : juce::jmin(maxGap, juce::jmax(0, w - 20 * count) / (count - 1));
    const int cell = juce::jmax(20, (w - (count - 1) * gap) / count);
    int x = r.getX(), left = w;
    for (int i = 0; i < count; ++i)
    {
        const int cw = i == count - 1 ? left : juce::jmin(cell, left);
        cells.emplace_back(x, r.getY(), cw, h);
        x += cw;
        left -= cw;
        if (i < count - 1 && left > gap)
        {
            x += gap;
            left -= gap;
        }
    }
    return cells;
}

void layoutEvenRow(juce::Rectangle<int> r, juce::Component* const* components, int count, int maxGap)
{
    const auto cells = evenRowCells(r, count, maxGap);
    for (size_t i = 0; i < cells.size(); ++i)
        if (auto* c = components[i])
        {
            c->setBounds(cells[i]);
            c->setVisible(true);
        }
}

void layoutEvenRow(juce::Rectangle<int> r, const std::vector<juce::Component*>& components, int maxGap)
{
    layoutEvenRow(r, components.data(), (int) components.size(), maxGap);
}

std::vector<juce::Rectangle<int>> knobRowSquares(juce::Rectangle<int> r, int count, bool smallCaptions)
{
    std::vector<juce::Rectangle<int>> squares;
    if (count <= 0 || r.getWidth() <= 0 || r.getHeight() <= 0)
        return squares;
    const int band = smallCaptions ? 16 : 26;
    const int cellW = r.getWidth() / count;
    for (int i = 0; i < count; ++i)
    {
        const int x = r.getX() + i * cellW;
        const int w = i == count - 1 ? r.getRight() - x : cellW;
        const int cellH = r.getHeight();
        const int side = juce::jmin(juce::jmax(cellH - band, 22), juce::jmax(w - 4, 22));
        // Height 80, width 60, band 16: side is min(64, 56) = 56, caption 16, and the square is
        // centred in the upper 64.
        const int caption = juce::jmin(juce::jmax(0, cellH - side), band);
        const int above = cellH - caption;
        squares.emplace_back(x + (w - side) / 2, r.getY() + (above - side) / 2, side, side);
    }
    return squares;
}

void layoutKnobRow(juce::Rectangle<int> r, juce::Slider* const* sliders, int count, bool smallCaptions)
{
    const auto squares = knobRowSquares(r, count, smallCaptions);
    for (size_t i = 0; i < squares.size(); ++i)
        if (auto* s = sliders[i])
        {
            s->setBounds(squares[i]);
            s->setVisible(true);
        }
}
} // namespace tavreldaw::nord
