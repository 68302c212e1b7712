/*
 * Computes the strip's layout as plain rectangles and flags, and finds buttons by id in a
 * component tree. The plan is greedy: each item takes its width from what earlier ones left, so
 * the order of placement is the order of priority and every threshold depends on the steps before
 * it.
 */
#include "nord/ui/overlay/FullNordStrip.h"

namespace tavreldaw::nord::fullnordstrip
{
int stripHeight(float uiScale, int boundsHeight)
{
    // Below scale 1 the height grows to offset the scaling: 0.5 gives 72, which is 36 once scaled.
    // Zero or negative scales get 30, which also avoids the division.
    const int height = uiScale < 1.0f && uiScale > 0.0f ? juce::roundToInt(36.0f / uiScale) : 30;
    return juce::jmax(0, juce::jmin(height, boundsHeight));
}

Plan plan(const Facts& facts)
{
    Plan p;
    const bool narrow = facts.bounds.getWidth() < 800;
    auto area = facts.bounds;
    const int height = stripHeight(facts.uiScale, area.getHeight());
    p.strip = area.removeFromTop(height);
    const juce::Rectangle<int> row(p.strip.getX(), p.strip.getY() + 3, p.strip.getWidth(), juce::jmax(0, height - 6));
    // What is left between the items placed from both ends; its width is L.
    auto rest = row.reduced(6, 0);
    const auto L = [&rest] { return rest.getWidth(); };
    // Widths are cut to what is left, so an item can be marked shown with zero width.
    auto right = [&](Item item, int width) {
        p.bounds[(size_t) item] = rest.removeFromRight(juce::jlimit(0, L(), width));
        p.shown[(size_t) item] = true;
    };
    auto left = [&](Item item, int width) {
        p.bounds[(size_t) item] = rest.removeFromLeft(juce::jlimit(0, L(), width));
        p.shown[(size_t) item] = true;
    };
    auto gapRight = [&](int gap) { rest.removeFromRight(juce::jlimit(0, L(), gap)); };
    auto gapLeft = [&](int gap) { rest.removeFromLeft(juce::jlimit(0, L(), gap)); };

    left(mesa, 64);
    right(panic, narrow ? 60 : 76);
    gapRight(4);
    if (L() >= 230)
    {
        right(release, 78);
        gapRight(4);
    }
    if (facts.learnHost && L() >= 330)
    {
        right(learn, 88);
        gapRight(4);
    }
    if (facts.camTarget && L() >= 300)
        right(cam, narrow ? 92 : 84);
    gapRight(8);
    if (L() >= (narrow ? 386 : 376))
    {
        right(pedalBar, narrow ? 120 : 96);
        auto& bar = p.bounds[(size_t) pedalBar];
        bar = bar.withTrimmedTop(1).withHeight(juce::jmax(0, row.getHeight() - 2));
        gapRight(8);
    }
    if (L() >= (narrow ? 414 : 440))
        right(reverb, 80);
    if (facts.padEngine)
    {
        // Below 428 the pad would push out viewWhole, which needs 360 here when wide (360 - 8 - 76
        // = 276). From 348 to 359 viewWhole can't fit anyway, so the pad may use the room.
        const bool room = L() >= (narrow ? 402 : 428) || (!narrow && L() >= 348 && L() <= 359);
        if (room)
        {
            gapRight(4);
            right(pad, 64);
        }
    }
    // For example, 800 wide without learn or cam leaves 370 after reverb: no pad, so the pedals
    // are combined.
    p.pedalsCombined = facts.padEngine && !p.shown[pad] && p.shown[reverb];
    const bool pedalsLabelRoom =
        L() >= (narrow ? 384 : 410) || (L() < (narrow ? 334 : 360) && L() >= (narrow ? 316 : 330));
    if ((p.shown[reverb] || p.shown[pad]) && !p.pedalsCombined && pedalsLabelRoom)
    {
        gapRight(4);
        right(pedalsLabel, 46);
    }
    gapRight(8);
    right(fullNord, narrow ? 64 : 76);
    if (L() >= (narrow ? 262 : 276))
    {
        gapRight(4);
        right(viewWhole, 96);
    }
    p.logo = rest.removeFromLeft(juce::jmin(L(), narrow ? 66 : 80));
    if (L() >= 96)
    {
        // 160 is exactly 28 + 4 + 96 + 4 + 28, both arrows around the narrowest program list.
        const bool arrows = L() >= 160;
        if (arrows)
        {
            left(prev, 28);
            gapLeft(4);
            left(programs, juce::jmin(L(), juce::jlimit(96, 210, L() - 102)));
            gapLeft(4);
            left(next, 28);
        }
        else
        {
            left(programs, juce::jmin(L(), 210));
        }
    }
    p.canvas = area.withTrimmedTop(2).withHeight(juce::jmax(0, area.getHeight() - 4));
    return p;
}

float twoRowPedalReserve(juce::Rectangle<int> pedalArea)
{
    // A height of 600 gives about 229; the limits take over below roughly 515 and above 804.
    return juce::jlimit(200.0f, 300.0f, ((float) pedalArea.getHeight() / 2.0f - 18.0f) / 1.45f + 35.0f);
}

// Depth-first, skipping the overlay's whole subtree so its own buttons never match. A matching
// component that isn't a button yields null without a look at its children, and the search goes on
// with its siblings.
juce::Button* findButtonById(juce::Component* root, const juce::Component* overlay, const juce::String& identifier)
{
    if (root == nullptr || root == overlay)
        return nullptr;
    if (root->getComponentID() == identifier)
        return dynamic_cast<juce::Button*>(root);
    for (auto* child : root->getChildren())
        if (auto* found = findButtonById(child, overlay, identifier))
            return found;
    return nullptr;
}
} // namespace tavreldaw::nord::fullnordstrip
