#pragma once

// A panel on the X display (Xvfb) as a window of its own, with input sent
// through the window's peer as the windowing system's events are.
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"
#include "ui/skin/NordLookAndFeel.h"

#include <gtest/gtest.h>

namespace padtest
{
// A home and a data folder of the test's own: the panels scan there, never in the user's.
struct Sandbox
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv home { "HOME", dir.file().getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName() };
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", (dir / "settings").getFullPathName() };
};

struct EditorWindow
{
    NordLookAndFeel lf;
    juce::Component& panel;
    juce::int64 time = juce::Time::currentTimeMillis();

    EditorWindow(juce::Component& p, int w, int h) : panel(p)
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lf);
        panel.setSize(w, h);
        panel.setOpaque(true);
        panel.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        panel.setVisible(true);
        tavreltest::pumpFor(50);
    }
    ~EditorWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        panel.removeFromDesktop();
        tavreltest::pumpFor(20);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    juce::ComponentPeer& peer() { return *panel.getPeer(); }
    void send(juce::Point<int> at, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
        time += 20;
    }
    // Over the point, pressed, moved to `to` in steps, released there.
    void drag(juce::Point<int> from, juce::Point<int> to, int steps = 6)
    {
        const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
        send(from, {});
        send(from, left);
        for (int i = 1; i <= steps; ++i)
            send(from + (to - from) * i / steps, left);
        send(to, {});
        time += 1000; // the next press is not a double click
        tavreltest::pumpFor(30);
    }
    void click(juce::Point<int> at) { drag(at, at, 0); }
    void doubleClick(juce::Point<int> at)
    {
        const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
        send(at, {});
        for (int i = 0; i < 2; ++i)
        {
            send(at, left);
            send(at, {});
        }
        time += 1000;
        tavreltest::pumpFor(30);
    }
    juce::Point<int> centreOf(juce::Component& c) { return panel.getLocalPoint(&c, c.getLocalBounds().getCentre()); }
    // The panel drawn into a PNG in the test's working folder (under the build folder).
    juce::Image snapshot() { return panel.createComponentSnapshot(panel.getLocalBounds()); }
    juce::File screenshot(const juce::String& name)
    {
        return tavreltest::writePng(snapshot(), tavreltest::reviewShotFile(name));
    }
};
} // namespace padtest
