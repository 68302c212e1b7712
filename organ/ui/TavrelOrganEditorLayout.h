#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavreldaw::organ
{
// The editor's five layout modes: 0 narrow portrait, 1 short landscape,
// 2 medium, 3 wide, 4 large.
int organLayoutMode(int width, int height) noexcept;

// Header, navigation bar and content of the editor for its bounds.
struct TavrelOrganEditorLayout
{
    int mode = 3;
    juce::Rectangle<int> bounds, header, navigation, content;
    bool navAtBottom = false;

    static TavrelOrganEditorLayout compute(juce::Rectangle<int> bounds);
};
} // namespace tavreldaw::organ
