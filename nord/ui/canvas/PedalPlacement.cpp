/*
 * Turns canvas bounds and a panel layout into whole-pixel boxes for the two pedals. One inner size
 * d describes a box, and its width and height follow from d and the shape, so fitting means
 * finding the largest d that the width, the height and a cap permit. There are two routes:
 * defaultArea feeds defaultBoxes with one preferred place, while candidateRegions feeds
 * searchPlacement, which scores arrangements and keeps the best. The free functions keep no state
 * between calls; the two canvas methods at the end supply the layout and shift the results by the
 * canvas position.
 */
#include "nord/ui/canvas/PedalPlacement.h"

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include <cmath>

namespace tavreldaw::nord
{
namespace pedalplacement
{
namespace
{
// Caps the inner size d, not the finished box: 260 gives an upright box 274 wide, because the box
// adds 14 to d.
constexpr int defaultMaxWidth = 260;
// The band scales with the panel's width, not its height: a panel 1065 pixels wide gives 29 * 1065
// / 2130 = 14.5 pixels below its top edge.
constexpr float panelUnits = 2130.0f, panelTopBand = 29.0f;

// A rectangle from float edges, each value rounded to a whole pixel; negative sizes become 0.
juce::Rectangle<int> rounded(float x, float y, float w, float h)
{
    // Position and size round separately, so the right edge can differ from the rounded float
    // edge: x 10.4 with w 20.4 ends at 30, although the sum is 30.8.
    return { (int) std::lround(x), (int) std::lround(y), juce::jmax(0, (int) std::lround(w)),
             juce::jmax(0, (int) std::lround(h)) };
}

bool isFlat(juce::Rectangle<int> box)
{
    return box.getWidth() > box.getHeight();
}

// num / den rounded to the nearest integer, halves away from zero (den > 0).
// The shape factors are exact fractions (1.45 = 29/20, 0.4 = 2/5), so the
// boxes come out the same on every machine, with no float halves lost.
int roundDiv(int num, int den)
{
    // Integer division truncates towards zero, so negatives are mirrored to round alike: 3/2 gives
    // 2 and -3/2 gives -2.
    return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// The inner size d a height allows for a shape: round((h - 18) / factor).
int sizeForHeight(int h, bool flat)
{
    // Heights below 18 give a negative size, which callers must clamp or treat as empty. Height
    // 163 upright gives 145 * 20 / 29 = 100, and heightForSize(100, false) leads back to 163.
    return flat ? roundDiv((h - 18) * 5, 2) : roundDiv((h - 18) * 20, 29);
}

// A shape's box height for the inner size d: round(d * factor) + 18.
int heightForSize(int d, bool flat)
{
    return (flat ? roundDiv(d * 2, 5) : roundDiv(d * 29, 20)) + 18;
}

// The visible edges of the two panel rows (their clips) and the keyboard top.
struct RowEdges
{
    float left, right, upperTop, lowerBottom, keyboardTop;
};

RowEdges rowEdges(const PanelLayout& layout)
{
    return { juce::jmin(layout.upperClip.getX(), layout.lowerClip.getX()),
             juce::jmax(layout.upperClip.getRight(), layout.lowerClip.getRight()), layout.upperClip.getY(),
             layout.lowerClip.getBottom(), layout.keyboardTop };
}

// A box of the given inner size d for the shape (empty for d <= 0).
juce::Rectangle<int> shapeBox(int d, bool flat)
{
    if (d <= 0)
        return {};
    return { 0, 0, d + 14, heightForSize(d, flat) };
}

// Width relative to the strict minimum for the shape, so upright and flat boxes compare on one
// scale and 1.0 means just large enough. A flat box 344 wide scores 1.72, an upright one 274 wide
// about 1.83.
float boxScore(juce::Rectangle<int> box)
{
    if (box.isEmpty())
        return 0.0f;
    return (float) box.getWidth() / (isFlat(box) ? 200.0f : 150.0f);
}

// The better of the upright and the flat shape for a part of a region (size only).
juce::Rectangle<int> bestShape(int w, int h)
{
    const int upright = juce::jmin(sizeForHeight(h, false), w >= 274 ? defaultMaxWidth : w - 14);
    // Flat boxes have their own cap of 416 here, wider than fitPedalBox allows. For a part 500 by
    // 150, upright gives d = 91 (score 0.7) and flat gives d = 330 (score 1.72), so flat wins; an
    // equal score keeps the upright box.
    const int flat = juce::jmin(sizeForHeight(h, true), w - 14, 416);
    const auto a = shapeBox(upright, false), b = shapeBox(flat, true);
    return boxScore(b) > boxScore(a) ? b : a;
}

bool tooSmall(juce::Rectangle<int> box, bool relaxed)
{
    if (box.isEmpty())
        return true;
    // The strict minimums match the divisors in boxScore and the limits in tooSmallForDefault;
    // changing one alone would make the default place and the search disagree.
    const int minimum = isFlat(box) ? (relaxed ? 150 : 200) : (relaxed ? 120 : 150);
    return box.getWidth() < minimum;
}

// The box placed in a region: centred horizontally, on its bottom edge (or
// hanging from its top edge below the panel).
juce::Rectangle<int> standIn(juce::Rectangle<int> box, juce::Rectangle<int> region, bool hang)
{
    if (box.isEmpty())
        return {};
    box.setPosition(region.getX() + (region.getWidth() - box.getWidth()) / 2,
                    hang ? region.getY() : region.getBottom() - box.getHeight());
    return box;
}

struct Search
{
    bool reverbShown, padShown, relaxed;
    float best = 0.0f;
    PedalBoxes result;

    // The arrangement's score, or a negative one when a shown pedal's box is too small.
    float score(const PedalBoxes& b) const
    {
        if ((reverbShown && tooSmall(b.reverb, relaxed)) || (padShown && tooSmall(b.pad, relaxed)))
            return -1.0f;
        // The weaker pedal decides the score, so one large box cannot make up for a small partner.
        // A hidden pedal contributes a huge value that never wins the minimum against a real box.
        return juce::jmin(reverbShown ? boxScore(b.reverb) : 1.0e9f, padShown ? boxScore(b.pad) : 1.0e9f);
    }

    void offer(const PedalBoxes& b, float factor)
    {
        // With a factor above 1, a later arrangement must win by a margin, so near ties keep the
        // earlier one and the order of offers matters. While best is still 0, a positive score is
        // enough.
        const float s = score(b);
        if (s > 0.0f && s > factor * best)
        {
            best = s;
            result = b;
        }
    }
};
} // namespace

juce::Rectangle<int> fitPedalBox(juce::Rectangle<int> region, int maxWidth)
{
    const int w = region.getWidth(), h = region.getHeight();
    if (w <= 0 || h <= 0)
        return {};
    const bool flat = w * 5 > h * 8; // w > 1.6 h
    // Flat boxes get 80 percent of the cap: 260 becomes 208. A region 400 by 120 then gives d =
    // min(386, 208, 255) = 208 and a box 222 by 101.
    if (flat)
        maxWidth = maxWidth * 8 / 10;
    // Clamping to 0 means a tiny but non-empty region still yields a 14 by 18 box, unlike
    // shapeBox, which returns an empty one.
    const int d = juce::jmax(0, juce::jmin(w - 14, maxWidth, sizeForHeight(h, flat)));
    const int bw = d + 14, bh = heightForSize(d, flat);
    return { region.getX() + (w - bw) / 2, region.getY() + (h - bh) / 2, bw, bh };
}

juce::Rectangle<int> defaultArea(juce::Rectangle<int> canvasLocal, const PanelLayout& layout)
{
    const auto b = canvasLocal.toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    if (layout.split)
    {
        const auto e = rowEdges(layout);
        const float L = e.left, K = e.keyboardTop;
        // The strip left of the rows is used only if 150 pixels remain after an 8 pixel margin on
        // both sides, the strict minimum width of an upright box.
        if (L - x - 16.0f >= 150.0f)
            return rounded(juce::jmin(L, x) + 8.0f, juce::jmin(K, y) + 8.0f, L - x - 16.0f,
                           juce::jmax(0.0f, K - y) - 16.0f);
        // Otherwise the area starts below the keyboard's top edge and takes about 60 percent of
        // the canvas width.
        return rounded(x + 8.0f, K + 8.0f, juce::jmax(0.0f, 0.6f * w - 16.0f), juce::jmax(0.0f, y + h - K - 16.0f));
    }
    const auto P = layout.panel;
    // The height is chosen so that the bottom edge lands on the panel's top band, letting the
    // pedals overlap the panel by that much.
    return rounded(P.getX() + 0.03f * P.getWidth(), y + 8.0f, 0.72f * P.getWidth(),
                   P.getY() + panelTopBand * P.getWidth() / panelUnits - y - 8.0f);
}

std::vector<PedalRegion> candidateRegions(juce::Rectangle<int> canvasLocal, const PanelLayout& layout)
{
    const auto b = canvasLocal.toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    struct Raw
    {
        juce::Rectangle<float> r;
        bool below;
    };
    std::vector<Raw> raw;
    if (layout.split)
    {
        const auto e = rowEdges(layout);
        const float L = e.left, K = e.keyboardTop, R = e.right;
        // Strips without room collapse to zero size here and drop out at the size filter below.
        // The order of these entries settles near ties in the search.
        raw.push_back(
            { { juce::jmin(L, x), juce::jmin(K, y), juce::jmax(0.0f, L - x), juce::jmax(0.0f, K - y) }, false });
        raw.push_back({ { R, juce::jmin(K, y), juce::jmax(0.0f, x + w - R), juce::jmax(0.0f, K - y) }, false });
        raw.push_back({ { x, juce::jmin(e.upperTop, y), w, juce::jmax(0.0f, e.upperTop - y) }, false });
        raw.push_back({ { x, juce::jmin(K, e.lowerBottom), w, juce::jmax(0.0f, K - e.lowerBottom) }, false });
    }
    else
    {
        const auto P = layout.panel;
        const float T = P.getY() + panelTopBand * P.getWidth() / panelUnits;
        raw.push_back({ { x, juce::jmin(T, y), w, juce::jmax(0.0f, T - y) }, false });
        raw.push_back({ { x, P.getBottom(), w, juce::jmax(0.0f, y + h - P.getBottom()) }, true });
    }
    std::vector<PedalRegion> out;
    for (const auto& r : raw)
    {
        const auto inset =
            rounded(r.r.getX() + 8.0f, r.r.getY() + 8.0f, r.r.getWidth() - 16.0f, r.r.getHeight() - 16.0f);
        // The limits apply after the inset, so a strip must be about 76 by 56 pixels to stay a
        // candidate.
        if (inset.getWidth() >= 60 && inset.getHeight() >= 40)
            out.push_back({ inset, r.below });
    }
    return out;
}

PedalBoxes defaultBoxes(juce::Rectangle<int> area, bool reverbShown, bool padShown)
{
    // The box fitted into a region, standing on its bottom edge; a flat one at its left edge.
    auto inRegion = [](juce::Rectangle<int> region) {
        auto box = fitPedalBox(region, defaultMaxWidth);
        if (box.isEmpty())
            return box;
        box.setY(region.getBottom() - box.getHeight());
        // The fit centres the box; an upright one keeps that horizontal position.
        if (isFlat(box))
            box.setX(region.getX());
        return box;
    };
    PedalBoxes out;
    if (!reverbShown && !padShown)
        return out;
    if (reverbShown != padShown)
    {
        (reverbShown ? out.reverb : out.pad) = inRegion(area);
        return out;
    }
    const int ax = area.getX(), aw = area.getWidth(), ah = area.getHeight(), bottom = area.getBottom();
    if (ah > aw)
    {
        // Half the height sets the size for both pedals, and the pad's region then ends where the
        // reverb's begins. An area 300 by 900 gives boxes 395 high, leaving 110 pixels free at the
        // top rather than between them.
        const auto first = fitPedalBox(area.withHeight(ah / 2), defaultMaxWidth);
        const int s1 = juce::jmin(ah, first.getHeight());
        const int s2 = juce::jmin(ah - s1, first.getHeight());
        out.reverb = inRegion({ ax, bottom - s1, aw, s1 });
        out.pad = inRegion({ ax, bottom - s1 - s2, aw, s2 });
    }
    else
    {
        const auto first = fitPedalBox(area.withWidth(aw / 2), defaultMaxWidth);
        const int s1 = juce::jmin(ah, first.getHeight());
        // Narrowing the reverb's region to the fitted width puts the pad directly beside it
        // instead of at the middle of the area.
        const int c1 = juce::jmin(aw, first.getWidth());
        out.reverb = inRegion({ ax, bottom - s1, c1, s1 });
        out.pad = inRegion({ ax + c1, bottom - s1, juce::jmin(aw - c1, first.getWidth()), s1 });
    }
    return out;
}

bool tooSmallForDefault(juce::Rectangle<int> box)
{
    return box.getWidth() < (isFlat(box) ? 200 : 150);
}

PedalBoxes searchPlacement(const std::vector<PedalRegion>& regions, juce::Rectangle<int> canvasBounds, int panelTop,
                           bool reverbShown, bool padShown, bool* fellBack)
{
    if (fellBack != nullptr)
        *fellBack = false;
    // The strict minimums are tried over all arrangements first; the relaxed pass runs only when
    // none qualified, with a fresh Search so that no score carries over.
    for (const bool relaxed : { false, true })
    {
        Search s { reverbShown, padShown, relaxed, 0.0f, {} };
        if (reverbShown != padShown)
        {
            for (const auto& region : regions)
            {
                const auto& r = region.area;
                PedalBoxes b;
                (reverbShown ? b.reverb : b.pad) =
                    standIn(bestShape(r.getWidth(), r.getHeight()), r, region.belowPanel);
                s.offer(b, 1.03f);
            }
        }
        else if (reverbShown && padShown)
        {
            for (const auto& region : regions)
            {
                const auto& r = region.area;
                // Stacked: the reverb pedal below, the pad pedal on top of it.
                {
                    // The lower half receives the odd pixel. The pad is positioned from the reverb
                    // box's real top edge, not from the half line, so the two touch even when the
                    // reverb box is shorter than its half.
                    const int upper = r.getHeight() / 2, lower = r.getHeight() - upper;
                    PedalBoxes b;
                    b.reverb = standIn(bestShape(r.getWidth(), lower), r, false);
                    b.pad = bestShape(r.getWidth(), upper);
                    if (!b.pad.isEmpty())
                        b.pad.setPosition(r.getX() + (r.getWidth() - b.pad.getWidth()) / 2,
                                          (b.reverb.isEmpty() ? r.getBottom() : b.reverb.getY()) - b.pad.getHeight());
                    s.offer(b, 1.03f);
                }
                // Side by side about the middle line.
                {
                    const int left = r.getWidth() / 2, right = r.getWidth() - left, middle = r.getX() + left;
                    PedalBoxes b;
                    b.reverb = standIn(bestShape(left, r.getHeight()), r, region.belowPanel);
                    // standIn centred the box over the whole region; only its vertical position is
                    // kept, and the boxes meet at the middle line.
                    if (!b.reverb.isEmpty())
                        b.reverb.setX(middle - b.reverb.getWidth());
                    b.pad = standIn(bestShape(right, r.getHeight()), r, region.belowPanel);
                    if (!b.pad.isEmpty())
                        b.pad.setX(middle);
                    s.offer(b, 1.03f);
                }
            }
            // A pair of regions must do clearly better than the best single region.
            const float singleBest = s.best;
            for (std::size_t i = 0; i < regions.size(); ++i)
                for (std::size_t j = 0; j < regions.size(); ++j)
                {
                    // Keeps the reverb pedal in the region whose left edge is not further right.
                    // Regions with equal left edges are tried both ways round.
                    if (i == j || regions[j].area.getX() < regions[i].area.getX())
                        continue;
                    const auto& ri = regions[i];
                    const auto& rj = regions[j];
                    PedalBoxes b;
                    b.reverb = standIn(bestShape(ri.area.getWidth(), ri.area.getHeight()), ri.area, ri.belowPanel);
                    b.pad = standIn(bestShape(rj.area.getWidth(), rj.area.getHeight()), rj.area, rj.belowPanel);
                    const float sc = s.score(b);
                    // Two hurdles apply: about 1.18 times the best single region, which stays
                    // fixed during the loop, and 1.03 times the best so far. If no single region
                    // qualified, singleBest is 0 and a valid pair can win at once.
                    if (sc > 0.0f && sc > 1.15f * 1.03f * singleBest && sc > 1.03f * s.best)
                    {
                        s.best = sc;
                        s.result = b;
                    }
                }
        }
        if (s.best > 0.0f)
            return s.result;
    }

    // Nothing fits: two flat boxes in the canvas's top-left corner, above the panel.
    if (fellBack != nullptr)
        *fellBack = true;
    // The 24 pixels cover the margins and the gap. A canvas 400 wide gives n = 188, o = 174 and
    // boxes 188 by 88 at offsets 8 and 200, the second ending at 388. The size stops shrinking at
    // o = 120 and growing at o = 230.
    const int n = (canvasBounds.getWidth() - 24) / 2;
    const int o = n < 134 ? 120 : (n < 245 ? n - 14 : 230);
    const juce::Rectangle<int> box { 0, 0, o + 14, heightForSize(o, true) };
    auto corner = [&](int left) {
        auto r = box.withPosition(canvasBounds.getX() + left, canvasBounds.getY() + 8);
        if (r.getBottom() > panelTop)
            r.setY(panelTop - r.getHeight());
        return r;
    };
    PedalBoxes out;
    if (reverbShown)
        out.reverb = corner(8);
    // The second offset is the first box's 8 plus its width o + 14 plus a gap of 4; a pad shown
    // alone takes the first place.
    if (padShown)
        out.pad = corner(reverbShown ? o + 26 : 8);
    return out;
}
} // namespace pedalplacement

juce::Rectangle<int> NordStage4FaithfulCanvas<TimbresProcessor>::pedalArea() const
{
    // The area is computed from local bounds, then moved into the parent component's coordinates.
    return pedalplacement::defaultArea(getLocalBounds(), computeLayout()) + getPosition();
}

std::vector<PedalRegion> NordStage4FaithfulCanvas<TimbresProcessor>::pedalRegions() const
{
    auto regions = pedalplacement::candidateRegions(getLocalBounds(), computeLayout());
    // Same shift as in pedalArea, so the regions and the default area can be compared directly.
    for (auto& r : regions)
        r.area += getPosition();
    return regions;
}
} // namespace tavreldaw::nord
