/*
 * Walks the display's window tree depth-first from the root, collecting windows by their process
 * id property, each parent ahead of its children.
 */
#include "XWindows.h"

#include <X11/Xatom.h>

namespace tavreltest
{
namespace
{
void findWindowsOf(Display* display, Window window, Atom pidAtom, long pid, std::vector<Window>& found)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data)
            == Success
        && data != nullptr)
    {
        // Xlib hands back format 32 items as C longs, even where long is 64 bits, hence the cast.
        // Data can be non-null with no items, so count is checked before reading.
        if (type == XA_CARDINAL && format == 32 && count == 1 && *reinterpret_cast<long*>(data) == pid)
            found.push_back(window);
        XFree(data);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &n) != 0)
    {
        // Descends whether or not this window matched, since the property may sit on a nested
        // window.
        for (unsigned int i = 0; i < n; ++i)
            findWindowsOf(display, children[i], pidAtom, pid, found);
        if (children != nullptr)
            XFree(children);
    }
}
} // namespace

std::vector<Window> windowsOfProcess(Display* display, pid_t pid)
{
    std::vector<Window> windows;
    findWindowsOf(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WM_PID", False), (long) pid, windows);
    return windows;
}
} // namespace tavreltest
