#pragma once

#include "scenes/SceneRecords.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A scene view on the desktop of the test display, clicked and hovered
// through its window peer as the pointer device reports it.
namespace sceneviewrig
{
struct OnDesktop
{
    juce::Component& view;
    juce::int64 time = juce::Time::currentTimeMillis();

    OnDesktop(juce::Component& c, int w, int h, float u) : view(c)
    {
        view.getProperties().set("tavrelU", u);
        view.setSize(w, h);
        view.addToDesktop(0);
        view.setVisible(true);
        tavreltest::pumpFor(30);
    }
    ~OnDesktop()
    {
        view.removeFromDesktop();
        tavreltest::pumpFor(10);
    }
    void send(juce::Point<int> at, juce::ModifierKeys mods)
    {
        view.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                         juce::MouseInputSource::defaultPressure,
                                         juce::MouseInputSource::defaultOrientation, time);
        time += 20;
    }
    void move(juce::Point<int> at)
    {
        send(at, {});
        tavreltest::pumpFor(10);
    }
    void click(juce::Point<int> at)
    {
        send(at, {});
        send(at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        send(at, {});
        time += 1000;
        tavreltest::pumpFor(30);
    }
};

// A picture beside the test binary (screenshots/), for review.
inline void keepPicture(const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile("screenshots");
    folder.createDirectory();
    tavreltest::writePng(image, folder.getChildFile(name));
}

// A recorded scene with a song and the given sounds on the first channels.
inline SceneSlot recorded(const juce::String& song, juce::StringArray sounds = {}, int padKey = -1)
{
    SceneSlot s;
    s.filled = true;
    s.song = song;
    s.padKey = padKey;
    for (auto& c : s.channels)
        c.on = false;
    for (int i = 0; i < sounds.size(); ++i)
    {
        s.channels[(size_t) i].on = true;
        s.channels[(size_t) i].timbre = sounds[i];
    }
    return s;
}
} // namespace sceneviewrig
