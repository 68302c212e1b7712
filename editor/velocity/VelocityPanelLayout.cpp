/*
 * Computes the rectangles of the key-response panel by cutting strips off the given bounds, one
 * after another. The header and, in the full layout, the bottom bar go first; what remains is
 * split between a graph card and a tile card, and each card is cut up in turn. Every strip shrinks
 * the area the next one sees, so the order of the cuts decides the positions. The tile grid comes
 * last: column counts are tried through tileSize, and placeTiles uses the same function for the
 * final placement, so choice and result agree.
 */
#include "editor/velocity/VelocityPanelLayout.h"

namespace
{
int nonNegative(int v)
{
    return v < 0 ? 0 : v;
}

// Takes up to `wanted` (never more than there is) from the top / bottom.
juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int wanted)
{
    return area.removeFromTop(juce::jlimit(0, area.getHeight(), wanted));
}
juce::Rectangle<int> takeBottom(juce::Rectangle<int>& area, int wanted)
{
    return area.removeFromBottom(juce::jlimit(0, area.getHeight(), wanted));
}

struct TileSize
{
    int width = 0, height = 0, rows = 0;
};

// Rows are rounded up: 11 tiles in 4 columns need (11 + 3) / 4 = 3. The height has a floor of 40
// even in a lower grid, so rows can then extend below it. The column count must be at least 1, as
// it is a divisor.
TileSize tileSize(int width, int height, int columns, bool compact)
{
    const int gap = compact ? 6 : 8;
    TileSize s;
    s.rows = (VelocityPanelLayout::numTiles + columns - 1) / columns;
    s.width = nonNegative((width - (columns - 1) * gap) / columns);
    s.height = (height - (s.rows - 1) * gap) / s.rows;
    s.height = s.height < 40 ? 40 : juce::jmin(s.height, compact ? 76 : 104);
    return s;
}
} // namespace

