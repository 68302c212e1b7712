/*
 * Sends pointer, button and key events over one shared X connection; xTestAvailable must have
 * returned true first, as the senders use the connection unchecked.
 */
#include "XDesktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace padtest
{
namespace
{
// One connection for the test process: events sent through it keep their order.
Display* display()
{
    // Opened on the first call only, so a failed open stays null for the whole process.
    static Display* d = XOpenDisplay(nullptr);
    return d;
}
} // namespace

bool xTestAvailable()
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension(display(), &event, &error, &major, &minor);
}

void pointerTo(juce::Point<int> screen)
{
    // Screen -1 means the one the pointer is already on.
    XTestFakeMotionEvent(display(), -1, screen.x, screen.y, CurrentTime);
    // Waits until the server has processed the motion; False keeps events already queued.
    XSync(display(), False);
}

void button(int number, bool down)
{
    XTestFakeButtonEvent(display(), (unsigned) number, down ? True : False, CurrentTime);
    XSync(display(), False);
}

void key(unsigned long keySymbol, bool down)
{
    // A keycode carries no modifiers: XK_A presses the same key as XK_a unless Shift is already
    // held down.
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), (KeySym) keySymbol), down ? True : False, CurrentTime);
    XSync(display(), False);
}
} // namespace padtest
