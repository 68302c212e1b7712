/*
 * Works out which chips fit in the strip, draws them and turns mouse positions into callbacks.
 * computeLayout measures the titles of the filled scenes, shareSceneStripWidths divides the text
 * area among them, and paint and hitTest both read the resulting cells, so a click lands on what
 * is drawn. A click changes neither the records nor the active index; it only calls onRecallScene
 * or onOpenScenesPage, and the highlight moves when setScenes is called again.
 */
#include "scenes/SceneStrip.h"

#include "scenes/SceneDrawing.h"
#include "scenes/SceneViewScale.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <algorithm>
#include <cmath>
#include <numeric>

using sceneview::atLeast;
using scenedraw::grey;
using scenedraw::ink;
using scenedraw::red;
using scenedraw::soft;

namespace
{
juce::Font numberFont(float u)
{
    return TavrelLiveSkin::font(6, sceneview::sizeAtLeast(8.5f, 12, u));
}
juce::Font nameFont(float u)
{
    return TavrelLiveSkin::font(2, sceneview::sizeAtLeast(10.0f, 15, u));
}
// Room for the scene number and the gap after it. Measuring "00" instead of the real digits makes
// the block the same for every chip. paint builds numberBox from the same sum; if the two differ,
// names get less or more room than computeLayout measured for them.
int numberBlock(float u)
{
    return atLeast(3, 6, u) + (int) std::ceil(measureTextWidth(numberFont(u), "00"));
}
} // namespace

// The active chip a is a position in desired, not a scene index. Both result vectors keep the size
// and order of desired, so the caller pairs them by position.
SceneStripWidths shareSceneStripWidths(const std::vector<int>& desired, int a, int W, const SceneStripSizing& s)
{
    const int n = (int) desired.size();
    SceneStripWidths out { desired, std::vector<bool>((size_t) n, true) };
    if (n == 0)
        return out;
    const int gaps = (n - 1) * s.spacing;
    if (std::accumulate(desired.begin(), desired.end(), 0) + gaps <= W)
        return out;

    int activeW = 0;
    if (a >= 0)
    {
        const int d = desired[(size_t) a];
        // The active chip may take what is left once every other chip is compact, but never less
        // than compact itself. With four chips, W 260, compact 30 and no spacing, a wish of 200
        // becomes 260 - 90 = 170.
        int w = juce::jmin(d, juce::jmax(s.compact, W - (n - 1) * s.compact - gaps));
        if (w < d && w < s.activeMinimum)
        {
            w = s.compact;
            out.expanded[(size_t) a] = false;
        }
        out.widths[(size_t) a] = activeW = w;
    }

    // Share the room out, the narrowest wishes first.
    std::vector<int> others;
    for (int i = 0; i < n; ++i)
        if (i != a)
            others.push_back(i);
    std::stable_sort(others.begin(), others.end(),
                     [&](int x, int y) { return desired[(size_t) x] < desired[(size_t) y]; });
    int room = W - activeW - gaps;
    bool shared = true;
    for (size_t k = 0; k < others.size(); ++k)
    {
        const int i = others[k];
        // An equal share of what remains, capped at the wish. As narrow wishes come first, the
        // room they leave passes to wider ones: 300 for wishes of 50, 120 and 200 gives 50, then
        // 250 / 2 = 125 capped to 120, then 130.
        const int got = juce::jmin(room / (int) (others.size() - k), desired[(size_t) i]);
        if (got < desired[(size_t) i] && got < s.shareMinimum)
        {
            // A single share below shareMinimum drops the whole attempt; widths already written
            // for other chips are overwritten below.
            shared = false;
            break;
        }
        out.widths[(size_t) i] = got;
        room -= got;
    }
    if (shared)
        return out;

    // Too tight: every other chip compact, then the free room expands chips in
    // scene order from the one after the chip on air.
    for (int i : others)
    {
        out.widths[(size_t) i] = s.compact;
        out.expanded[(size_t) i] = false;
    }
    // Can be negative in a very narrow strip. The loop then does nothing, and computeLayout clips
    // or drops the chips that overrun the text area.
    int free = W - (int) others.size() * s.compact - activeW - gaps;
    const int start = a >= 0 ? a + 1 : 0;
    for (int step = 0; step < n && free > 0; ++step)
    {
        const int i = (start + step) % n;
        if (i == a)
            continue;
        const int extra = desired[(size_t) i] - s.compact;
        if (extra <= free)
        {
            out.widths[(size_t) i] = desired[(size_t) i];
            out.expanded[(size_t) i] = true;
            free -= extra;
            continue;
        }
        // The first chip whose wish does not fit takes the remainder if that is wide enough. The
        // hand-out ends here either way, even if a later chip would fit. With compact 30, 40 free
        // and lastMinimum 60, it becomes 70 wide.
        if (s.compact + free >= s.lastMinimum)
        {
            out.widths[(size_t) i] = s.compact + free;
            out.expanded[(size_t) i] = true;
        }
        break;
    }
    return out;
}

