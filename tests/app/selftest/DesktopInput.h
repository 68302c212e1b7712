#pragma once

#include <juce_graphics/juce_graphics.h>

#include <sys/types.h>

// Real input on the X display, as a user gives it: pointer moves, clicks and
// key presses through the XTEST extension (the server delivers them like a
// device's events), the screen position of a process's window, and a
// screenshot of the screen.
namespace desktopinput
{
// Screen bounds of the largest top-level window of the process (empty when none).
juce::Rectangle<int> windowBoundsOf(pid_t pid);
// Gives that window the keyboard focus.
bool focusWindowOf(pid_t pid);
bool click(juce::Point<int> screenPosition);
// Presses and releases the key of an X key symbol (XK_...).
bool pressKey(unsigned long keySymbol);
// The whole screen.
juce::Image screenshot();
} // namespace desktopinput
