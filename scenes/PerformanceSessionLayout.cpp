/*
 * Computes the rectangles of both views by handing out the pixels of a row or column piece by
 * piece. Most pieces are limited to what is left, so in a small panel the later ones shrink to
 * nothing, and the order of the cuts decides which area gives way first. layoutStage and
 * layoutSetlist first split the bounds into cards, then place the contents from each card's own
 * rectangle, so a moved card takes its contents along. stageHeaderLines works on the header that
 * layoutStage produced. Nothing is stored between calls.
 */
#include "scenes/PerformanceSessionLayout.h"

#include <cmath>

namespace perfsession
{
namespace
{
using juce::jlimit;
using juce::jmax;
using juce::jmin;

// Takes up to `wanted` pixels from what is left; never less than nothing.
int take(int& rest, int wanted)
{
    // With 5 left and 7 wanted this gives 5 and leaves 0; a negative wish gives 0 and leaves the
    // rest unchanged.
    const int n = jlimit(0, jmax(rest, 0), wanted);
    rest -= n;
    return n;
}

// Three areas side by side in a row w wide: two of (w - 14) / 3 and the
// rest, 7 pixels apart, each at most what is left.
void threeAcross(int x, int y, int w, int h, Rect& first, Rect& second, Rect& third)
{
    // The third area absorbs the division remainder: w = 201 gives a unit of 62 and areas of 62,
    // 62 and 63.
    const int unit = jmax((w - 14) / 3, 0);
    int rest = w;
    const int w1 = take(rest, unit);
    first = { x, y, w1, h };
    x += w1 + take(rest, 7);
    const int w2 = take(rest, unit);
    second = { x, y, w2, h };
    x += w2 + take(rest, 7);
    third = { x, y, rest, h };
}
} // namespace

StageLayout layoutStage(Rect bounds)
{
    StageLayout s;
    const int x0 = bounds.getX() + 10, y0 = bounds.getY() + 9;
    const int cw = jmax(bounds.getWidth() - 20, 0), ch = jmax(bounds.getHeight() - 18, 0);

    // The right column is 23% of the width, held between 205 and 250 but never wider than the
    // panel. With cw = 1000 it is 230, and the left column gets 1000 - 230 - 9 = 761.
    const int r = jmin(cw, jlimit(205, 250, (int) std::lround(0.23 * cw)));
    const int rightX = x0 + cw - r;
    const int l = (cw - r) - jmin(cw - r, 9);

    // The upper limit of 142 is the header height that stageHeaderLines counts on. With ch = 500,
    // 30% would be 150, so 142 is used.
    const int hh = jmin(ch, jlimit(110, 142, 30 * ch / 100));
    s.header = { x0, y0, l, hh };

    // The previous, current and next cards in the bottom of the header card.
    const int sh = jmin(hh, 45);
    // In a full strip of 45 the cards are 41 high, with 2 pixels free above and below.
    const int rowY = y0 + hh - sh + 2, cardH = jmax(sh - 4, 0);
    threeAcross(x0 + 9, rowY, jmax(l - 18, 0), cardH, s.previousCard, s.currentCard, s.nextCard);

    const int gap = jmin(ch - hh, 9);
    const int h = ch - hh - gap;
    // The macros card is cut first and the layers card takes the remainder: with h = 349, 56% is
    // 195, limited to 158, which leaves 182 after the gap of 9.
    const int m = jmin(h, jlimit(118, 158, 56 * h / 100));
    s.macrosCard = { x0, y0 + hh + gap, l, m };
    const int gap2 = jmin(h - m, 9);
    s.layersCard = { x0, s.macrosCard.getBottom() + gap2, l, h - m - gap2 };

    {
        const auto& k = s.macrosCard;
        const int iw = jmax(k.getWidth() - 20, 0), ih = jmax(k.getHeight() - 44, 0);
        int left = iw, cx = k.getX() + 10;
        for (auto& knob : s.knobs)
        {
            // Each knob column is a fifth of the width, and the last fifth with the remainder goes
            // to the pad volume. For iw = 741 that is four columns of 148 and 149 left, of which
            // 135 are used.
            const int colW = take(left, iw / 5);
            knob = { cx + 4, k.getY() + 24, jmax(colW - 8, 0), jmax(ih - 4, 0) };
            cx += colW;
        }
        s.padVolume = { cx + 7, k.getY() + 25, jmax(left - 14, 0), jmax(ih - 6, 0) };
    }
    {
        const auto& k = s.layersCard;
        const int tw = jmax(k.getWidth() - 16, 0);
        // The 18 stands for the three gaps of 6 between four tiles; a remainder of up to 3 pixels
        // stays free at the right.
        const int t = jmax((tw - 18) / 4, 0);
        const int th = jmax(k.getHeight() - 38, 0);
        int left = tw, tx = k.getX() + 8;
        for (auto& tile : s.tiles)
        {
            const int w = take(left, t);
            tile = { tx, k.getY() + 19, w, th };
            tx += w + take(left, 6);
        }
    }

    const int p = jmin(ch, jlimit(92, 128, 29 * ch / 100));
    s.padCard = { rightX, y0, r, p };
    const int gap3 = jmin(ch - p, 9);
    s.actionsCard = { rightX, y0 + p + gap3, r, ch - p - gap3 };
    {
        const int bx = s.padCard.getX() + 12, bw = jmax(r - 24, 0);
        // The buttons are served from the top, so padWindow gives way first. A card of 92 leaves
        // 78 pixels: 27, 4, 27, 4 and then only 16 for the last button.
        int left = jmax(p - 14, 0), by = s.padCard.getY() + 7;
        for (auto* b : { &s.playback, &s.autoPatch, &s.padWindow })
        {
            if (b != &s.playback)
                by += take(left, 4);
            const int bh = take(left, 27);
            *b = { bx, by, bw, bh };
            by += bh;
        }
    }
    {
        const auto& a = s.actionsCard;
        const int ix = a.getX() + 10, iy = a.getY() + 24;
        const int iw = jmax(a.getWidth() - 20, 0), ih = jmax(a.getHeight() - 48, 0);
        // The minimum of 28 protects the first two rows at the cost of the third: ih = 80 gives
        // 28, 7, 28, 7 and 10.
        const int u = jmax((ih - 14) / 3, 28);
        // The right half takes the odd pixel: iw = 210 splits into 101, a gap of 7 and 102.
        const int half = jlimit(0, iw, (iw - 7) / 2);
        const int gw = jmin(iw - half, 7);
        int left = ih, y = iy;
        const int r1 = take(left, u);
        s.panic = { ix, y, half, r1 };
        s.tapTempo = { ix + half + gw, y, iw - half - gw, r1 };
        y += r1 + take(left, 7);
        const int r2 = take(left, u);
        // The label is cut before the minus and plus buttons, so a row of 28 leaves them 7 pixels:
        // 28 - 18 - 3.
        const int lh = jmin(r2, 18);
        s.transposeLabel = { ix, y, iw, lh };
        const int g = jmin(r2 - lh, 3);
        s.minus = { ix, y + lh + g, half, r2 - lh - g };
        s.plus = { ix + half + gw, y + lh + g, iw - half - gw, r2 - lh - g };
        y += r2 + take(left, 7);
        threeAcross(ix, y, iw, left, s.sustain, s.safePiano, s.stageTest);
    }
    return s;
}

std::array<Rect, 4> stageHeaderLines(Rect header)
{
    // The column above the scene cards: 18, 43 and 24 pixels for the first
    // three lines and the rest for the section. A header card is at most 142
    // high, which leaves 68 pixels, not enough for those three and a section:
    // where the column is short every line shrinks by the same factor, so the
    // section of the scene on stage is always shown (20 pixels wanted for it).
    const int a = jmax(header.getHeight() - 24, 0) - jmin(jmax(header.getHeight() - 24, 0), 50);
    Rect column(header.getX() + 18, header.getY() + 12, jmax(header.getWidth() - 36, 0), a);
    constexpr int wanted[] = { 18, 43, 24 };
    constexpr int total = 18 + 43 + 24 + 20;
    // For a column of 68 the first three lines become 11, 27 and 15 pixels, and the section keeps
    // the remaining 15.
    std::array<Rect, 4> lines {};
    for (size_t i = 0; i < 3; ++i)
        lines[i] = column.removeFromTop(jmin(column.getHeight(), a < total ? wanted[i] * a / total : wanted[i]));
    lines[3] = column;
    return lines;
}

SetlistLayout layoutSetlist(Rect bounds, int setlistSize)
{
    SetlistLayout s;
    const int x0 = bounds.getX() + 12, y0 = bounds.getY() + 8;
    const int cw = jmax(bounds.getWidth() - 24, 0), ch = jmax(bounds.getHeight() - 16, 0);
    int down = ch;
    const int t = take(down, 28);
    s.title = { x0, y0, cw, t };
    const int sub = take(down, 20);
    s.subtitle = { x0, y0 + t, cw, sub };
    // The cuts run from top to bottom, so the body below the titles is whatever height remains
    // after 28, 20 and 5 pixels.
    const int bodyY = y0 + t + sub + take(down, 5);
    const int b = down;

    const int r = jmin(cw, jlimit(230, 300, (int) std::lround(0.28 * cw)));
    s.setlistCard = { x0 + cw - r, bodyY, r, b };
    const int l = (cw - r) - jmin(cw - r, 10);
    const int sh = jmin(b, jlimit(100, 130, 30 * b / 100));
    s.scenesCard = { x0, bodyY, l, sh };
    const int gap = jmin(b - sh, 10);
    s.detailsCard = { x0, bodyY + sh + gap, l, b - sh - gap };

    {
        const auto& k = s.scenesCard;
        // Five columns have four gaps of 5, hence the 20; two rows have one. Index 7 lands in row
        // 1, column 2.
        const int w5 = jmax((jmax(k.getWidth() - 18, 0) - 20) / 5, 0);
        const int c2 = jmax((jmax(k.getHeight() - 46, 0) - 5) / 2, 0);
        for (int i = 0; i < kSceneSlots; ++i)
        {
            const int row = i / 5, col = i % 5;
            s.cells[(size_t) i] = { k.getX() + 9 + col * (w5 + 5), k.getY() + 23 + row * (c2 + 5), w5, c2 };
        }
    }
    {
        const auto& k = s.detailsCard;
        const int ix = k.getX() + 10, iy = k.getY() + 24;
        const int iw = jmax(k.getWidth() - 20, 0), ih = jmax(k.getHeight() - 48, 0);
        int left = ih;
        // The button row is reserved before the fields, so a short card squeezes the editors and
        // not the buttons.
        const int bh = take(left, 34);
        const int buttonsY = iy + ih - bh;
        take(left, 7);
        const int f = left;
        const int u = jmax((f - 14) / 3, 24);
        int rows = f, y = iy;
        // An editor starts 11 pixels below the top of its row, so the minimum row of 24 leaves it
        // 13.
        const auto editor = [](int x, int rowY, int w, int rowH) { return Rect(x, rowY + 11, w, jmax(rowH - 11, 0)); };

        const int h1 = take(rows, u);
        {
            int across = iw;
            // Taking off 4, half of the gap, centres the gap on the 56% mark: iw = 500 gives 276,
            // 8 and 216.
            const int w = take(across, 56 * iw / 100 - 4);
            s.fields[songField] = editor(ix, y, w, h1);
            const int g = take(across, 8);
            s.fields[nameField] = editor(ix + w + g, y, across, h1);
        }
        y += h1 + take(rows, 7);
        const int h2 = take(rows, u);
        {
            int across = iw;
            const int w = take(across, 34 * iw / 100);
            s.fields[sectionField] = editor(ix, y, w, h2);
            int x = ix + w + take(across, 7);
            // Kept before the next cuts, because take shrinks across while both thirds must come
            // from the same width. With iw = 500, m is 323 and the three editors get 103 each.
            const int m = across;
            const int wk = take(across, (m - 14) / 3);
            s.fields[keyField] = editor(x, y, wk, h2);
            x += wk + take(across, 7);
            const int wb = take(across, (m - 14) / 3);
            s.fields[bpmField] = editor(x, y, wb, h2);
            x += wb + take(across, 7);
            s.fields[meterField] = editor(x, y, across, h2);
        }
        y += h2 + take(rows, 7);
        {
            const int h3 = rows;
            int across = iw;
            const int w = take(across, 50 * iw / 100 - 4);
            s.fields[transitionField] = editor(ix, y, w, h3);
            const int g = take(across, 8);
            s.fields[durationField] = editor(ix + w + g, y, across, h3);
        }

        // The button row, right-aligned, then "+ SETLIST" at the left edge.
        // Where the nine buttons do not fit at their widest (a 1280-pixel
        // window already), every width shrinks by the same factor: taken at
        // their widest from the right, the first buttons would squeeze
        // "+ SETLIST" out of the row entirely.
        const std::pair<Rect*, int> fromRight[] = { { &s.saveDetails, 135 }, { &s.importService, 112 },
                                                    { &s.exportService, 112 }, { &s.redo, 78 },
                                                    { &s.undo, 82 },          { &s.deleteScene, 76 },
                                                    { &s.captureScene, 142 }, { &s.loadScene, 122 } };
        constexpr int addWidest = 102, gaps = 8 * 6;
        int widestSum = addWidest;
        for (const auto& button : fromRight)
            widestSum += button.second;
        // The nine widths add up to 961 and the gaps to 48, so full size needs iw = 1009. At iw =
        // 748 the room is 700 and saveDetails shrinks from 135 to 98.
        const int room = jmax(iw - gaps, 0);
        const auto scaled = [&](int widest) { return widestSum > room ? widest * room / widestSum : widest; };
        int across = iw, right = ix + iw;
        bool first = true;
        for (const auto& [rect, widest] : fromRight)
        {
            if (!first)
                right -= take(across, 6);
            first = false;
            const int w = take(across, scaled(widest));
            right -= w;
            *rect = { right, buttonsY, w, bh };
        }
        // The loop takes seven gaps; the eighth, already counted in gaps, remains free between
        // loadScene and this button.
        s.addToSetlist = { ix, buttonsY, jmin(jmax(right - ix, 0), scaled(addWidest)), bh };
    }
    {
        const auto& k = s.setlistCard;
        const int ix = k.getX() + 10, iw = jmax(k.getWidth() - 20, 0), ih = jmax(k.getHeight() - 62, 0);
        const int top = k.getY() + 31;
        int left = ih;
        const int n = take(left, 29);
        s.serviceName = { ix, top, iw, n };
        const int listY = top + n + take(left, 6);
        const int bottom = top + ih;
        // The buttons and the total are taken before the list, so a low card shortens the list.
        const int bh = take(left, 34);
        const int dh = take(left, 27);
        const int buttonsY = bottom - bh;
        s.totalDuration = { ix, buttonsY - dh, iw, dh };
        const int listH = left - jmin(left, 5);

        // The jmax avoids a division by zero for an empty setlist. Rows that would fall below 29
        // are fixed at 28, and the list then runs out of space: listH = 150 with 8 scenes gives
        // five rows of 28, one of 10 and two empty ones.
        int rowH = jmin(listH / jmax(setlistSize, 1), 46);
        if (rowH < 29)
            rowH = 28;
        int rest = listH, y = listY;
        for (int i = 0; i < juce::jlimit(0, kSetlistCapacity, setlistSize); ++i)
        {
            const int h = take(rest, rowH);
            // A row without height also loses its width, so it is fully empty.
            s.rows[(size_t) i] = { ix, y, h > 0 ? iw : 0, h };
            y += h;
        }

        int across = iw;
        const int wd = take(across, 34);
        s.down = { ix + iw - wd, buttonsY, wd, bh };
        const int g = take(across, 5);
        const int wu = take(across, 34);
        s.up = { ix + iw - wd - g - wu, buttonsY, wu, bh };
        // Remove gets what the two arrow buttons leave: iw = 280 keeps 207, less a gap of 7.
        s.remove = { ix, buttonsY, across - jmin(across, 7), bh };
    }
    return s;
}
} // namespace perfsession
