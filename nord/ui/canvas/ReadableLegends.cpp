#include "nord/ui/canvas/ReadableLegends.h"

#include "nord/panel/PanelControlTable.h"
#include "nord/ui/canvas/PanelGeometry.h"
#include "nord/ui/canvas/StaticPanelArt.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavreldaw::nord::readablelegends
{
namespace readablelegends_detail
{
// The printed top panel between the body's slanted ends, above the keybed.
const juce::Rectangle<float> topPanel(112.0f, 98.0f, 2060.0f - 112.0f, 372.0f - 98.0f);

// Each try shrinks the growth by this much until the legend fits or is back
// at its printed size.
constexpr float growthStep = 0.92f;

// Two printed things collide when they share more than a hairline.
bool covers(juce::Rectangle<float> a, juce::Rectangle<float> b) noexcept
{
    const auto i = a.getIntersection(b);
    return i.getWidth() > 0.15f && i.getHeight() > 0.15f;
}

juce::Rectangle<float> ledBox(const panelart::PanelLed& led) noexcept
{
    float hw = panelart::roundLedRadius, hh = panelart::roundLedRadius;
    if (led.shape == panelart::LedShape::Left || led.shape == panelart::LedShape::Right)
        hw = panelart::triangleHalfLength, hh = panelart::triangleHalfWidth;
    else if (led.shape == panelart::LedShape::Up || led.shape == panelart::LedShape::Down)
        hw = panelart::triangleHalfWidth, hh = panelart::triangleHalfLength;
    return { led.x - hw, led.y - hh, 2.0f * hw, 2.0f * hh };
}

// Section titles, block headings, group headings and layer letters before captions.
int styleRank(std::uint8_t style) noexcept
{
    switch (style)
    {
        case 6: return 0;
        case 5: return 1;
        case 4: return 2;
        case 7: return 3;
        default: return 4;
    }
}

// The legend drawn k times its printed size about its anchor and middle line.
panelart::PanelLegend enlarged(const panelart::PanelLegend& legend, float k)
{
    auto out = legend;
    out.size = legend.size * k;
    out.boxWidth = legend.boxWidth * k;
    out.y = legend.y + 0.5f * legend.size - 0.5f * out.size;
    return out;
}

// What each legend prints at its printed size: its bounds and its text height.
// A legend's outline scales linearly with its size about its anchor (x, by its
// alignment) and its middle line, so these give every scale's bounds.
struct Printed
{
    juce::Rectangle<float> bounds;
    float textHeight = 0.0f;
};

const std::vector<Printed>& printedTable()
{
    static const std::vector<Printed> table = [] {
        std::vector<Printed> out;
        for (const auto& legend : panelart::legendTable())
            out.push_back({ printedBounds(legend), textHeight(legend) });
        return out;
    }();
    return table;
}

juce::Rectangle<float> grown(const panelart::PanelLegend& legend, juce::Rectangle<float> b, float k) noexcept
{
    const float cx = legend.x, cy = legend.y + 0.5f * legend.size;
    return { cx + (b.getX() - cx) * k, cy + (b.getY() - cy) * k, b.getWidth() * k, b.getHeight() * k };
}

// Where a legend may grow: the top panel, or in the enlarged rows the part of
// the control band that the row showing its printed place shows (none when it
// straddles the rows).
juce::Rectangle<float> roomFor(juce::Rectangle<float> printedBox, int region) noexcept
{
    if (region != 1)
        return topPanel;
    const float top = panelart::controlBandLegendTop, bottom = panelgeometry::keyboardBandTop;
    for (int row = 0; row < 2; ++row)
    {
        const auto column = panelgeometry::rowDesignColumn(row);
        if (column.getStart() <= printedBox.getX() && printedBox.getRight() <= column.getEnd())
            return { column.getStart(), top, column.getLength(), bottom - top };
    }
    return {};
}

Choice choose(float pxPerUnit, int region)
{
    Choice choice;
    const auto& table = panelart::legendTable();
    const auto& printed = printedTable();
    std::vector<std::size_t> inRegion;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (region != 1 || table[i].y >= panelart::controlBandLegendTop)
            inRegion.push_back(i);
        else
            ++choice.left;

    // Every legend starts at its printed place; those that read too small try to grow.
    std::vector<juce::Rectangle<float>> boxes(table.size());
    std::vector<float> growth(table.size(), 1.0f);
    std::vector<std::size_t> small;
    for (auto i : inRegion)
    {
        boxes[i] = printed[i].bounds;
        const float px = printed[i].textHeight * pxPerUnit;
        // A hair's difference from the minimum is not worth moving a legend for.
        if (px > 0.0f && minimumTextPx / px > 1.001f)
            small.push_back(i);
    }
    std::stable_sort(small.begin(), small.end(), [&](std::size_t a, std::size_t b) {
        const int ra = styleRank(table[a].style), rb = styleRank(table[b].style);
        if (ra != rb)
            return ra < rb;
        return table[a].size > table[b].size;
    });

    const auto& obstacles = controlAndLedBoxes();
    for (auto i : small)
    {
        const auto room = roomFor(printed[i].bounds, region);
        if (room.isEmpty())
            continue;
        const float target = minimumTextPx / (printed[i].textHeight * pxPerUnit);
        for (float k = target; k > 1.001f; k *= growthStep)
        {
            const auto b = grown(table[i], printed[i].bounds, k);
            bool free = room.contains(b);
            for (std::size_t j = 0; free && j < obstacles.size(); ++j)
                free = !covers(b, obstacles[j]);
            for (std::size_t n = 0; free && n < inRegion.size(); ++n)
                free = inRegion[n] == i || !covers(b, boxes[inRegion[n]]);
            if (free)
            {
                boxes[i] = b;
                growth[i] = k;
                break;
            }
        }
    }

    choice.smallestTextPx = inRegion.empty() ? 0.0f : 1.0e9f;
    for (auto i : inRegion)
    {
        const float k = growth[i];
        choice.shown.push_back(k > 1.0f ? enlarged(table[i], k) : table[i]);
        choice.bounds.push_back(boxes[i]);
        if (k > 1.0f)
            ++choice.enlarged;
        choice.smallestTextPx = std::min(choice.smallestTextPx, printed[i].textHeight * pxPerUnit * k);
    }
    return choice;
}
} // namespace readablelegends_detail

float textHeight(const panelart::PanelLegend& legend)
{
    juce::Path marks;
    const auto text = staticart::legendPath(legend, marks);
    return (text.isEmpty() ? marks.getBounds() : text.getBounds()).getHeight();
}

juce::Rectangle<float> printedBounds(const panelart::PanelLegend& legend)
{
    juce::Path marks;
    auto bounds = staticart::legendPath(legend, marks).getBounds();
    if (!marks.isEmpty())
        bounds = bounds.isEmpty() ? marks.getBounds() : bounds.getUnion(marks.getBounds());
    const auto plate = staticart::headingPlate(legend, bounds);
    return plate.isEmpty() ? bounds : bounds.getUnion(plate);
}

const std::vector<juce::Rectangle<float>>& controlAndLedBoxes()
{
    static const std::vector<juce::Rectangle<float>> boxes = [] {
        std::vector<juce::Rectangle<float>> out;
        for (const auto& c : faithful::controlTable())
            if (c.id != 0 && c.kind != faithful::Kind::Led)
            {
                const auto b = faithful::boundsOf(c);
                out.emplace_back(b.x, b.y, b.w, b.h);
            }
        for (const auto& led : panelart::ledTable())
            out.push_back(readablelegends_detail::ledBox(led));
        return out;
    }();
    return boxes;
}

Choice chooseLegends(float pxPerUnit, int region)
{
    // The tiles of one strip ask with the same scale; the two rows of the
    // enlarged layout ask with two scales in turn, so a few answers are kept.
    struct Kept
    {
        float scale;
        int region;
        Choice choice;
    };
    // The tiles, the log and the dock's probe reach the same scale by different
    // sums; rounded, they share one answer.
    const float scale = std::round(pxPerUnit * 10000.0f) / 10000.0f;
    static std::mutex lock;
    static std::vector<Kept> kept;
    const std::lock_guard<std::mutex> hold(lock);
    for (const auto& k : kept)
        if (k.scale == scale && k.region == region)
            return k.choice;
    if (kept.size() >= 4)
        kept.erase(kept.begin());
    kept.push_back({ scale, region, readablelegends_detail::choose(scale, region) });
    return kept.back().choice;
}
} // namespace tavreldaw::nord::readablelegends
