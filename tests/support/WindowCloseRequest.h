#pragma once

// Sends an X window the close request a window manager sends when its close
// button is pressed (WM_PROTOCOLS / WM_DELETE_WINDOW), from a display
// connection of its own, and waits until the server has taken it. False when
// no display could be opened.
namespace tavreltest
{
bool sendWindowCloseRequest(unsigned long window);
} // namespace tavreltest
