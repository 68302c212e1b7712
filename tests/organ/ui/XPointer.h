#pragma once

#include <juce_graphics/juce_graphics.h>

namespace organtest
{
// Real pointer input on the X display through the XTEST extension: the server
// delivers it to the window under the pointer, as a mouse's events.
bool xTestAvailable();
// Presses the left button at `from`, moves to `to` in `steps` steps, releases;
// `pump` runs the message loop between events.
bool drag(juce::Point<int> from, juce::Point<int> to, int steps, void (*pump)(int ms));
bool click(juce::Point<int> at, void (*pump)(int ms));
// Two clicks at `at`, close enough in time for a double click.
bool doubleClick(juce::Point<int> at, void (*pump)(int ms));
// One wheel step (down unless `up`) at `at`.
bool wheel(juce::Point<int> at, bool up, void (*pump)(int ms));
// One wheel step (down unless `up`) at `wheelAt` and a click at `clickAt`, given to the
// server together: the application reads them in one go, so the click lands
// a few milliseconds after the scroll, as a finger's tap that ends a fling.
bool wheelThenClick(juce::Point<int> wheelAt, bool up, juce::Point<int> clickAt, void (*pump)(int ms));
} // namespace organtest
