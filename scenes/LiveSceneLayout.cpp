/*
 * Divides the live scene bar into a status line, one or two rows of scene buttons, and a block on
 * the right for the record and clear buttons. compute turns the inner size into cell sizes and
 * place cuts the rectangles from them.
 */
#include "scenes/LiveSceneLayout.h"

namespace
{
// No control drops under 44 px because of its inset.
juce::Rectangle<int> insetControl(juce::Rectangle<int> r)
{
    const int dx = juce::jlimit(0, 2, (r.getWidth() - 44) / 2);
    const int dy = juce::jlimit(0, 2, (r.getHeight() - 44) / 2);
    return r.reduced(dx, dy);
}
} // namespace

LiveSceneLayout LiveSceneLayout::compute(int width, int height)
{
    LiveSceneLayout l;
    if (width <= 0 || height <= 0)
        return l;
    l.gap = juce::jmin(6, width / 4);
    // 528 is 440 for ten 44 px columns plus 88 for two actions side by side. Narrower bars use two
    // rows once the height holds 2 * 44.
    l.rows = (width < l.gap + 528 && height >= 88) ? 2 : 1;
    l.columns = kSceneSlots / l.rows;
    const int minAction = l.rows == 2 ? 44 : 88;
    // Width 600 in one row leaves 600 - 440 - 6 = 154; a quarter is 150, so the actions get 150
    // and each scene (600 - 150 - 6) / 10 = 44.
    const int free = juce::jmax(0, width - l.columns * 44 - l.gap);
    if (free < minAction)
        l.actionWidth = juce::jmin(juce::jmax(1, width / 4), width);
    else if (width / 4 < minAction)
        l.actionWidth = minAction;
    else
        l.actionWidth = juce::jmin(free, 154, width / 4);
    const int h = height - l.rows * 44;
    // The rows claim 44 px each first: height 100 with two rows leaves 12 for the status line. A
    // leftover under 10 drops the line.
    l.statusHeight = h < 10 ? 0 : juce::jmin(h, 14);
    l.rowHeight = (height - l.statusHeight) / l.rows;
    l.actionHeight = l.rows == 2 ? (height - l.statusHeight) / 2 : height - l.statusHeight;
    l.sceneWidth = juce::jmax(0, width - l.actionWidth - l.gap) / l.columns;
    return l;
}

LiveScenePlacement LiveScenePlacement::place(juce::Rectangle<int> panelBounds)
{
    LiveScenePlacement p;
    const auto inner = panelBounds.withZeroOrigin().reduced(8, 4);
    const auto l = LiveSceneLayout::compute(inner.getWidth(), inner.getHeight());
    p.statusHeight = l.statusHeight;

    auto area = inner.withTrimmedTop(l.statusHeight);
    auto actions = area.removeFromRight(l.actionWidth);
    area.removeFromRight(l.gap);
    if (l.rows == 2)
    {
        p.record = insetControl(actions.removeFromTop(l.actionHeight));
        p.clear = insetControl(actions.withHeight(l.actionHeight));
    }
    else
    {
        p.clear = insetControl(actions.removeFromRight(l.actionWidth / 2));
        p.record = insetControl(actions);
    }
    // Each row's buttons share its width; the last one takes the remainder.
    for (int row = 0; row < l.rows; ++row)
    {
        auto line = row == l.rows - 1 ? area : area.removeFromTop(l.rowHeight);
        for (int col = 0; col < l.columns; ++col)
        {
            const auto cell = col == l.columns - 1 ? line : line.removeFromLeft(l.sceneWidth);
            p.scenes[(size_t) (row * l.columns + col)] = insetControl(cell);
        }
    }
    return p;
}
