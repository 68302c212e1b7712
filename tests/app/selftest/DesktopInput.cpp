/*
 * Drives another process's windows as a user at the desktop would, with pointer and key events
 * faked through XTest, and reads the result back from the X server as window bounds and pixels.
 * The free functions that talk to the server open a connection of their own and close it on
 * return, so no X state passes from one call to the next. Windows are found by process id in a
 * walk of the whole window tree, which the focus, resize and wait functions share. Input calls end
 * with short pauses that give the other program time to react. ActivationRequests alone keeps its
 * connection open, because it has to collect events between its construction and the wait.
 */
#include "DesktopInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace desktopinput
{
namespace
{
// Xlib's default handler ends the process on a protocol error. Windows of the other program can
// vanish between being listed and being asked about, so such errors are dropped here and callers
// go by the return values instead.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Closes the display on every return path. The error handler it installs belongs to the whole
// process, not to this connection, and stays in place after the connection is closed.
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

// Every window below `window` whose _NET_WM_PID names the process.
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
        // Xlib hands out format 32 properties as an array of long, even where long has 64 bits,
        // hence the cast to long rather than to a 32-bit type.
        if (type == XA_CARDINAL && format == 32 && count == 1 && *reinterpret_cast<long*>(data) == pid)
            found.push_back(window);
        XFree(data);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    // The walk goes down through every level because a window manager may put a program's window
    // inside a frame of its own, so it need not be a direct child of the root.
    if (XQueryTree(display, window, &root, &parent, &children, &n) != 0)
    {
        for (unsigned int i = 0; i < n; ++i)
            findWindowsOf(display, children[i], pidAtom, pid, found);
        if (children != nullptr)
            XFree(children);
    }
}

std::vector<Window> windowsOf(Display* display, pid_t pid)
{
    std::vector<Window> windows;
    findWindowsOf(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WM_PID", False), (long) pid, windows);
    return windows;
}

// The largest viewable window of the process, with its screen bounds.
Window largestWindow(Display* display, pid_t pid, juce::Rectangle<int>& bounds)
{
    // Returns 0 and leaves bounds untouched when the process has no viewable window. Whatever
    // bounds holds on entry doesn't matter, as the first viewable window is taken without
    // comparing. With windows of 300x200 (60000) and 840x960 (806400) the second wins; on equal
    // areas the one found first stays.
    Window best = 0;
    for (auto w : windowsOf(display, pid))
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes(display, w, &a) == 0 || a.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent, which may be a frame, so the
        // window's own corner 0,0 is translated to root coordinates.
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

juce::Colour colourOf(unsigned long v)
{
    // Takes the pixel as 0xRRGGBB with eight bits a channel: 0xff8000 gives red 255, green 128,
    // blue 0. The colour is opaque.
    return juce::Colour((juce::uint8)((v >> 16) & 0xff), (juce::uint8)((v >> 8) & 0xff), (juce::uint8)(v & 0xff));
}

// The pointer to p, with the time the program needs to see it arrive before
// any button goes down there.
void movePointer(Display* display, juce::Point<int> p)
{
    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime);
    XSync(display, False);
    pause(100);
}
} // namespace

bool available()
{
    Connection c;
    int event = 0, error = 0, major = 0, minor = 0;
    return c.display != nullptr && XTestQueryExtension(c.display, &event, &error, &major, &minor);
}

juce::Rectangle<int> screenBounds()
{
    Connection c;
    if (c.display == nullptr)
        return {};
    const int screen = DefaultScreen(c.display);
    return { 0, 0, DisplayWidth(c.display, screen), DisplayHeight(c.display, screen) };
}

std::vector<unsigned long> windowsOfProcess(pid_t pid)
{
    Connection c;
    // Unmapped windows are included here, unlike in the functions that return bounds.
    std::vector<unsigned long> ids;
    if (c.display != nullptr)
        for (auto w : windowsOf(c.display, pid))
            ids.push_back((unsigned long) w);
    return ids;
}

std::vector<juce::Rectangle<int>> viewableWindowBoundsOf(pid_t pid)
{
    Connection c;
    std::vector<juce::Rectangle<int>> all;
    if (c.display == nullptr)
        return all;
    for (auto w : windowsOf(c.display, pid))
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes(c.display, w, &a) == 0 || a.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(c.display, w, DefaultRootWindow(c.display), 0, 0, &x, &y, &child);
        all.emplace_back(x, y, a.width, a.height);
    }
    return all;
}

