/*
 * Plays pointer gestures into the X server through a connection of their own, opened and closed
 * within each call. Every request is synced to the server before the caller's pump runs, so the
 * application meets the events in the order given. The gestures return false only when no display
 * opens; they don't query the extension, so xTestAvailable() has to be asked first.
 */
#include "XPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace organtest
{
namespace
{
struct Connection
{
    Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

void move(Display* d, juce::Point<int> p)
{
    // Screen -1 means the one the pointer is on; p is in root window coordinates.
    XTestFakeMotionEvent(d, -1, p.x, p.y, CurrentTime);
    XSync(d, False);
}

void button(Display* d, bool down, unsigned int which = 1)
{
    XTestFakeButtonEvent(d, which, down ? True : False, CurrentTime);
    XSync(d, False);
}
} // namespace

bool xTestAvailable()
{
    Connection c;
    int event = 0, error = 0, major = 0, minor = 0;
    return c.display != nullptr && XTestQueryExtension(c.display, &event, &error, &major, &minor);
}

bool drag(juce::Point<int> from, juce::Point<int> to, int steps, void (*pump)(int))
{
    Connection c;
    if (c.display == nullptr)
        return false;
    move(c.display, from);
    pump(80);
    button(c.display, true);
    pump(60);
    for (int i = 1; i <= steps; ++i)
    {
        // Multiplying before dividing makes the last step land exactly on `to`: for -90 in 8 steps
        // the first offset is -11 and the last -90.
        move(c.display, from + (to - from) * i / steps);
        pump(20);
    }
    pump(60);
    button(c.display, false);
    pump(100);
    return true;
}

bool click(juce::Point<int> at, void (*pump)(int))
{
    Connection c;
    if (c.display == nullptr)
        return false;
    move(c.display, at);
    pump(80);
    button(c.display, true);
    pump(50);
    button(c.display, false);
    pump(150);
    return true;
}

bool doubleClick(juce::Point<int> at, void (*pump)(int))
{
    Connection c;
    if (c.display == nullptr)
        return false;
    move(c.display, at);
    pump(80);
    for (int i = 0; i < 2; ++i)
    {
        // The second press follows the first after two 30 ms pumps.
        button(c.display, true);
        pump(30);
        button(c.display, false);
        pump(30);
    }
    pump(150);
    return true;
}
bool wheel(juce::Point<int> at, bool up, void (*pump)(int))
{
    Connection c;
    if (c.display == nullptr)
        return false;
    move(c.display, at);
    pump(80);
    // X reports wheel steps as presses of button 4 (up) and 5 (down).
    button(c.display, true, up ? 4 : 5);
    button(c.display, false, up ? 4 : 5);
    pump(150);
    return true;
}

bool wheelThenClick(juce::Point<int> wheelAt, bool up, juce::Point<int> clickAt, void (*pump)(int))
{
    Connection c;
    if (c.display == nullptr)
        return false;
    move(c.display, wheelAt);
    pump(80);
    // No pump from here to the release: the events wait in the queue together.
    button(c.display, true, up ? 4 : 5);
    button(c.display, false, up ? 4 : 5);
    move(c.display, clickAt);
    button(c.display, true);
    button(c.display, false);
    // The first chance for the application to read any of the scroll and click.
    pump(300);
    return true;
}
} // namespace organtest
