/*
 * Readies the test display once per process and gives each later call the first call's answer, so
 * a failure is not retried.
 */
#include "BareXServer.h"

#include <X11/Xlib.h>

namespace tavreltest
{
bool ensureWindowDisplay()
{
    static const bool ok = []
    {
        if (! ensureDisplay())
            return false;
        static Display* keep = XOpenDisplay (nullptr);
        if (keep == nullptr)
            return false;
        // False for only_if_exists makes the server create an atom that is missing.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (keep, name, False);
        XSync (keep, False);
        return true;
    }();
    return ok;
}
} // namespace tavreltest
