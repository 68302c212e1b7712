#pragma once

#include <juce_graphics/juce_graphics.h>

// Real input on the X display through the XTEST extension: the server sends
// it to the window under the pointer or with the focus, as a device's events.
namespace padtest
{
bool xTestAvailable();
void pointerTo(juce::Point<int> screen);
// Left (1) or right (3) button down or up where the pointer is.
void button(int number, bool down);
// A key by its X key symbol (XK_...), down or up.
void key(unsigned long keySymbol, bool down);
} // namespace padtest