SceneStrip::SceneStrip()
{
    setName("SceneStrip");
}

void SceneStrip::setScenes(const SceneSlots& newRecords, int newActiveIndex)
{
    records = newRecords;
    activeIndex = newActiveIndex;
    repaint();
}

SceneStripLayout SceneStrip::computeLayout() const
{
    const float u = sceneUiScale(*this);
    SceneStripLayout l;
    const auto b = getLocalBounds();
    l.icon = b.withWidth(juce::jmin(b.getWidth(), b.getHeight()));
    const int gap = juce::jmin(b.getWidth() - l.icon.getWidth(), atLeast(3, 6, u));
    l.text = b.withTrimmedLeft(l.icon.getWidth() + gap);
    const int X = l.text.getX(), W = l.text.getWidth();

    std::vector<int> chips;
    for (int i = 0; i < kSceneSlots; ++i)
        if (records[(size_t) i].filled)
            chips.push_back(i);
    if (chips.empty() || W < atLeast(20, 40, u))
        return l;

    const int B = numberBlock(u);
    const int P = 2 * atLeast(3, 8, u);
    SceneStripSizing s;
    s.spacing = atLeast(3, 6, u);
    s.compact = B + P;
    s.activeMinimum = atLeast(16, 34, u) + B + P;
    s.shareMinimum = atLeast(40, 84, u) + B + P;
    s.lastMinimum = atLeast(26, 56, u) + B + P;
    const int nameMax = atLeast(60, 150, u);
    const auto font = nameFont(u);
    std::vector<int> desired;
    int activeChip = -1;
    for (size_t k = 0; k < chips.size(); ++k)
    {
        const int i = chips[k];
        const auto name = scenedraw::sceneTitle(records[(size_t) i], i);
        // Rounded up and given some slack, because drawText shortens a name with an ellipsis when
        // its box is too narrow.
        const int nameW = (int) std::ceil(measureTextWidth(font, name)) + atLeast(2, 4, u);
        desired.push_back(P + B + juce::jmin(nameW, nameMax));
        // Position among the filled slots: with slots 0, 3 and 7 filled and scene 3 active, this
        // is 1. It stays -1 when the active slot is not filled.
        if (i == activeIndex)
            activeChip = (int) k;
    }
    const auto shared = shareSceneStripWidths(desired, activeChip, W, s);

    int x = X;
    for (size_t k = 0; k < chips.size(); ++k)
    {
        const int w = juce::jmin(shared.widths[k], X + W - x);
        if (w <= 0)
            break;
        l.cells.push_back({ chips[k], juce::Rectangle<int>(x, b.getY(), w, b.getHeight()), (bool) shared.expanded[k] });
        x += w + s.spacing;
    }
    return l;
}

