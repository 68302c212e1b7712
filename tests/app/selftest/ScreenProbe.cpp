/*
 * Reads the X screen into a picture, writes pictures as PNG files and sends mouse clicks. Each
 * function that needs the display opens its own connection and closes it again, so no state is
 * shared and calls may come in any order. A failed grab gives an invalid image, which savePng
 * turns into false.
 */
#include "ScreenProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace screenprobe
{
juce::Rectangle<int> screenBounds()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const int screen = DefaultScreen(display);
    const juce::Rectangle<int> r(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    XCloseDisplay(display);
    return r;
}

juce::Image grabScreen()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const int screen = DefaultScreen(display);
    const int w = DisplayWidth(display, screen), h = DisplayHeight(display, screen);
    XImage* shot = XGetImage(display, DefaultRootWindow(display), 0, 0, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
    juce::Image image;
    if (shot != nullptr)
    {
        // Left uncleared (false) because the loops below write every pixel.
        image = juce::Image(juce::Image::RGB, w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto p = XGetPixel(shot, x, y);
                // The shifts fit masks ff0000, ff00 and ff: pixel 0x336699 gives red 0x33, green
                // 0x66, blue 0x99.
                image.setPixelAt(x, y,
                                 juce::Colour((juce::uint8)((p & shot->red_mask) >> 16),
                                              (juce::uint8)((p & shot->green_mask) >> 8),
                                              (juce::uint8)(p & shot->blue_mask)));
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

bool savePng(const juce::Image& image, const juce::File& file)
{
    if (!image.isValid())
        return false;
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old picture must go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

bool clickAt(juce::Point<int> p)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool ok = XTestQueryExtension(display, &event, &error, &major, &minor);
    if (ok)
    {
        XTestFakeMotionEvent(display, DefaultScreen(display), p.x, p.y, CurrentTime);
        // Without this flush the motion could wait in Xlib's buffer during the pause and reach the
        // server together with the press.
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }
    XCloseDisplay(display);
    // True means the events were sent, not that a window reacted.
    return ok;
}
} // namespace screenprobe
