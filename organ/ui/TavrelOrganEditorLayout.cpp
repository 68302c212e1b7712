/*
 * Turns the editor's size into a layout mode and then into three stacked areas: header, navigation
 * bar and the content that is left.
 */
#include "organ/ui/TavrelOrganEditorLayout.h"

namespace tavreldaw::organ
{
int organLayoutMode(int w, int h) noexcept
{
    // Tested first, so a low landscape window is mode 1 at any width: 1920 by 500 is mode 1, while
    // 1920 by 800 falls through to 3 and 1920 by 1080 to 4.
    if (h <= 500 && h < w)
        return 1;
    if (w < 600)
        return h < w ? 2 : 0;
    if (w < 1600)
        return w > 1040 ? 3 : 2;
    return h < 900 ? 3 : 4;
}

TavrelOrganEditorLayout TavrelOrganEditorLayout::compute(juce::Rectangle<int> bounds)
{
    TavrelOrganEditorLayout l;
    l.bounds = bounds;
    const int w = bounds.getWidth();
    l.mode = organLayoutMode(w, bounds.getHeight());
    int header = 72, nav = 52;
    switch (l.mode)
    {
        case 0:
            header = w <= 340 ? 54 : 58;
            nav = 54;
            l.navAtBottom = true;
            break;
        case 1:
            header = 44;
            nav = 48;
            l.navAtBottom = true;
            break;
        // Medium: the bar sits at the bottom only in the 720..759 band (700 wide
        // keeps it under the header, 740 wide puts it at the bottom).
        case 2:
            header = 64;
            nav = 56;
            l.navAtBottom = w >= 720 && w < 760;
            break;
        case 3:
            header = 72;
            nav = 52;
            break;
        default:
            header = 82;
            nav = 58;
            break;
    }
    auto rest = bounds;
    // The header is cut first, then the bar, each capped at what is left: in mode 1 a height of 80
    // gives 44 and 36, and the content is empty.
    l.header = rest.removeFromTop(juce::jmin(header, rest.getHeight()));
    l.navigation = l.navAtBottom ? rest.removeFromBottom(juce::jmin(nav, rest.getHeight()))
                                 : rest.removeFromTop(juce::jmin(nav, rest.getHeight()));
    l.content = rest;
    return l;
}
} // namespace tavreldaw::organ
