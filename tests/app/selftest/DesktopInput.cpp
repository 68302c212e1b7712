#include "DesktopInput.h"
#include "XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>
#include <vector>

namespace desktopinput
{
namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

struct Connection
{
    Connection() : display(XOpenDisplay(nullptr)) { XSetErrorHandler(ignoreXError); }
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Display* display;
};

// The largest viewable window of the process, with its screen bounds.
Window largestWindow(Display* display, pid_t pid, juce::Rectangle<int>& bounds)
{
    Window best = 0;
    for (auto w : tavreltest::windowsOfProcess(display, pid))
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes(display, w, &a) == 0 || a.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        const juce::Rectangle<int> r(x, y, a.width, a.height);
        if (best == 0 || r.getWidth() * r.getHeight() > bounds.getWidth() * bounds.getHeight())
        {
            best = w;
            bounds = r;
        }
    }
    return best;
}
} // namespace

juce::Rectangle<int> windowBoundsOf(pid_t pid)
{
    Connection c;
    juce::Rectangle<int> bounds;
    if (c.display != nullptr)
        largestWindow(c.display, pid, bounds);
    return bounds;
}

bool focusWindowOf(pid_t pid)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    juce::Rectangle<int> bounds;
    const auto w = largestWindow(c.display, pid, bounds);
    if (w == 0)
        return false;
    XSetInputFocus(c.display, w, RevertToParent, CurrentTime);
    XSync(c.display, False);
    return true;
}

bool click(juce::Point<int> p)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    XTestFakeMotionEvent(c.display, -1, p.x, p.y, CurrentTime);
    XSync(c.display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(c.display, 1, True, CurrentTime);
    XSync(c.display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(c.display, 1, False, CurrentTime);
    XSync(c.display, False);
    return true;
}

bool pressKey(unsigned long keySymbol)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    const auto code = XKeysymToKeycode(c.display, (KeySym) keySymbol);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(c.display, code, True, CurrentTime);
    XSync(c.display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeKeyEvent(c.display, code, False, CurrentTime);
    XSync(c.display, False);
    return true;
}

juce::Image screenshot()
{
    Connection c;
    if (c.display == nullptr)
        return {};
    const auto root = DefaultRootWindow(c.display);
    XWindowAttributes a {};
    XGetWindowAttributes(c.display, root, &a);
    XImage* x = XGetImage(c.display, root, 0, 0, (unsigned) a.width, (unsigned) a.height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image(juce::Image::RGB, a.width, a.height, false);
    {
        juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < a.height; ++y)
            for (int px = 0; px < a.width; ++px)
            {
                const auto v = XGetPixel(x, px, y);
                bits.setPixelColour(px, y,
                                    juce::Colour((juce::uint8)((v >> 16) & 0xff), (juce::uint8)((v >> 8) & 0xff),
                                                 (juce::uint8)(v & 0xff)));
            }
    }
    XDestroyImage(x);
    return image;
}
} // namespace desktopinput
