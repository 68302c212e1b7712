/*
 * Opens one X connection on the first call, creates the window-manager atoms through it and
 * reports whether it could be opened. The result sits in a function-local static, so later calls
 * repeat the first answer, a failure included.
 */
#include "platform/DisplayPreparation.h"

#include <X11/Xlib.h>

namespace tavrelplatform
{
bool prepareDisplayForWindows()
{
    static Display* const keptOpen = [] {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return display;
        const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_FULLSCREEN" };
        // False asks the server to create a missing atom instead of only looking it up.
        for (const char* name : names)
            XInternAtom(display, name, False);
        XSync(display, False);
        // Left open on purpose: an X server may reset when its last client leaves, and the atoms
        // would go with it.
        return display;
    }();
    return keptOpen != nullptr;
}
} // namespace tavrelplatform