int VelocityPanelLayout::chooseTileColumns(int width, int height, bool compact)
{
    int best = 2, bestScore = -1;
    for (int c = 2; c <= 6; ++c)
    {
        const auto s = tileSize(width, height, c, compact);
        // The score is the height of the largest 13:10 box that fits in the tile. For a full-size
        // grid of 360 x 300, 3 columns give tiles of 114 x 69 and score 69, while 4 columns give
        // 84 x 94 and score 64, so 3 wins.
        const int score = juce::jmin(s.height, s.width * 10 / 13);
        if (score > bestScore)
        {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

void VelocityPanelLayout::placeTiles(juce::Rectangle<int> grid, bool compact, int& columns,
                                     std::array<juce::Rectangle<int>, numTiles>& out)
{
    const int gap = compact ? 6 : 8;
    columns = chooseTileColumns(grid.getWidth(), grid.getHeight(), compact);
    const auto s = tileSize(grid.getWidth(), grid.getHeight(), columns, compact);
    for (int i = 0; i < numTiles; ++i)
    {
        const int x = grid.getX() + (i % columns) * (s.width + gap);
        const int y = grid.getY() + (i / columns) * (s.height + gap);
        // With 3 columns the eleventh tile is second in its row and takes over the empty third
        // place: in a grid 360 wide it starts at 122 and is 238 wide, not 114.
        const int w = i == numTiles - 1 ? nonNegative(grid.getRight() - x) : s.width;
        out[(size_t) i] = { x, y, w, s.height };
    }
}

VelocityPanelLayout VelocityPanelLayout::compute(juce::Rectangle<int> bounds)
{
    VelocityPanelLayout l;
    const int x = bounds.getX(), w = bounds.getWidth();
    // Either dimension alone is enough: 699 x 800 is compact, 700 x 520 is not.
    l.compact = w < 700 || bounds.getHeight() < 520;
    const bool c = l.compact;
    const int m = c ? 12 : 24;

    auto rest = bounds;
    l.headerHeight = juce::jmin(rest.getHeight(), c ? 50 : 84);
    const auto header = takeTop(rest, l.headerHeight);

    // Header: close button at the right end of the inner span, title and subtitle beside it.
    const int innerWidth = nonNegative(w - 2 * m);
    l.closeButton = { x + m + innerWidth - 40, header.getY() + (header.getHeight() - 40) / 2, 40, 40 };
    const int textWidth = nonNegative(innerWidth - 40);
    l.title = { x + m, header.getY() + (c ? 6 : 15), textWidth, c ? 22 : 30 };
    l.subtitle = { x + m, header.getY() + (c ? 27 : 48), textWidth, c ? 18 : 20 };

    if (!c)
    {
        // Compact panels skip this block, and the bar, done button and hint keep their empty
        // default rectangles. Painting relies on that to leave them out.
        l.bottomBar = takeBottom(rest, 68);
        const auto& bar = l.bottomBar;
        const int doneWidth = nonNegative(juce::jmin(120, bar.getWidth() - 48));
        l.doneButton = { bar.getRight() - 24 - doneWidth, bar.getY() + 14, doneWidth,
                         nonNegative(bar.getHeight() - 28) };
        l.hint = { bar.getX() + 24, bar.getY(), nonNegative(l.doneButton.getX() - 16 - (bar.getX() + 24)),
                   bar.getHeight() };
    }

    // Content: the tile card at the right of a wide area, else below the graph.
    const auto content = rest.reduced(m, c ? 8 : 20);
    const int cw = content.getWidth(), ch = content.getHeight();
    const int gap = c ? 10 : 16;
    // Integer form of "width at least 1.25 times height": 1000 x 800 just qualifies for side by
    // side.
    if (cw * 4 >= ch * 5)
    {
        // The tile card takes 36% of the width, held within 300..400 (236..400 when compact). A
        // content width of 1000 gives 360, leaving 624 for the graph after the gap of 16. In
        // content narrower than the minimum the tiles take it all and the graph card has width 0.
        int tw = cw * 36 / 100;
        tw = tw < (c ? 236 : 300) ? (c ? 236 : 300) : juce::jmin(tw, 400);
        tw = juce::jmin(tw, cw);
        l.tileCard = content.withTrimmedLeft(cw - tw);
        l.graphCard = content.withWidth(nonNegative(cw - tw - gap));
    }
    else
    {
        const int th = juce::jmin(juce::jlimit(190, 330, ch * 42 / 100), ch);
        l.tileCard = content.withTrimmedTop(ch - th);
        l.graphCard = content.withHeight(nonNegative(ch - th - gap));
    }

    auto g = l.graphCard.reduced(c ? 10 : 18, c ? 8 : 14);
    // Cut from the bottom up: status lowest, description above it, then a gap. The graph gets what
    // is left.
    l.status = takeBottom(g, c ? 17 : 20);
    l.description = takeBottom(g, c ? 17 : 20);
    takeBottom(g, c ? 4 : 8);
    l.graph = g;

    auto t = l.tileCard.reduced(c ? 10 : 20, c ? 10 : 18);
    if (!c)
    {
        l.tileHeading = takeTop(t, 28);
        takeTop(t, 12);
    }
    auto row = takeBottom(t, c ? 38 : 40);
    takeBottom(t, c ? 8 : 14);
    // The 12 covers two gaps of 6. A row of 362 gives a share of 116, and the undo button runs to
    // the row's end with 118, absorbing the rounding remainder.
    const int share = nonNegative((row.getWidth() - 12) / 3);
    l.addButton = row.withWidth(share);
    l.removeButton = row.withX(row.getX() + share + 6).withWidth(share);
    l.undoButton = row.withTrimmedLeft(juce::jmin(row.getWidth(), 2 * (share + 6)));
    l.shortRemoveLabel = share < 118;
    l.tileGrid = t;
    placeTiles(t, c, l.tileColumns, l.tiles);
    return l;
}
