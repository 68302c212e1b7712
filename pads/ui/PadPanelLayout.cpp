/*
 * Turns the panel's size into rectangles for its parts, and a banner's size into boxes for its
 * playing line, without touching any component or keeping state. compute cuts slices off a
 * shrinking area: title from the top, control row from the bottom, and the key cells get what
 * remains. Slices are limited to the space left, so a tiny panel yields empty areas rather than
 * negative ones.
 */
#include "pads/ui/PadPanelLayout.h"

namespace padpanellayout
{
namespace
{
using R = juce::Rectangle<int>;

// One knob column of the control row: the label along its bottom, the knob
// centred above it.
void knobColumn(const R& column, const R& row, int knob, R& knobOut, R& labelOut)
{
    const int lh = juce::jmin(row.getHeight(), 12);
    labelOut = column.withTop(column.getBottom() - lh);
    // A knob taller than the space over the label rises above the row: 54 - 12 - 44 = -2 puts it 1
    // px higher, in the gap below the cells.
    knobOut =
        R(column.getX() + (column.getWidth() - knob) / 2, row.getY() + (row.getHeight() - lh - knob) / 2, knob, knob);
}
} // namespace

Result compute(int width, int height, bool desktopShell)
{
    Result r;
    const bool c = r.compact = width < compactWidth || height < compactHeight;
    r.outer = R(0, 0, juce::jmax(0, width), juce::jmax(0, height)).reduced(c ? 8 : 12);
    r.closeHitArea = R(r.outer.getRight() - 44, r.outer.getY(), 44, 44);
    r.closeButton = R(r.closeHitArea.getX() + 9, r.outer.getY() + 11, 26, 22);

    auto area = r.inner = r.outer.reduced(c ? 12 : 18, c ? 10 : 14);
    r.title = area.removeFromTop(juce::jmin(area.getHeight(), c ? 18 : 22));
    area.removeFromTop(juce::jmin(area.getHeight(), c ? 4 : 8));
    r.controlRow = area.removeFromBottom(juce::jmin(area.getHeight(), c ? 48 : 54));
    area.removeFromBottom(juce::jmin(area.getHeight(), c ? 8 : 12));
    r.keyArea = area;

    // Control row: two knob columns from the left, "Parar" then "Editar" from the right.
    const int knob = desktopShell || !c ? 44 : 38;
    // row is a copy that shrinks as columns are taken; r.controlRow stays whole for vertical
    // placement.
    auto row = r.controlRow;
    knobColumn(row.removeFromLeft(juce::jmin(row.getWidth(), c ? 68 : 82)), r.controlRow, knob, r.volumeKnob,
               r.volumeLabel);
    knobColumn(row.removeFromLeft(juce::jmin(row.getWidth(), c ? 78 : 92)), r.controlRow, knob, r.cutoffKnob,
               r.cutoffLabel);
    const int buttonTop = r.controlRow.getY() + (r.controlRow.getHeight() - 44) / 2;
    // The 50 px held back are the 6 px gap plus 44 px for the edit button. With 180 px left at
    // full size, stop gets 130 and edit 44.
    const int stopWidth = juce::jmax(1, juce::jmin(juce::jmax(row.getWidth() - 50, 0), c ? 146 : 168));
    r.stopButton = R(row.getRight() - stopWidth, buttonTop, stopWidth, 44);
    row.removeFromRight(stopWidth);
    row.removeFromRight(juce::jmin(row.getWidth(), 6));
    const int editWidth = juce::jmax(1, juce::jmin(row.getWidth(), c ? 72 : 84));
    r.editButton = R(row.getRight() - editWidth, buttonTop, editWidth, 44);

    // Key area: the banner on top when the cells keep at least 200 px of height.
    const int g = r.cellGap = c ? 5 : 7;
    const int b = c ? 8 : 12;
    auto keys = r.keyArea;
    // 176 is four rows of 44 px, the height from which paintKeyCell uses its roomier layout. At
    // full size 300 px leave 91 spare, so the banner gets 52; below 24 spare it is dropped and the
    // cells take the space.
    const int spare = keys.getHeight() - 3 * g - b - 176;
    const int bannerHeight = juce::jmin(spare, c ? 40 : 52);
    if (spare >= 0 && bannerHeight >= 24)
    {
        r.banner = keys.removeFromTop(bannerHeight).toFloat();
        keys.removeFromTop(juce::jmin(keys.getHeight(), b));
    }
    const float cellW = juce::jmax(0.0f, (float) (keys.getWidth() - 2 * g) / 3.0f);
    const float cellH = juce::jmax(0.0f, (float) (keys.getHeight() - 3 * g) / 4.0f);
    // Tones run left to right, then down: tone 7 is column 1, row 2.
    for (int i = 0; i < 12; ++i)
        r.keyCells[(size_t) i] = { (float) keys.getX() + (float) (i % 3) * (cellW + (float) g),
                                   (float) keys.getY() + (float) (i / 3) * (cellH + (float) g), cellW, cellH };
    return r;
}

PlayingCaption playingCaption(juce::Rectangle<float> banner, int stateTextWidth)
{
    PlayingCaption c;
    const int x = juce::roundToInt(banner.getX()), y = juce::roundToInt(banner.getY());
    const int w = juce::roundToInt(banner.getWidth()), h = juce::roundToInt(banner.getHeight());
    const int line = juce::jmax(w - 28, 0);
    const int height = juce::jmin(juce::jmax(h - 16, 0), 11);
    const juce::Rectangle<int> caption(x + 14, y + 8, line, height);
    c.tom = caption.withWidth(juce::jmin(line, 40));
    const int stateWidth = juce::jmin(line, juce::jmax(stateTextWidth, 0) + 2);
    c.state = caption.withLeft(caption.getRight() - stateWidth);
    // The name starts past "TOM" and stops a gap short of the state.
    constexpr int nameLeft = 66, gap = 10;
    // For a banner at x 0, 300 wide, with a 60 px state text, the state starts at 224 and the name
    // spans 66 to 214. With under 24 px, or a banner lower than 36, the name stays empty and
    // paintBanner skips it.
    const int nameRight = c.state.getX() - gap;
    if (h >= 36 && nameRight - (x + nameLeft) >= 24)
        c.name = { x + nameLeft, y + 8, nameRight - (x + nameLeft), juce::jmin(juce::jmax(h - 16, 0), 12) };
    return c;
}
} // namespace padpanellayout
