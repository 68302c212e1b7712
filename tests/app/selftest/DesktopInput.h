#pragma once

#include <juce_graphics/juce_graphics.h>

#include <sys/types.h>
#include <vector>

// Real input on the X display, as a user gives it: pointer moves, clicks and
// key presses through the XTEST extension (the server delivers them to the
// window under the pointer or with the focus, like a device's events), the
// screen position of a process's window, and pictures of the screen.
namespace desktopinput
{
// A display that can be opened and has the XTEST extension.
bool available();
juce::Rectangle<int> screenBounds();
// Every X window (its id) whose _NET_WM_PID names the process.
std::vector<unsigned long> windowsOfProcess(pid_t pid);
// Screen bounds of the largest viewable top-level window of the process (empty when none).
juce::Rectangle<int> windowBoundsOf(pid_t pid);
// Screen bounds of every viewable window of the process (its main window and,
// while they show, its menus and other pop-ups).
std::vector<juce::Rectangle<int>> viewableWindowBoundsOf(pid_t pid);
// Waits until the process shows a viewable window with these screen bounds
// (one it opens, once the server has mapped it); false on time-out.
bool waitForWindowAt(pid_t pid, juce::Rectangle<int> bounds, int timeoutMs);
// Waits until the process shows more viewable windows than `count` (a menu
// or another pop-up it opened); false on time-out.
bool waitForMoreWindowsThan(pid_t pid, size_t count, int timeoutMs);
// The other way round: until no viewable window of the process has these
// bounds, or it shows at most `count` viewable windows (a pop-up closed).
bool waitForWindowGone(pid_t pid, juce::Rectangle<int> bounds, int timeoutMs);
bool waitForAtMostWindows(pid_t pid, size_t count, int timeoutMs);
// Gives that window the keyboard focus.
bool focusWindowOf(pid_t pid);
// Gives the process's largest window this size, as a window manager would
// when the user drags its corner.
bool resizeWindowOf(pid_t pid, int width, int height);
// Moves the pointer to a screen position (no button).
bool moveTo(juce::Point<int> screenPosition);
// Moves the pointer to a screen position and clicks the left button.
bool click(juce::Point<int> screenPosition);
// Two clicks of the left button at a position, close enough for a double click.
bool doubleClick(juce::Point<int> screenPosition);
// Two clicks of the left button at a position, the second pressed `gapMs`
// after the first (each held 40 ms): within the double-click time a double click.
bool clickTwice(juce::Point<int> screenPosition, int gapMs);
// The same with the right button; a wheel step up or down at a position.
bool rightClick(juce::Point<int> screenPosition);
bool scroll(juce::Point<int> screenPosition, bool up);
// Presses and releases the key of an X key symbol (XK_...).
bool pressKey(unsigned long keySymbol);
// Types lower-case text, digits, spaces, dots and slashes as key presses.
void typeText(const juce::String& text);
// The whole screen; an invalid image when the display cannot be read.
juce::Image screenshot();
juce::Colour pixelAt(juce::Point<int> screenPosition);
bool savePng(const juce::Image& image, const juce::File& file);
// The whole screen into a PNG file.
bool saveScreenshot(const juce::File& file);
// Where the runs write their screenshots for review: "screenshots" beside the
// test binary, under the build folder.
juce::File screenshotFolder();
// Saves the screen as <name>.png in that folder.
bool saveShot(const juce::String& name);
// Presses the left button at a position, holds it for holdMs while the
// pointer moves by (dx, dy), then releases it there (a long press or a drag).
bool pressAndHold(juce::Point<int> screenPosition, int holdMs, juce::Point<int> moveBy = {});
// Lets the program run for a while (the runs' pauses between user actions).
void pause(int ms);

// The requests programs send the window manager to bring a window forward
// and give it the focus (_NET_ACTIVE_WINDOW, sent to the root window), as a
// window manager receives them, from construction on.
class ActivationRequests
{
public:
    ActivationRequests();
    ~ActivationRequests();
    // Waits until a request names one of the process's windows; the window's
    // title (UTF-8), or empty on time-out.
    juce::String waitForWindowOf(pid_t pid, int timeoutMs);

private:
    void* display = nullptr;
};
} // namespace desktopinput
