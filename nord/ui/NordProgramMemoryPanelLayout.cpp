/*
 * Turns the panel's size and state into rectangles, working from a centred card inwards.
 * computeLayout spends the card's height from the top (header, banner, tabs), sets the footer on
 * the bottom edge and leaves the grid what remains. The footer is filled from the right, so the
 * buttons shown there narrow the text on their left. A part that is not placed keeps its empty
 * default rectangle, and painting skips an empty banner or missing box.
 */
#include "nord/ui/NordProgramMemoryPanelLayout.h"

namespace nordmemorypanel
{
// A best width of 0 still gives 96, so a hidden action must go into actionWidths as a plain 0;
// computeLayout places those widths as given.
int actionButtonWidth(int bestWidth)
{
    return juce::jlimit(96, 230, bestWidth + 28);
}

Layout computeLayout(const LayoutFacts& facts)
{
    using R = juce::Rectangle<int>;
    Layout l;
    const auto b = facts.bounds;

    const int cardW = juce::jmax(0, juce::jmin(b.getWidth() - 32, 1180));
    const int cardH = juce::jmax(0, juce::jmin(b.getHeight() - 32, 820));
    l.card = R(b.getX() + (b.getWidth() - cardW) / 2, b.getY() + (b.getHeight() - cardH) / 2, cardW, cardH);

    const int x0 = l.card.getX() + 24, y0 = l.card.getY() + 20;
    const int W = juce::jmax(0, cardW - 48), H = juce::jmax(0, cardH - 40);
    const int bottom = y0 + H;
    int y = y0;
    // Each piece is limited to what is left below y.
    const auto take = [&](int height) { return juce::jmax(0, juce::jmin(height, bottom - y)); };

    const int header = take(56);
    const int closeSlotW = juce::jmin(104, W);
    l.close = R(104, 40).withCentre(R(x0 + W - closeSlotW, y, closeSlotW, header).getCentre());
    const int titleW = juce::jmax(0, W - 104);
    l.title = R(x0, y, titleW, juce::jmin(30, header));
    l.subtitle = R(x0, y + juce::jmin(34, header), titleW, juce::jmax(0, header - 34));
    y += header;
    y += take(12);

    if (facts.banner)
    {
        const int h = take(56);
        l.banner = R(x0, y, W, h);
        l.next = R(x0 + W - 10 - 176, y + (h - 40) / 2, 176, 40);
        y += h;
        y += take(12);
    }

    const int tabH = take(54);
    const int tabW = juce::jmax(0, juce::jmin((W - 56) / 8, 140));
    for (int i = 0; i < 8; ++i)
    {
        const int x = x0 + i * (tabW + 8);
        l.tabs[(size_t) i] = R(x, y, juce::jmax(0, juce::jmin(tabW, x0 + W - x)), tabH);
    }
    y += tabH;
    y += take(14);

    // Taken before the grid is sized, so a low window shrinks the cells before the footer. With a
    // card 820 high and no banner the grid gets 780 - 136 - 48 - 14 = 582.
    const int footerH = take(48);
    const R footer(x0, bottom - footerH, W, footerH);
    const int gridH = juce::jmax(0, footer.getY() - 14 - y);
    l.grid = R(x0, y, W, gridH);

    // The footer row, filled from the right.
    int right = x0 + W;
    const auto place = [&](int width, int height) {
        const R slot(right - width, footer.getY(), width, footerH);
        right -= width;
        return R(width, height).withCentre(slot.getCentre());
    };
    l.save = place(190, 44);
    right -= 12;
    if (facts.backupRunning)
    {
        l.cancelBackup = place(120, 44);
        right -= 12;
    }
    else
    {
        if (facts.missingBox)
        {
            l.missingBox = R(right - 176, footer.getY(), 176, footerH);
            right -= 176 + 12;
        }
        // Gaps of 8 go only between buttons that are shown; the lowest index ends up rightmost.
        bool first = true;
        for (size_t i = 0; i < facts.actionWidths.size(); ++i)
        {
            if (facts.actionWidths[i] <= 0)
                continue;
            if (!first)
                right -= 8;
            l.actions[i] = place(facts.actionWidths[i], 44);
            first = false;
        }
    }
    l.footerText = R(x0, footer.getY(), juce::jmax(0, right - 8 - x0), footerH);

    // Seven gaps of 6 make the 42. A grid 1132 wide gives (1132 - 42) / 8 = 136 per cell, and the
    // 2 pixels left over stay at the right.
    const int cw = (l.grid.getWidth() - 42) / 8, ch = (l.grid.getHeight() - 42) / 8;
    for (int p = 0; p < 64; ++p)
        l.cells[(size_t) p] = R(l.grid.getX() + (p % 8) * (cw + 6), l.grid.getY() + (p / 8) * (ch + 6),
                                juce::jmax(0, cw), juce::jmax(0, ch));
    return l;
}
} // namespace nordmemorypanel