juce::Rectangle<int> windowBoundsOf(pid_t pid)
{
    Connection c;
    juce::Rectangle<int> bounds;
    if (c.display != nullptr)
        largestWindow(c.display, pid, bounds);
    return bounds;
}

bool moveTo(juce::Point<int> p)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    movePointer(c.display, p);
    return true;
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
    // The server refuses focus for a window that isn't viewable, which largestWindow has already
    // ruled out.
    XSetInputFocus(c.display, w, RevertToParent, CurrentTime);
    XSync(c.display, False);
    return true;
}

bool resizeWindowOf(pid_t pid, int width, int height)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    juce::Rectangle<int> bounds;
    const auto w = largestWindow(c.display, pid, bounds);
    if (w == 0)
        return false;
    // This is a request that a window manager may adjust or refuse, so true means it was sent, not
    // that the window has the new size.
    XResizeWindow(c.display, w, (unsigned int) width, (unsigned int) height);
    XSync(c.display, False);
    return true;
}

// Moves the pointer to p, presses the button, holds it holdMs while the
// pointer moves by moveBy, and releases it.
static bool pressButtonAt(juce::Point<int> p, unsigned int button, int holdMs, juce::Point<int> moveBy)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    // The order matters: the pointer must have arrived before the press, and the move must come
    // before the hold, so that the program sees a drag with the button down. The move is a single
    // jump, and the release happens at p + moveBy.
    movePointer(c.display, p);
    XTestFakeButtonEvent(c.display, button, True, CurrentTime);
    XSync(c.display, False);
    if (!moveBy.isOrigin())
    {
        XTestFakeMotionEvent(c.display, -1, p.x + moveBy.x, p.y + moveBy.y, CurrentTime);
        XSync(c.display, False);
    }
    pause(holdMs);
    XTestFakeButtonEvent(c.display, button, False, CurrentTime);
    XSync(c.display, False);
    pause(150);
    return true;
}

static bool clickButton(juce::Point<int> p, unsigned int button)
{
    return pressButtonAt(p, button, 50, {});
}

bool click(juce::Point<int> p)
{
    return clickButton(p, 1);
}

bool clickTwice(juce::Point<int> p, int gapMs)
{
    // Both clicks share one connection and one pointer move. Two calls of click() would put 50 +
    // 150 + 100 = 300 ms of pauses between the presses.
    Connection c;
    if (c.display == nullptr)
        return false;
    movePointer(c.display, p);
    for (int i = 0; i < 2; ++i)
    {
        XTestFakeButtonEvent(c.display, 1, True, CurrentTime);
        XSync(c.display, False);
        pause(40);
        XTestFakeButtonEvent(c.display, 1, False, CurrentTime);
        XSync(c.display, False);
        // gapMs runs from press to press, and the 40 ms the button was held count towards it: 250
        // leaves 210 to wait. Below 40 the gap stays at about 40.
        if (i == 0)
            pause(juce::jmax(0, gapMs - 40));
    }
    pause(150);
    return true;
}

bool doubleClick(juce::Point<int> p)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    movePointer(c.display, p);
    for (int i = 0; i < 2; ++i)
    {
        XTestFakeButtonEvent(c.display, 1, True, CurrentTime);
        XSync(c.display, False);
        pause(40);
        XTestFakeButtonEvent(c.display, 1, False, CurrentTime);
        XSync(c.display, False);
        // With the 40 ms hold, the presses come about 100 ms apart.
        pause(60);
    }
    pause(150);
    return true;
}

bool rightClick(juce::Point<int> p)
{
    return clickButton(p, 3);
}

bool scroll(juce::Point<int> p, bool up)
{
    // The X server gives a wheel step as a click of button 4 (up) or 5 (down).
    return clickButton(p, up ? 4 : 5);
}

bool pressKey(unsigned long keySymbol)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    // Events carry key codes, not symbols. A symbol that no key of the current layout produces
    // gives 0, and nothing is pressed.
    const auto code = XKeysymToKeycode(c.display, (KeySym) keySymbol);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(c.display, code, True, CurrentTime);
    XSync(c.display, False);
    pause(40);
    XTestFakeKeyEvent(c.display, code, False, CurrentTime);
    XSync(c.display, False);
    pause(150);
    return true;
}

