/*
 * Tests for a desktop by opening a connection to the X server and closing it at once.
 */
#include "installer/InstallerMessages.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace tavreldaw::installer
{
bool hasDesktop()
{
    const char* name = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset, so no connection is tried.
    if (name == nullptr || *name == 0)
        return false;
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}
} // namespace tavreldaw::installer
