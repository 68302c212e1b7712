// The 14 strips bound to the engine's parameters and learn tags, edited through
// their controls with real events.
#include "EditorRig.h"

#include "engine/EngineParameters.h"
#include "midi/LearnProcessorIds.h"
#include "midi/MidiLearnTarget.h"

namespace
{
using editortest::EditorWindow;

// The members and the constructor body fix an order: the engine is built first and then added to
// the learn ids, and it is removed from them before it is destroyed, so the registry does not keep
// a pointer to a dead engine. Each test declares its rig before its window, so the editor goes
// away while the engine still lives.
struct StripRig
{
    // Declared before the engine so that it is built first and destroyed last; the engine's whole
    // life falls inside it.
    editortest::Sandbox sandbox;
    TimbresProcessor engine;
    StripRig() { LearnProcessorIds::instance().add(&engine); }
    ~StripRig() { LearnProcessorIds::instance().remove(&engine); }
};
} // namespace

TEST(EditorStrips, ControlsAreBoundToTheChannelParametersAndTagged)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    StripRig rig;
    // Channel 9 switched off before the editor exists shows "OFF".
    tavrel::engine::setParameterValue(rig.engine.channelParameters(9).on, 0.0f);
    EditorWindow window(rig.engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    EXPECT_EQ(e.strip(9).powerButton.getButtonText(), "OFF");
    // A strip left alone shows "ON", so the "OFF" above comes from the parameter and not from a
    // fixed label.
    EXPECT_EQ(e.strip(0).powerButton.getButtonText(), "ON");

    for (int c = 0; c < 14; ++c)
    {
        SCOPED_TRACE(c);
        auto& s = e.strip(c);
        const auto& p = rig.engine.channelParameters(c);
        // Channels count from 0 in the code and from 1 in what the user reads: c = 0 is "Canal 1",
        // c = 13 is "Canal 14".
        EXPECT_EQ(e.channelButtons[(size_t) c].getButtonText(), "Canal " + juce::String(c + 1));
        // Moving the fader moves the channel's "vol"; the knobs their own parameters.
        s.fader.setValue(0.5, juce::sendNotificationSync);
        // The synchronous notification above has run the slider's listeners before it returns, so
        // the parameter can be read without pumping messages.
        EXPECT_NEAR(p.vol->get(), 0.5f, 1e-4f);
        // The fader holds a linear gain and the label shows decibels: 20 * log10(0.5) = -6.02,
        // shown as -6.0.
        EXPECT_EQ(s.gainLabel.getText(), "-6.0 dB");
        s.knob(tavrel::editor::ChannelStrip::reverb).setValue(0.25, juce::sendNotificationSync);
        EXPECT_NEAR(p.rvb->get(), 0.25f, 1e-4f);
        // The learn tags name the engine, the parameter's index and the display name.
        EXPECT_EQ(MidiLearnTarget::taggedProcessor(s.fader), &rig.engine);
        EXPECT_EQ((int) s.fader.getProperties()[MidiLearnTarget::parameterIndexProperty()], p.vol->getParameterIndex());
        EXPECT_EQ(s.fader.getProperties()[MidiLearnTarget::displayNameProperty()].toString(),
                  "Canal " + juce::String(c + 1) + " Volume");
        EXPECT_EQ(s.knob(tavrel::editor::ChannelStrip::release)
                      .getProperties()[MidiLearnTarget::displayNameProperty()]
                      .toString(),
                  "Canal " + juce::String(c + 1) + " Release");
        EXPECT_EQ(MidiLearnTarget::taggedProcessor(s.rotarySpeedChooser), &rig.engine);
        EXPECT_EQ(s.muteButton.getProperties()[MidiLearnTarget::displayNameProperty()].toString(),
                  "Canal " + juce::String(c + 1) + " Mute");
    }
    // The parameter moved elsewhere (a host, MIDI) moves the control.
    tavrel::engine::setParameterValue(rig.engine.channelParameters(3).transp, 7.0f);
    // Gives the message loop time to run, so that an update delivered as a message also reaches
    // the slider before it is read.
    tavreltest::pumpFor(100);
    EXPECT_EQ((int) e.strip(3).transposeSlider.getValue(), 7);

    // Double-click values: rotary 0.65, attack 0.003, release 0.55, others 0.
    auto& s = e.strip(0);
    using K = tavrel::editor::ChannelStrip::Knob;
    struct Reset
    {
        int knob;
        double value;
    };
    for (auto r :
         { Reset { K::rotary, 0.65 }, Reset { K::attack, 0.003 }, Reset { K::release, 0.55 }, Reset { K::comp, 0.0 } })
        EXPECT_NEAR(s.knob(r.knob).getDoubleClickReturnValue(), r.value, 1e-9) << r.knob;
    EXPECT_FALSE(s.fader.isDoubleClickReturnEnabled());
    // The knob's value is in seconds and its text in milliseconds: 0.003 s reads "3 ms".
    EXPECT_EQ(s.knob(K::attack).getTextFromValue(0.003), "3 ms");
    EXPECT_EQ(s.knob(K::low).getTextFromValue(3.0), "+3.0 dB");
    EXPECT_EQ(s.midiChannelChooser.getNumItems(), 17);
    EXPECT_EQ(s.zoneChooser.getNumItems(), 7);
    // The power button follows its parameter's state.
    s.powerButton.setToggleState(false, juce::sendNotificationSync);
    EXPECT_EQ(s.powerButton.getButtonText(), "OFF");
    EXPECT_FALSE(rig.engine.channelParameters(0).on->get());
}

