#pragma once

// A pad panel on a real (silent) pad processor, in a window of its own on the
// X display (Xvfb), with input sent as the windowing system sends it: through
// the X server's test extension, or through the window's peer where a device
// the server cannot fake is needed (a second pointing device).
#include "XDesktop.h"
#include "pads/PadProcessor.h"
#include "pads/ui/PadPanel.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"
#include "ui/skin/NordLookAndFeel.h"

#include <gtest/gtest.h>

namespace padtest
{
using Source = juce::MouseInputSource::InputSourceType;

struct PanelWindow
{
    NordLookAndFeel lf;
    PadProcessor pad;
    juce::Component window;
    juce::TextEditor elsewhere; // somewhere for the keyboard focus to go
    PadPanel panel { &pad };
    juce::int64 time = juce::Time::currentTimeMillis();
    int settingsChanged = 0, sourceChanged = 0;

    explicit PanelWindow(int width = 640, int height = 470, bool desktopShell = false)
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lf);
        window.getProperties().set("tavrelDesktopShell", desktopShell);
        window.setSize(width, height + 30);
        panel.setBounds(0, 0, width, height);
        elsewhere.setBounds(0, height, width, 30);
        window.addAndMakeVisible(panel);
        window.addAndMakeVisible(elsewhere);
        panel.onSettingsChanged = [this] { ++settingsChanged; };
        panel.onPadSourceChanged = [this] { ++sourceChanged; };
        window.setOpaque(true);
        window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setTopLeftPosition(40, 40);
        window.setVisible(true);
        window.toFront(true);
        tavreltest::pumpFor(200);
    }
    ~PanelWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window.removeFromDesktop();
        tavreltest::pumpFor(20);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void setMode(int tone, int mode)
    {
        auto t = pad.getKeyTrigger(tone);
        t.triggerMode = mode;
        pad.setKeyTrigger(tone, t);
    }
    juce::Point<int> cellCentre(int tone) const { return panel.getKeyCell(tone).getCentre().roundToInt(); }
    juce::Point<int> onScreen(juce::Point<int> inPanel) const { return panel.localPointToGlobal(inPanel); }

    // Real pointer: move over the point, press, hold while the loop runs, release.
    void pressAt(juce::Point<int> inPanel, int buttonNumber = 1) { press(inPanel, buttonNumber, true); }
    void releaseAt(juce::Point<int> inPanel, int buttonNumber = 1) { press(inPanel, buttonNumber, false); }
    void clickAt(juce::Point<int> inPanel)
    {
        pressAt(inPanel);
        releaseAt(inPanel);
        tavreltest::pumpFor(400); // the next click is not a double click
    }
    void press(juce::Point<int> inPanel, int buttonNumber, bool down)
    {
        pointerTo(onScreen(inPanel));
        tavreltest::pumpFor(60);
        button(buttonNumber, down);
        tavreltest::pumpFor(80);
    }
    void keyStroke(unsigned long keySymbol, bool down)
    {
        key(keySymbol, down);
        tavreltest::pumpFor(80);
    }

    // A second pointing device on the panel through the window's peer. This
    // windowing system has no touch sources, so a pen stands in for the finger:
    // like a finger it is an input source of its own beside the mouse.
    void touch(juce::Point<int> inPanel, bool down)
    {
        const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        window.getPeer()->handleMouseEvent(Source::pen, window.getLocalPoint(&panel, inPanel).toFloat(), mods,
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, time += 20);
        tavreltest::pumpFor(30);
    }

    // The panel drawn into a PNG in the binary's own screenshot folder (under the build folder).
    juce::File screenshot(const juce::String& name)
    {
        return tavreltest::writePng(panel.createComponentSnapshot(panel.getLocalBounds()),
                                    tavreltest::screenshotFile(name));
    }
};

// Skips the test when no display with the test extension can be had.
#define PAD_UI_NEEDS_DISPLAY()                                                                                         \
    if (!tavreltest::ensureDisplay() || !padtest::xTestAvailable())                                                    \
    GTEST_SKIP() << "no X display with the XTEST extension"
} // namespace padtest