int SceneStrip::hitTest(juce::Point<int> p) const
{
    const auto l = computeLayout();
    if (l.icon.contains(p) || (l.cells.empty() && l.text.contains(p)))
        return openTarget;
    for (const auto& c : l.cells)
        if (c.bounds.contains(p))
            return c.index;
    return -1;
}

void SceneStrip::paint(juce::Graphics& g)
{
    const float u = sceneUiScale(*this);
    const auto l = computeLayout();
    const auto iconColour = hoverIndex == openTarget ? ink : grey;
    g.setColour(iconColour);
    NordLookAndFeel::drawIcon(g, "navScenes", l.icon.reduced(atLeast(2, 4, u)).toFloat(), false);
    if (l.cells.empty())
    {
        g.setFont(TavrelLiveSkin::font(1, sceneview::sizeAtLeast(9.5f, 14, u)));
        g.drawText(juce::String::fromUTF8("Nenhuma cena gravada \xc2\xb7 clique para criar"), l.text,
                   juce::Justification::centredLeft, true);
        return;
    }
    const auto numbers = numberFont(u);
    const auto names = nameFont(u);
    const int inset = atLeast(3, 8, u);
    const int numberBox = atLeast(3, 6, u) + (int) std::ceil(measureTextWidth(numbers, "00"));
    for (const auto& cell : l.cells)
    {
        const bool active = cell.index == activeIndex;
        const bool hovered = cell.index == hoverIndex;
        const auto r = cell.bounds.toFloat();
        const float radius = juce::jmin(r.getHeight() / 2.0f, (float) atLeast(4, 9, u));
        if (active)
        {
            g.setColour(red.withAlpha(0.22f));
            g.fillRoundedRectangle(r.expanded((float) atLeast(1, 2, u)), radius + 1.0f);
            g.setColour(red);
            g.fillRoundedRectangle(r, radius);
        }
        else
        {
            g.setColour(juce::Colour(hovered ? 0xff1c1c24 : 0xff14141a));
            g.fillRoundedRectangle(r, radius);
            g.setColour(hovered ? grey.withAlpha(0.6f) : juce::Colour(0xff2b2b36));
            // Inset by half the line width, so the one pixel outline stays inside the cell.
            g.drawRoundedRectangle(r.reduced(0.5f), radius, 1.0f);
        }
        const auto content = cell.bounds.reduced(inset, 0);
        const auto number = scenedraw::twoDigits(cell.index);
        g.setColour(active ? juce::Colours::white : soft);
        g.setFont(numbers);
        if (!cell.expanded)
        {
            g.drawText(number, content, juce::Justification::centred, false);
            continue;
        }
        auto rest = content;
        g.drawText(number, rest.removeFromLeft(juce::jmin(numberBox, rest.getWidth())),
                   juce::Justification::centredLeft, false);
        g.setColour(active ? juce::Colours::white : ink);
        g.setFont(names);
        g.drawText(scenedraw::sceneTitle(records[(size_t) cell.index], cell.index), rest,
                   juce::Justification::centredLeft, true);
    }
}

void SceneStrip::mouseMove(const juce::MouseEvent& e)
{
    const int hit = hitTest(e.getEventRelativeTo(this).getPosition());
    if (hit == hoverIndex)
        return;
    hoverIndex = hit;
    // openTarget is positive too, so the icon gets the pointing hand just like a chip.
    setMouseCursor(hit >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void SceneStrip::mouseExit(const juce::MouseEvent&)
{
    if (hoverIndex == -1)
        return;
    hoverIndex = -1;
    repaint();
}

void SceneStrip::mouseDown(const juce::MouseEvent& e)
{
    // Clicking the chip that is already active does nothing. Both callbacks are checked first,
    // since calling an empty std::function throws.
    const int hit = hitTest(e.getEventRelativeTo(this).getPosition());
    if (hit == openTarget)
    {
        if (onOpenScenesPage)
            onOpenScenesPage();
    }
    else if (hit >= 0 && hit != activeIndex && onRecallScene)
        onRecallScene(hit);
}
