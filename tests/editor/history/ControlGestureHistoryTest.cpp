// The edit history under real controls: a channel fader and a mute button bound
// to the engine's parameters by the framework's attachments, in a window on the
// X display, moved by mouse events sent through the window's peer as the
// windowing system sends them.
#include "EditHistoryTestSupport.h"

#include "editor/history/ParameterEditHistory.h"
#include "engine/TimbresProcessor.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using edithistorytest::engineValue;
using edithistorytest::findParameter;

namespace
{
struct ControlRig
{
    TimbresProcessor engine;
    juce::Component content;
    juce::Slider fader { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::ToggleButton muteButton { "M" };
    juce::RangedAudioParameter* vol = findParameter(engine, "vol0");
    juce::RangedAudioParameter* mute = findParameter(engine, "mute0");
    std::unique_ptr<juce::SliderParameterAttachment> faderLink;
    std::unique_ptr<juce::ButtonParameterAttachment> muteLink;
    std::unique_ptr<ParameterEditHistory> history;
    juce::int64 time = juce::Time::currentTimeMillis();

    ControlRig()
    {
        // A fader moves with the drag from wherever it is grabbed, as channel faders do.
        fader.setSliderSnapsToMousePosition(false);
        fader.setBounds(20, 20, 40, 300);
        muteButton.setBounds(80, 20, 60, 30);
        content.addAndMakeVisible(fader);
        content.addAndMakeVisible(muteButton);
        faderLink = std::make_unique<juce::SliderParameterAttachment>(*vol, fader);
        muteLink = std::make_unique<juce::ButtonParameterAttachment>(*mute, muteButton);
        history = ParameterEditHistory::attach(engine.getParameters()); // after the controls, as the editor does
        content.setBounds(0, 0, 200, 360);
        content.addToDesktop(0);
        content.setVisible(true);
    }
    ~ControlRig()
    {
        history.reset();
        content.removeFromDesktop();
    }

    void send(juce::Point<int> at, bool pressed)
    {
        const auto mods = pressed ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        content.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
        time += 20;
    }
    // Press at `from`, move in steps of `step` pixels to `to`, release there.
    void drag(juce::Point<int> from, juce::Point<int> to, int steps)
    {
        send(from, false);
        send(from, true);
        for (int i = 1; i <= steps; ++i)
            send(from + (to - from) * i / steps, true);
        send(to, false);
        time += 1000; // the next press is not a double click
        tavreltest::pumpFor(30);
    }
    void click(juce::Component& c) { drag(centre(c), centre(c), 0); }
    juce::Point<int> centre(juce::Component& c) { return c.getBounds().getCentre(); }
};

TEST(EditHistoryUnderControls, FaderDragIsOneStepAndMuteClicksTwoSteps)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    ControlRig rig;
    ASSERT_NE(rig.content.getPeer(), nullptr);
    ASSERT_EQ(engineValue(*rig.vol), 1.0f);

    // A click on the fader without moving it changes nothing and records nothing.
    rig.click(rig.fader);
    EXPECT_EQ(engineValue(*rig.vol), 1.0f);
    EXPECT_FALSE(rig.history->canUndo());

    // One drag down over 60 pixels, in twelve moves: many values, one step.
    const auto top = rig.centre(rig.fader);
    rig.drag(top, top + juce::Point<int>(0, 60), 12);
    const float dragged = engineValue(*rig.vol);
    EXPECT_LT(dragged, 0.9f);
    EXPECT_EQ((float) rig.fader.getValue(), dragged);
    ASSERT_TRUE(rig.history->canUndo());

    rig.click(rig.muteButton);
    rig.click(rig.muteButton);
    EXPECT_EQ(engineValue(*rig.mute), 0.0f);

    rig.history->undo(); // the second click
    EXPECT_EQ(engineValue(*rig.mute), 1.0f);
    EXPECT_TRUE(rig.muteButton.getToggleState());
    rig.history->undo(); // the first click
    EXPECT_EQ(engineValue(*rig.mute), 0.0f);
    rig.history->undo(); // the drag, back to where it was grabbed
    EXPECT_EQ(engineValue(*rig.vol), 1.0f);
    EXPECT_EQ(rig.fader.getValue(), 1.0); // the fader follows
    EXPECT_FALSE(rig.history->canUndo());

    rig.history->redo();
    EXPECT_EQ(engineValue(*rig.vol), dragged);
    EXPECT_EQ((float) rig.fader.getValue(), dragged);

    // Dragging after an undo drops what could be redone.
    rig.history->undo();
    rig.drag(top, top + juce::Point<int>(0, -30), 5);
    EXPECT_GT(engineValue(*rig.vol), 1.0f);
    EXPECT_FALSE(rig.history->canRedo());
}
} // namespace
