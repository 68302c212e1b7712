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
} // namespace organtest