TEST(EditorStrips, ValueFieldsClampTypedValues)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    StripRig rig;
    EditorWindow window(rig.engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    // Give channel 1 a sound so its transpose and octave fields show.
    auto& s = e.strip(1);
    // No sound is loaded here; the flag and the visibility are set by hand, which is enough for
    // the text fields to be edited.
    s.hasContent = true;
    for (auto* c : { (juce::Component*) &s.transposeSlider, (juce::Component*) &s.octaveSlider })
        c->setVisible(true);
    struct Case
    {
        juce::Slider* slider;
        juce::AudioParameterInt* parameter;
        const char* typed;
        int stored;
    };
    const auto& p = rig.engine.channelParameters(1);
    // The cases share one engine and run in order. Each expected value differs from the one the
    // previous case left on that slider, so an ignored entry fails: transpose goes 24, -24, 5. The
    // "5" shows that a value in range is kept as typed, and "-99 st" that a unit after the number
    // is accepted.
    const Case cases[] = { { &s.transposeSlider, p.transp, "99", 24 },
                           { &s.transposeSlider, p.transp, "-99 st", -24 },
                           { &s.transposeSlider, p.transp, "5", 5 },
                           { &s.octaveSlider, p.oct, "12", 4 },
                           { &s.octaveSlider, p.oct, "-7", -4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // Typed into the slider's own text field and committed with Return.
        c.slider->showTextBox();
        // The slider's text box is reached as its first child; if another component takes that
        // place, the cast gives null and the test stops at the assertion.
        auto* field = dynamic_cast<juce::Label*>(c.slider->getChildComponent(0));
        ASSERT_NE(field, nullptr);
        field->showEditor();
        auto* editor = field->getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        // The text is set without a change message, so it is the Return key below that commits it.
        editor->setText(c.typed, false);
        // The label owns this editor and drops it when editing ends, so the pointer is not used
        // after this call.
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        tavreltest::pumpFor(20);
        EXPECT_EQ(c.parameter->get(), c.stored);
        EXPECT_EQ((int) c.slider->getValue(), c.stored);
    }
}

TEST(EditorStrips, MidiChannelAndZoneChoicesReachTheEngine)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    StripRig rig;
    EditorWindow window(rig.engine);
    ASSERT_NE(window.editor, nullptr);
    auto& s = window.editor->strip(4);
    // "Canal 10" (id 11) stores MIDI channel 10 as the user's choice; "Canal: Todos" 0.
    s.midiChannelChooser.setSelectedId(11, juce::sendNotificationSync);
    EXPECT_EQ(rig.engine.getChannelRouting().routing(4).midiChannel.load(), 10);
    EXPECT_TRUE(rig.engine.getChannelRouting().routing(4).midiChannelUserSet);
    // Using a strip's chooser also selects that strip's channel.
    EXPECT_EQ(window.editor->getSelectedChannel(), 4);
    s.midiChannelChooser.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(rig.engine.getChannelRouting().routing(4).midiChannel.load(), 0);
    // Going back to all channels clears the user's mark along with the number.
    EXPECT_FALSE(rig.engine.getChannelRouting().routing(4).midiChannelUserSet);
    // Zones: "de C4" 60..127, "até B3" 0..59, "Toda" 0..127.
    struct Zone
    {
        int id, low, high;
    };
    // Both ends of a range are inclusive, so ids 4 and 5 meet at 59 and 60 without overlap. Id 3
    // is left out for the refresh below, and id 1 comes last so that the chooser does not already
    // show id 3 by then.
    for (auto z :
         { Zone { 5, 60, 127 }, Zone { 4, 0, 59 }, Zone { 2, 0, 47 }, Zone { 7, 72, 127 }, Zone { 1, 0, 127 } })
    {
        s.zoneChooser.setSelectedId(z.id, juce::sendNotificationSync);
        EXPECT_EQ(rig.engine.getChannelRouting().routing(4).noteLow.load(), z.low) << z.id;
        EXPECT_EQ(rig.engine.getChannelRouting().routing(4).noteHigh.load(), z.high) << z.id;
    }
    // The refresh shows the engine's range again without writing it back.
    rig.engine.getChannelRouting().setKeyRange(4, 48, 127);
    // A change message is delivered asynchronously, so the chooser follows only once the loop has
    // run.
    rig.engine.sendChangeMessage();
    tavreltest::pumpFor(100);
    EXPECT_EQ(s.zoneChooser.getSelectedId(), 3);
    // Had the refresh sent the chooser's old choice "Toda" back to the engine, the low note would
    // be 0 again.
    EXPECT_EQ(rig.engine.getChannelRouting().routing(4).noteLow.load(), 48);
}
