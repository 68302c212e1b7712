/*
 * Turns the component's size into the rectangles the panel picture is drawn through, and maps
 * points between component pixels and design units. computeLayout chooses between one centred
 * picture and two enlarged control rows over a keyboard strip; the mapping functions then only
 * scale and shift by one of its rectangles. A row is stored as the rectangle the whole picture
 * would fill at that row's zoom, plus a clip that shows just its columns, so the same mapping
 * serves the rows and the single picture. Nothing is kept between calls.
 */
#include "nord/ui/canvas/PanelGeometry.h"

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include <cmath>

namespace tavreldaw::nord::panelgeometry
{
namespace panelgeometry_detail
{
// Both rows' heights per unit of row width: 224 / 707.4 + 224 / 722.5.
constexpr float rowsHeightPerWidth = 0.6266871f;
constexpr float row1Start = 405.0f, row1Width = 707.4f;
constexpr float row2Start = 1117.8f, row2Width = 722.5f;

// Half away from zero, as the pixel snapping of the layout wants it.
float roundAway(float v) noexcept
{
    return std::round(v);
}

juce::Rectangle<float> intersectOrEmpty(juce::Rectangle<float> a, juce::Rectangle<float> b) noexcept
{
    const auto x0 = juce::jmax(a.getX(), b.getX()), x1 = juce::jmin(a.getRight(), b.getRight());
    const auto y0 = juce::jmax(a.getY(), b.getY()), y1 = juce::jmin(a.getBottom(), b.getBottom());
    // Rectangles that merely touch count as empty and give the zero rectangle, not a sliver with a
    // position.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

// Places one row: design column a (b wide) starts at xpos, design y 126 at the
// row's top y; the clip is the column range widened by 3 units each side.
void placeRow(const LayoutInputs& in, float a, float b, float y, float d, float t, float xpos,
              juce::Rectangle<float>& rowPanel, juce::Rectangle<float>& rowClip)
{
    const float s = in.deviceScale;
    // The picture width at which b design units span t pixels, rounded down to a device pixel so
    // that rounding cannot make the column wider than t.
    const float f = std::floor(t * designWidth / b * s) / s;
    const float g = f / designWidth;
    const float h = roundAway((xpos - (a - designLeft) * g) * s) / s;
    const float l = roundAway(s * y) / s;
    rowPanel = { h, l - (controlBandTop - designTop) * g, f, f / aspect };
    const float cw = (b + 6.0f) * g;
    if (cw < 0.0f || d < 0.0f)
    {
        rowClip = {};
        return;
    }
    // Column a lies a - 21 units right of the picture's left edge; the 3 units of margin make that
    // a - 24.
    rowClip = intersectOrEmpty(in.bounds, { (a - 24.0f) * g + h, l, cw, d });
}
} // namespace panelgeometry_detail

using namespace panelgeometry_detail;

juce::Range<float> rowDesignColumn(int row) noexcept
{
    // Row 0 gives 402 to 1115.4 and row 1 gives 1114.8 to 1843.3, so the two ranges overlap by 0.6
    // units.
    const float a = row == 0 ? row1Start : row2Start, b = row == 0 ? row1Width : row2Width;
    return { a - 3.0f, a + b + 3.0f };
}

PanelLayout computeLayout(const LayoutInputs& in)
{
    PanelLayout out;
    const float X = in.bounds.getX(), Y = in.bounds.getY(), W = in.bounds.getWidth(), H = in.bounds.getHeight();
    if (W <= 0.0f || H <= 0.0f)
        return out;
    const float s = juce::jmax(in.deviceScale, 1.0f);
    const float fit = juce::jmin(H * aspect, W);

    if (in.fullPanel)
    {
        // Height of the 267-unit keyboard band at full width. The strip may be squeezed to about
        // 72 % of it, which is o.
        const float m = W / designWidth * 267.0f;
        const float o = roundAway(m * 0.72f * s) / s;
        const float r = juce::jmax(in.leftReserve, 10.0f);
        const float t = juce::jmin((H - o) / rowsHeightPerWidth, W - r - 10.0f);
        // Row 2 is the wider column, so its scale is the smaller one and decides. A 1200 x 600
        // component at scale 1 without a reserve has o = 108 and t = 785: 1.087 against 0.563 *
        // 1.15 = 0.648, so it splits.
        if (t / row2Width >= (fit / designWidth) * 1.15f)
        {
            // The strip gets what the rows leave after 30 pixels for gaps, held between o and m.
            // At 1000 x 900 that is 256, cut to 125; at 1200 x 600 only 78 remain, so o = 108
            // wins.
            const float u =
                juce::jmax(juce::jmin(roundAway((H - t * rowsHeightPerWidth - 30.0f) * s), roundAway(s * m)) / s, o);
            out.keyboardTop = H + Y - u;
            out.keyboardZoom = u / m;
            out.split = true;

            const float B = X + r, C = X + W / 2.0f - t / 2.0f;
            float xpos = juce::jmax(B, C);
            // Pedals that end left of the rows push them right, to the middle of the space up to
            // the right edge, with 10 pixels kept free there. The rows never move left from their
            // first position.
            if (X < in.obstacleRight && in.obstacleRight <= xpos && (B <= C || !in.obstacleActive))
                xpos = juce::jmax(juce::jmin(X + W - 10.0f - t, (X + W + in.obstacleRight - t) / 2.0f), xpos);

            const float d1 = t * 224.0f / row1Width, d2 = t * 224.0f / row2Width;
            const float gap = juce::jmax((out.keyboardTop - Y - d1 - d2) / 3.0f, 0.0f);
            LayoutInputs snapped = in;
            // placeRow divides by deviceScale, so it must get the value already raised to at least
            // 1.
            snapped.deviceScale = s;
            placeRow(snapped, row1Start, row1Width, Y + gap, d1, t, xpos, out.upperRow, out.upperClip);
            placeRow(snapped, row2Start, row2Width, Y + 2.0f * gap + d1, d2, t, xpos, out.lowerRow, out.lowerClip);
            // Shifts the full-width picture up so that design y 350 falls on keyboardTop.
            out.panel = { X, out.keyboardTop - W / designWidth * keyboardOffset, W, W / aspect };
            return out;
        }
    }

    out.panel = { roundAway((X + W / 2.0f - fit / 2.0f) * s) / s,
                  roundAway((Y + H / 2.0f - fit / aspect / 2.0f) * s) / s, roundAway(s * fit) / s,
                  roundAway(s * fit / aspect) / s };
    out.upperRow = out.panel;
    out.keyboardTop = out.panel.getY() + out.panel.getWidth() / designWidth * keyboardOffset;
    out.keyboardZoom = 1.0f;
    return out;
}

juce::Rectangle<int> keyboardRegion(const PanelLayout& layout, juce::Rectangle<float> bounds)
{
    juce::Rectangle<float> area;
    if (layout.split)
        area = { bounds.getX(), layout.keyboardTop, bounds.getWidth(),
                 juce::jmax(bounds.getBottom() - layout.keyboardTop, 0.0f) };
    else
        area = intersectOrEmpty(bounds, { layout.panel.getX(), layout.keyboardTop, layout.panel.getWidth(),
                                          juce::jmax(layout.panel.getBottom() - layout.keyboardTop, 0.0f) });
    if (area.isEmpty())
        return {};
    // Rounds outwards, so partly covered edge pixels belong to the region: 0.4 to 99.2 becomes 0
    // to 100.
    const int x0 = (int) std::floor(area.getX()), y0 = (int) std::floor(area.getY());
    const int x1 = (int) std::ceil(area.getRight()), y1 = (int) std::ceil(area.getBottom());
    return { x0, y0, x1 - x0, y1 - y0 };
}

juce::Point<float> toDesign(juce::Rectangle<float> picture, juce::Point<float> p) noexcept
{
    if (picture.getWidth() <= 0.0f)
        return {};
    const float k = designWidth / picture.getWidth();
    return { (p.x - picture.getX()) * k + designLeft, (p.y - picture.getY()) * k + designTop };
}

juce::Point<float> toComponent(juce::Rectangle<float> picture, juce::Point<float> d) noexcept
{
    const float e = picture.getWidth() / designWidth;
    return { picture.getX() + (d.x - designLeft) * e, picture.getY() + (d.y - designTop) * e };
}

juce::Rectangle<float> toPanelRect(juce::Rectangle<float> picture, juce::Rectangle<float> r) noexcept
{
    if (picture.getWidth() <= 0.0f || picture.getHeight() <= 0.0f)
        return {};
    // Each axis uses its own ratio here, while toDesign scales both by the width.
    const float x = (r.getX() - picture.getX()) / picture.getWidth() * designWidth + designLeft;
    const float y = (r.getY() - picture.getY()) / picture.getHeight() * designHeight + designTop;
    const float w = juce::jmax(r.getWidth() / picture.getWidth() * designWidth, 0.0f);
    const float h = juce::jmax(r.getHeight() / picture.getHeight() * designHeight, 0.0f);
    return { x, y, w, h };
}

juce::AffineTransform designToComponent(juce::Rectangle<float> picture) noexcept
{
    const float e = picture.getWidth() / designWidth;
    // The steps apply in the order written: the design origin must reach zero before scaling, or
    // the offset would be scaled wrongly. The result matches toComponent.
    return juce::AffineTransform::translation(-designLeft, -designTop)
        .scaled(e)
        .translated(picture.getX(), picture.getY());
}

juce::Rectangle<float> panelRectFor(const PanelLayout& layout, juce::Point<float> p)
{
    if (!layout.split)
        return layout.panel;
    if (layout.upperClip.contains(p))
        return layout.upperRow;
    if (layout.lowerClip.contains(p))
        return layout.lowerRow;
    // The keyboard strip and the margins around the rows use the full-width picture.
    return layout.panel;
}
} // namespace tavreldaw::nord::panelgeometry
