#pragma once

// A real engine over a generated library folder, a window on the X display (Xvfb)
// holding the picker's parent, and input sent through the window's peer as the
// windowing system's events are.
#include "../LibrarySandbox.h"

#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "library/ui/TimbrePickerHost.h"
#include "support/MessagePump.h"
#include "support/WindowPaints.h"
#include "ui/skin/NordLookAndFeel.h"

#include <gtest/gtest.h>

namespace pickertest
{
// The library: a piano in A (root A3 = key 69, 440 Hz) in WAV, a pad in FLAC and
// strings in AIFF, each in its category folder; a SoundFont from a Debian package.
inline bool makeLibrary(librarytest::Sandbox& box)
{
    const auto& live = box.live;
    return librarytest::soxTone(live.getChildFile("Pianos/Concert Grand/Concert Grand-A3-V127-1.wav"), 440.0, 2.0)
           && librarytest::soxTone(live.getChildFile("Pads/Warm Air/Warm Air-A3-V127-1.flac"), 440.0, 1.0)
           && librarytest::soxTone(live.getChildFile("Strings/Cello Section/Cello-A2-V127-1.aiff"), 220.0, 1.0);
}

inline bool listArrived(TimbresProcessor& engine, size_t size)
{
    return tavreltest::pumpUntil([&] { return engine.getTimbreLoader().reloads().timbreList().size() == size; }, 20000);
}

// A top-level component on the desktop; peer coordinates are its own.
struct Window
{
    NordLookAndFeel lf;
    juce::Component content;
    Window()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lf);
        content.getProperties().set("tavrelDesktopShell", true);
        content.setOpaque(true);
        content.setBounds(0, 0, 1320, 860);
        content.setWantsKeyboardFocus(true);
        content.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        content.setVisible(true);
        content.toFront(true);
        // Without a window manager the window is given the input focus by the
        // framework once it is mapped; key events only reach a focused window.
        focused = holdFocus();
    }
    ~Window()
    {
        content.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    juce::ComponentPeer& peer() { return *content.getPeer(); }
    bool focused = false; // the window holds the input focus (key events reach it)
    // Asks for the input focus until the window has it, as a user brings the window
    // to the front before typing; a loaded machine can take seconds for it.
    bool holdFocus()
    {
        return tavreltest::holdFocus(content);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
    void click(juce::Point<int> at, bool twice = false)
    {
        const auto p = at.toFloat();
        const auto none = juce::ModifierKeys();
        const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        auto send = [&](juce::ModifierKeys mods) {
            peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
            time += 20;
        };
        send(none);
        for (int i = 0; i < (twice ? 2 : 1); ++i)
        {
            send(left);
            send(none);
        }
        time += 1000; // the next click is not a double click
        tavreltest::pumpFor(30);
    }
    // Clicks a child until it holds the keyboard focus. Without a window manager the
    // X server's focus events of the window's own mapping can still arrive under load
    // and take the focus from what the click gave it; a user would click again.
    bool clickToFocus(juce::Component& c)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            holdFocus();
            click(centreOf(c));
            if (tavreltest::pumpUntil([&] { return c.hasKeyboardFocus(false); }, 2000))
                return true;
        }
        return false;
    }
    // A point of a child in window coordinates.
    juce::Point<int> centreOf(juce::Component& c) { return content.getLocalPoint(&c, c.getLocalBounds().getCentre()); }
    // Keys go to the window holding the input focus, as a user brings it to the
    // front before typing: under load the X server's late focus events of the
    // window's own mapping can take the focus between two keys, and the
    // framework then sends the keys to no component of it until the focus
    // comes back (with the component that had it).
    void type(const juce::String& text)
    {
        for (auto ch : text)
        {
            holdFocus();
            peer().handleKeyPress(juce::KeyPress((int) ch, {}, ch));
        }
        tavreltest::pumpFor(30);
    }
    void key(int code)
    {
        holdFocus();
        peer().handleKeyPress(juce::KeyPress(code));
        tavreltest::pumpFor(30);
    }
    // The same for keys meant for one component. A late focus-in event of the
    // window's own mapping can hand the keyboard focus back to the window's
    // content while the window keeps the input focus: the component is then
    // clicked again first, as a user whose keys went nowhere would.
    bool typeInto(juce::Component& target, const juce::String& text)
    {
        for (auto ch : text)
        {
            if (!target.hasKeyboardFocus(false) && !clickToFocus(target))
                return false;
            peer().handleKeyPress(juce::KeyPress((int) ch, {}, ch));
        }
        tavreltest::pumpFor(30);
        return true;
    }
    bool keyInto(juce::Component& target, int code)
    {
        if (!target.hasKeyboardFocus(false) && !clickToFocus(target))
            return false;
        peer().handleKeyPress(juce::KeyPress(code));
        tavreltest::pumpFor(30);
        return true;
    }
};
} // namespace pickertest
