#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tavreldaw::organ
{
// The live page's seven card kinds.
enum LiveCardKind
{
    percussionCard = 0,
    chorusVibratoCard,
    driveCard,
    rotaryCard,
    expressionCard,
    worshipBlendCard,
    reverbCard,
    numLiveCards
};

// Where the live page puts its drawbars and cards for its bounds and the
// editor's layout mode.
struct LivePageLayout
{
    juce::Rectangle<int> bounds, drawbarPanel;
    std::array<juce::Rectangle<int>, numLiveCards> cards {};
    std::array<bool, numLiveCards> visible {};
    int cardCount = 0, columns = 0;
    bool twoRowDrawbars = false;

    static LivePageLayout compute(juce::Rectangle<int> bounds, int mode);
    // The card kinds in the mode's order (the first cardCount are shown).
    static std::array<int, numLiveCards> order(int mode);
};
} // namespace tavreldaw::organ