void typeText(const juce::String& text)
{
    for (const auto c : text)
    {
        // Latin-1 characters have the same number as their key symbol, so 'a' (0x61) can be passed
        // on as it is. A character without a key is skipped, since the result of pressKey isn't
        // looked at.
        const unsigned long key = c == ' ' ? XK_space : c == '/' ? XK_slash : c == '.' ? XK_period : (unsigned long) c;
        pressKey(key);
        pause(60);
    }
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
        // The inner scope ends the write access before the image is handed out.
        juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < a.height; ++y)
            for (int px = 0; px < a.width; ++px)
                bits.setPixelColour(px, y, colourOf(XGetPixel(x, px, y)));
    }
    XDestroyImage(x);
    return image;
}

juce::Colour pixelAt(juce::Point<int> p)
{
    Connection c;
    if (c.display == nullptr)
        return {};
    // A point off the screen makes the server refuse the request; the image is then null and the
    // result is the default, transparent colour.
    XImage* x = XGetImage(c.display, DefaultRootWindow(c.display), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    const auto colour = colourOf(XGetPixel(x, 0, 0));
    XDestroyImage(x);
    return colour;
}

bool savePng(const juce::Image& image, const juce::File& file)
{
    if (!image.isValid())
        return false;
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

bool saveScreenshot(const juce::File& file)
{
    return savePng(screenshot(), file);
}

juce::File screenshotFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile("screenshots");
}

bool pressAndHold(juce::Point<int> p, int holdMs, juce::Point<int> moveBy)
{
    return pressButtonAt(p, 1, holdMs, moveBy);
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace
{
template <typename Condition>
bool windowsWithin(pid_t pid, int timeoutMs, Condition seen)
{
    // The condition is tested before the deadline, so even a timeout of 0 gets one look.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        if (seen(viewableWindowBoundsOf(pid)))
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        pause(20);
    }
}
} // namespace

bool waitForWindowAt(pid_t pid, juce::Rectangle<int> bounds, int timeoutMs)
{
    return windowsWithin(pid, timeoutMs, [&](const std::vector<juce::Rectangle<int>>& shown) {
        // Position and size must both match exactly.
        return std::find(shown.begin(), shown.end(), bounds) != shown.end();
    });
}

bool waitForMoreWindowsThan(pid_t pid, size_t count, int timeoutMs)
{
    return windowsWithin(pid, timeoutMs, [&](const std::vector<juce::Rectangle<int>>& shown) { return shown.size() > count; });
}

bool waitForWindowGone(pid_t pid, juce::Rectangle<int> bounds, int timeoutMs)
{
    return windowsWithin(pid, timeoutMs, [&](const std::vector<juce::Rectangle<int>>& shown) {
        // An empty list also counts as gone, so a process without viewable windows satisfies this
        // at once.
        return std::find(shown.begin(), shown.end(), bounds) == shown.end();
    });
}

bool waitForAtMostWindows(pid_t pid, size_t count, int timeoutMs)
{
    return windowsWithin(pid, timeoutMs, [&](const std::vector<juce::Rectangle<int>>& shown) { return shown.size() <= count; });
}

ActivationRequests::ActivationRequests()
{
    // Listening starts here, so the object must exist before the action that triggers the request.
    // Later events queue on this connection until waitForWindowOf reads them.
    auto* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return;
    XSetErrorHandler(ignoreXError);
    // Requests sent to the root window for its window manager reach every
    // client that listens for its children's changes (no window manager is
    // replaced: nothing is redirected).
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    display = d;
}

ActivationRequests::~ActivationRequests()
{
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
}

juce::String ActivationRequests::waitForWindowOf(pid_t pid, int timeoutMs)
{
    auto* d = static_cast<Display*>(display);
    if (d == nullptr)
        return {};
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // Requests for other processes' windows are taken off the queue and dropped. The first
        // match returns, leaving later events queued for the next call.
        while (XPending(d) > 0)
        {
            XEvent event {};
            XNextEvent(d, &event);
            if (event.type != ClientMessage || event.xclient.message_type != active)
                continue;
            const auto windows = windowsOf(d, pid);
            if (std::find(windows.begin(), windows.end(), event.xclient.window) == windows.end())
                continue;
            juce::String title;
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so up to 4096 bytes of title are read.
            if (XGetWindowProperty(d, event.xclient.window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format,
                                   &count, &remaining, &data)
                    == Success
                && data != nullptr)
            {
                if (format == 8)
                    title = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int) count);
                XFree(data);
            }
            // An empty result means the time ran out, so a window without a readable title needs a
            // text of its own.
            return title.isNotEmpty() ? title : juce::String("(sem titulo)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

bool saveShot(const juce::String& name)
{
    return saveScreenshot(screenshotFolder().getChildFile(name + ".png"));
}
} // namespace desktopinput
