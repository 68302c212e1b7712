#include "nord/ui/canvas/ReadableLegends.h"

#include "nord/panel/PanelControlTable.h"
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

// Two printed things collide when they share more than a hairline.
bool covers(juce::Rectangle<float> a, juce::Rectangle<float> b) noexcept
{
    const auto i = a.getIntersection(b);
    return i.getWidth() > 0.15f && i.getHeight() > 0.15f;
}

// The controls a legend must leave free: all but the LED choices, whose rows
// are their printed captions.
const std::vector<juce::Rectangle<float>>& controlBoxes()
{
    static const std::vector<juce::Rectangle<float>> boxes = [] {
        std::vector<juce::Rectangle<float>> out;
        for (const auto& c : faithful::controlTable())
            if (c.id != 0 && c.kind != faithful::Kind::Led)
            {
                const auto b = faithful::boundsOf(c);
                out.emplace_back(b.x, b.y, b.w, b.h);
            }
        return out;
    }();
    return boxes;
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

struct Candidate
{
    std::size_t index;
    float k;
    juce::Rectangle<float> bounds;
};

Choice choose(float pxPerUnit, int region)
{
    Choice choice;
    const auto& table = panelart::legendTable();
    const auto& printed = printedTable();
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const auto& legend = table[i];
        if (region == 1 && legend.y < panelart::controlBandLegendTop)
            continue;
        const float printedPx = printed[i].textHeight * pxPerUnit;
        if (!(printedPx > 0.0f))
        {
            ++choice.left;
            continue;
        }
        // A hair's difference from the minimum is not worth moving a legend for.
        const float k = minimumTextPx / printedPx > 1.001f ? minimumTextPx / printedPx : 1.0f;
        const float cx = legend.x, cy = legend.y + 0.5f * legend.size;
        const auto b = printed[i].bounds;
        candidates.push_back({ i, k, { cx + (b.getX() - cx) * k, cy + (b.getY() - cy) * k, b.getWidth() * k,
                                       b.getHeight() * k } });
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        if ((a.k == 1.0f) != (b.k == 1.0f))
            return a.k == 1.0f;
        const int ra = styleRank(table[a.index].style), rb = styleRank(table[b.index].style);
        if (ra != rb)
            return ra < rb;
        return table[a.index].size > table[b.index].size;
    });

    // The enlarged rows start at the control band: a legend grown above it would be cut.
    auto room = topPanel;
    if (region == 1)
        room.setTop(panelart::controlBandLegendTop);
    std::vector<const Candidate*> kept;
    for (const auto& c : candidates)
    {
        bool free = c.k == 1.0f || room.contains(c.bounds);
        for (std::size_t j = 0; free && c.k != 1.0f && j < controlBoxes().size(); ++j)
            free = !covers(c.bounds, controlBoxes()[j]);
        for (std::size_t j = 0; free && j < kept.size(); ++j)
            free = !covers(c.bounds, kept[j]->bounds);
        if (free)
            kept.push_back(&c);
        else
            ++choice.left;
    }
    std::sort(kept.begin(), kept.end(), [](const Candidate* a, const Candidate* b) { return a->index < b->index; });
    choice.smallestTextPx = kept.empty() ? 0.0f : 1.0e9f;
    for (const auto* c : kept)
    {
        choice.shown.push_back(c->k > 1.0f ? enlarged(table[c->index], c->k) : table[c->index]);
        choice.smallestTextPx = std::min(choice.smallestTextPx, printed[c->index].textHeight * pxPerUnit * c->k);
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

Choice chooseLegends(float pxPerUnit, int region)
{
    // The tiles of one strip ask with the same scale, so the last choice is kept.
    static std::mutex lock;
    static float lastScale = -1.0f;
    static int lastRegion = -1;
    static Choice last;
    const std::lock_guard<std::mutex> hold(lock);
    if (pxPerUnit != lastScale || region != lastRegion)
    {
        last = readablelegends_detail::choose(pxPerUnit, region);
        lastScale = pxPerUnit;
        lastRegion = region;
    }
    return last;
}
} // namespace tavreldaw::nord::readablelegends
