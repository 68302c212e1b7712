#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

// JUCE looks the window-manager atoms up without creating them; on a bare
// Xvfb (no window manager) they do not exist yet and the first window fails
// with BadAtom. Creating them from a connection that stays open for the whole
// process (so the server does not reset and forget them) makes the display
// look like an ordinary desktop.
bool internWindowManagerAtoms()
{
    static Display* keepAlive = [] {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return d;
        const char* names[] = {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                               "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                               "_NET_WM_STATE_HIDDEN"};
        for (const char* n : names)
            XInternAtom(d, n, False);
        XSync(d, False);
        return d;
    }();
    return keepAlive != nullptr;
}
