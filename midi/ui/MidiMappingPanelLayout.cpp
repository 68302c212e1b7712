/*
 * Turns a page size into the places of cards, buttons, boxes and table rows by cutting strips off
 * a shrinking rectangle. compute divides the whole page, while the row functions work on the list
 * rectangle it yields and columns splits a header or row rectangle into cells. Each cut starts
 * where the last one ended, so the order of the cuts is the layout. Nothing is kept between calls.
 */
#include "midi/ui/MidiMappingPanelLayout.h"

namespace mappinglayout
{
namespace
{
using R = juce::Rectangle<int>;

// The amount is held between 0 and what is left, so a page that is too small yields empty strips,
// not negative ones.
R removeTop(R& r, int n)
{
    return r.removeFromTop(juce::jmin(r.getHeight(), juce::jmax(0, n)));
}
R removeLeft(R& r, int n)
{
    return r.removeFromLeft(juce::jmin(r.getWidth(), juce::jmax(0, n)));
}
R removeRight(R& r, int n)
{
    return r.removeFromRight(juce::jmin(r.getWidth(), juce::jmax(0, n)));
}
// The origin moves by the full margin even when the size bottoms out at 0.
R inset(R r, int dx, int dy)
{
    return { r.getX() + dx, r.getY() + dy, juce::jmax(0, r.getWidth() - 2 * dx),
             juce::jmax(0, r.getHeight() - 2 * dy) };
}
} // namespace

Areas compute(int W, int H)
{
    Areas a;
    auto content = inset({ 0, 0, W, H }, 10, 9);
    a.header = removeTop(content, juce::jlimit(96, 124, juce::roundToInt(0.18 * H)));
    removeTop(content, 10);
    a.device = removeTop(content, 48);
    removeTop(content, 10);

    auto band = content;
    // For a 1200 x 700 page the categories get 196 (198 capped), the detail card 270 and the table
    // the remaining 694 of 1180 px.
    a.categories = removeLeft(band, juce::jlimit(158, 196, juce::roundToInt(0.165 * W)));
    removeLeft(band, 10);
    a.detail = removeRight(band, juce::jlimit(214, 270, juce::roundToInt(0.225 * W)));
    removeRight(band, 10);
    a.table = band;

    auto dev = inset(a.device, 9, 6);
    a.deviceStatus = removeLeft(dev, juce::jlimit(190, 238, dev.getWidth() / 5));
    removeLeft(dev, 8);
    a.detectDevices = removeLeft(dev, 136);
    // Buttons after this gap are cut from the right edge inwards, so on a narrow page mapOnScreen,
    // cut last, loses its width first.
    removeLeft(dev, juce::jmax(8, dev.getWidth() / 18));
    a.clearMaps = removeRight(dev, 118);
    removeRight(dev, 7);
    a.exportButton = removeRight(dev, 86);
    removeRight(dev, 7);
    a.importButton = removeRight(dev, 86);
    removeRight(dev, 9);
    a.learnMode = removeRight(dev, 154);
    removeRight(dev, 7);
    a.mapOnScreen = removeRight(dev, 132);

    auto table = inset(a.table, 9, 9);
    a.search = removeTop(table, 34);
    removeTop(table, 8);
    a.tableHeader = removeTop(table, 28);
    a.list = table;

    auto detail = inset(a.detail, 12, 12);
    // Room for the heading (23), a gap (4) and the info strip (72) that paintDetail places with
    // its own numbers, plus 4 px spare.
    removeTop(detail, 103);
    const int innerWidth = detail.getWidth();
    for (int row = 0; row < 3; ++row)
    {
        auto line = removeTop(detail, 40);
        const auto left = removeLeft(line, (innerWidth - 7) / 2);
        removeLeft(line, 7);
        for (int c = 0; c < 2; ++c)
        {
            const auto cell = c == 0 ? left : line;
            const int i = row * 2 + c;
            a.fieldCells[(size_t) i] = cell;
            // The top 10 px of a cell stay free for its label; a full 40 px cell gives a 25 px
            // box.
            a.fieldBoxes[(size_t) i] = { cell.getX(), cell.getY() + juce::jmin(cell.getHeight(), 10), cell.getWidth(),
                                         juce::jmax(0, juce::jmin(cell.getHeight() - 10, 25)) };
        }
    }
    removeTop(detail, 4);
    auto buttons = detail.removeFromBottom(juce::jmin(detail.getHeight(), 38));
    a.arm = removeLeft(buttons, juce::jmin(innerWidth / 3, 82));
    removeLeft(buttons, 7);
    a.save = buttons;

    const int headerInner = juce::jmax(0, a.header.getHeight() - 20);
    const int toastTop = juce::jmin(headerInner, 52);
    a.toast = { a.header.getX() + 30, a.header.getY() + 10 + toastTop,
                juce::jmin(juce::jmax(0, a.header.getWidth() - 60), juce::jlimit(280, 470, a.header.getWidth() / 2)),
                juce::jmin(headerInner - toastTop, 19) };
    return a;
}

// A 402 px list with 30 rows gives 402 / 12 = 33; with 5 rows 80 is capped to 38.
int rowHeight(int listHeight, int visibleRows)
{
    const int n = juce::jmin(visibleRows, 12);
    const int per = listHeight / juce::jmax(n, 1);
    return per < 29 ? 29 : juce::jmin(per, 38);
}

int capacity(int listHeight, int visibleRows)
{
    return juce::jmax(1, listHeight / rowHeight(listHeight, visibleRows));
}

juce::Rectangle<int> rowBounds(juce::Rectangle<int> list, int visibleRows, int slot)
{
    const int h = rowHeight(list.getHeight(), visibleRows);
    return { list.getX(), list.getY() + slot * h, list.getWidth(), h };
}

std::array<juce::Rectangle<int>, 7> columns(juce::Rectangle<int> area)
{
    static constexpr double shares[6] = { 0.285, 0.085, 0.08, 0.115, 0.17, 0.155 };
    std::array<juce::Rectangle<int>, 7> cells;
    const int w = area.getWidth();
    int x = area.getX() + 5;
    int used = 5;
    for (int i = 0; i < 6; ++i)
    {
        const int cw = juce::roundToInt(w * shares[i]);
        cells[(size_t) i] = { x, area.getY(), juce::jmax(0, cw - 10), area.getHeight() };
        x += cw;
        used += cw;
    }
    // The last column takes what rounding leaves: at width 676 the six others use 607 with the
    // margin, so it gets 69 - 10 = 59.
    const int rest = w - used;
    cells[6] = { x, area.getY(), rest < 10 ? 0 : rest - 10, area.getHeight() };
    return cells;
}
} // namespace mappinglayout
