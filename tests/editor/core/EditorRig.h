#pragma once

// A real engine's editor made through the engine (createEditor), on the X display
// (Xvfb) as a window of its own, with input sent through the window's peer as
// the windowing system's events are: mouse and touch presses, drags, wheel.
#include "editor/TimbresEditor.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "support/MessagePump.h"
#include "support/WindowPaints.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"
#include "ui/skin/NordLookAndFeel.h"

#include <gtest/gtest.h>

namespace editortest
{
using Source = juce::MouseInputSource::InputSourceType;

// A home and a data folder of the test's own: the editor's engine scans and
// writes there, never in the user's.
struct Sandbox
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv home { "HOME", dir.file().getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName() };
};

struct EditorWindow
{
    NordLookAndFeel lf;
    std::unique_ptr<TimbresEditor> editor;
    juce::int64 time = juce::Time::currentTimeMillis();

    explicit EditorWindow(TimbresProcessor& engine)
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lf);
        TimbresEditor::registerAsEngineEditor();
        editor.reset(dynamic_cast<TimbresEditor*>(engine.createEditor()));
        if (editor == nullptr)
            return;
        editor->getProperties().set("tavrelDesktopShell", true);
        editor->setOpaque(true);
        editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible(true);
        editor->toFront(true);
        tavreltest::holdFocus(*editor);
    }
    ~EditorWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        tavreltest::pumpFor(20);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    void send(Source source, juce::Point<int> at, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent(source, at.toFloat(), mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
        time += 20;
    }
    // A press at `at`, held `holdMs` (the message loop runs meanwhile), moved to
    // `releaseAt` and released there.
    void press(juce::Point<int> at, Source source = Source::mouse, bool right = false, int holdMs = 0,
               std::optional<juce::Point<int>> releaseAt = {})
    {
        const auto button = juce::ModifierKeys(right ? juce::ModifierKeys::rightButtonModifier
                                                     : juce::ModifierKeys::leftButtonModifier);
        send(source, at, {}); // over the point first, as a device reports it
        send(source, at, button);
        if (holdMs > 0)
            tavreltest::pumpFor(holdMs);
        const auto end = releaseAt.value_or(at);
        if (end != at)
            send(source, end, button);
        send(source, end, {});
        time += 1000; // the next press is not a double click
        tavreltest::pumpFor(30);
    }
    void click(juce::Point<int> at) { press(at); }
    void rightClick(juce::Point<int> at) { press(at, Source::mouse, true); }
    void wheel(juce::Point<int> at, float dx, float dy)
    {
        send(Source::mouse, at, {});
        juce::MouseWheelDetails w { dx, dy, false, false, false };
        peer().handleMouseWheel(Source::mouse, at.toFloat(), time, w);
        time += 20;
        tavreltest::pumpFor(30);
    }
    juce::Point<int> centreOf(juce::Component& c) { return editor->getLocalPoint(&c, c.getLocalBounds().getCentre()); }

    // The editor drawn into a PNG left for review under the build folder.
    juce::File screenshot(const juce::String& name)
    {
        return tavreltest::writePng(editor->createComponentSnapshot(editor->getLocalBounds()),
                                    tavreltest::reviewShotFile(name));
    }
};

// Closes every open menu; true when one was open. The closed menu's window goes
// in a later turn of the message loop, so the loop runs a little.
inline bool menuWasOpen()
{
    const bool open = juce::PopupMenu::dismissAllActiveMenus();
    tavreltest::pumpFor(150);
    return open;
}

// Runs the message loop until the engine lists `count` library timbres (a
// fresh library is scanned on the engine's own thread).
inline bool timbresListed(TimbresProcessor& engine, size_t count)
{
    return tavreltest::pumpUntil([&] { return engine.getTimbreLoader().reloads().timbreList().size() == count; },
                                 20000);
}

// Runs the message loop until channel c holds a sound and no library load is
// still on its way.
inline bool channelLoaded(TimbresProcessor& engine, int c)
{
    return tavreltest::pumpUntil(
        [&] { return (engine.getSoundMask() & (1u << c)) != 0 && engine.getTimbreLoader().pendingLoads() == 0; },
        15000);
}
} // namespace editortest
