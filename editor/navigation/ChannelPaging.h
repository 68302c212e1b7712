#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The mixer view's paging of the channel strips and the press targets of an
// empty strip: plain functions of the navigation state. Any thread; pure.
namespace channelpaging
{
// The channels the strips show, in order: 0..13 less those an active
// stage-keyboard session occupies besides its main channel.
std::vector<int> visibleChannelOrder(bool sessionActive, int sessionMainChannel, unsigned sessionMask);
// The channel a user's choice lands on: a session member other than the main
// channel is replaced by the main channel.
int redirectToSessionMain(int channel, bool sessionActive, int sessionMainChannel, unsigned sessionMask);
// firstVisibleIndex kept within 0 .. max(0, max(1, n) - visibleStripCount).
int clampFirstVisible(int firstVisible, int channelCount, int visibleStripCount);
// Wheel magnitudes below this are ignored (consumed, no paging).
constexpr float minimumWheelDelta = 0.08f;
// The paging step of a wheel movement: the horizontal delta when it is strictly
// larger in magnitude, else the vertical one; 0 below minimumWheelDelta;
// a positive delta pages by -1, a negative one by +1.
int wheelStep(float deltaX, float deltaY);
// The add glyph's hit square on an empty strip: 34 px around the target point
// (left and top edges inside, right and bottom outside).
bool hitsAddGlyph(juce::Point<int> press, juce::Point<int> target);
// The target point: the glyph centre when set, else 42 px above the centre of
// the add button's top edge.
juce::Point<int> addGlyphTarget(juce::Point<int> glyphCentre, juce::Rectangle<int> addButton);
} // namespace channelpaging
