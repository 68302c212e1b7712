/*
 * Drives the master column's controls against a real engine and master processor and checks both
 * directions: a control moved with a synchronous notification must show in the processor, and a
 * change made in the processor must reach the control by message. Each test builds its own Rig,
 * sets up the master, the slots or the known plug-in list where the starting state matters, and
 * then calls open(), which creates the column and shows its window. Results that travel by message
 * are awaited with pumpUntil under a time limit, while those of a synchronous notification are
 * checked at once. No audio is rendered here.
 */
#include "tests/editor/master/MasterColumnRig.h"

#include "engine/EngineParameters.h"

#include <gtest/gtest.h>

namespace
{
using mastertest::Rig;

class MasterColumnControls : public ::testing::Test
{
protected:
    // A skip raised in SetUp keeps the test body from running, so no Rig, and with it no window,
    // is created on a machine without a display.
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
    }
};

// What the slider's value box shows.
juce::String boxText(juce::Slider& s)
{
    // A JUCE slider holds its value box as a child Label, so the first Label found is the box. The
    // fallback text equals none of the expected values, so a slider without a box fails its
    // comparison.
    for (auto* child : s.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label->getText();
    return "<no box>";
}

juce::Colour boxColour(const juce::Slider& s) { return s.findColour(juce::Slider::textBoxTextColourId); }

TEST_F(MasterColumnControls, FaderFollowsTheMasterWithoutWritingItBack)
{
    Rig rig;
    // Set before open(), so the column has to take over the master's current level while it is
    // being built; the test pumps no messages before the first check.
    rig.master.setMasterDb(-12.0f);
    auto& column = rig.open();
    EXPECT_NEAR(column.masterFader.getValue(), -12.0, 1e-6);
    ASSERT_NE(column.masterMeter, nullptr);
    ASSERT_NE(column.limiterMeter, nullptr);

    // A change made elsewhere (the main window's fader) reaches the column by message.
    rig.master.setMasterDb(4.5f);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return std::abs(column.masterFader.getValue() - 4.5) < 1e-6; }, 2000));
    // The flag must be down again once the column has followed the master, because the user's move
    // below counts on the fader's callback reaching the master.
    EXPECT_FALSE(column.suppressMasterFaderCallback);
    // 4.5 dB lies above the 3 dB bound, hence the red text.
    EXPECT_EQ(boxColour(column.masterFader), juce::Colour(0xffd83a3a));

    // The user's move writes the master.
    column.masterFader.setValue(-20.0, juce::sendNotificationSync);
    EXPECT_NEAR(rig.master.getMasterDb(), -20.0f, 1e-4f);
    EXPECT_EQ(column.masterFader.getTextFromValue(-60.0), juce::String::fromUTF8("\xe2\x88\x92\xe2\x88\x9e dB"));
    EXPECT_EQ(column.masterFader.getTextFromValue(10.0), "+10.0 dB");
    EXPECT_NEAR(column.masterFader.getDoubleClickReturnValue(), 0.0, 1e-9);
    EXPECT_EQ(boxText(column.masterFader), "-20.0 dB");
    // -6 dB sits in the middle of the travel.
    EXPECT_NEAR(column.masterFader.valueToProportionOfLength(-6.0), 0.5, 1e-6);
}

TEST_F(MasterColumnControls, FaderTextColourFollowsTheLevel)
{
    Rig rig;
    auto& column = rig.open();
    // The levels sit on both sides of each bound: 3.1 is red, 3.0 and 0.1 are amber, and 0.0 and
    // below keep the plain text colour. An argb of 0 marks that plain case, whose translucent
    // white is built in the loop.
    const std::pair<double, juce::uint32> cases[] = { { 3.1, 0xffd83a3a }, { 3.0, 0xffe0a83a }, { 0.1, 0xffe0a83a },
                                                      { 0.0, 0 },          { -30.0, 0 } };
    for (const auto& [db, argb] : cases)
    {
        column.masterFader.setValue(db, juce::sendNotificationSync);
        const auto expected = argb != 0 ? juce::Colour(argb) : juce::Colours::white.withAlpha(0.85f);
        EXPECT_EQ(boxColour(column.masterFader), expected) << db;
    }
}

TEST_F(MasterColumnControls, AutoEqAndPunchSwitchTheMasterAndNameTheirState)
{
    Rig rig;
    auto& column = rig.open();
    // The button texts depend on the two values given here, and autoEqLabel() is called after each
    // change of them to renew the texts of both buttons, the punch button's included.
    column.setLayoutFacts(false, 622);
    column.autoEqLabel();
    EXPECT_EQ(column.masterAutoEqButton.getButtonText(), juce::String::fromUTF8("AUTO EQ \xc2\xb7 OFF"));

    // triggerClick() posts the click as a message instead of running it on the spot, so the
    // master's new state has to be awaited.
    column.masterAutoEqButton.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return rig.master.isAutoEqEnabled(); }, 2000));
    EXPECT_EQ(column.masterAutoEqButton.getButtonText(), juce::String::fromUTF8("AUTO EQ \xc2\xb7 ON"));
    column.masterPunchButton.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return rig.master.isPunchEnabled(); }, 2000));
    EXPECT_EQ(column.masterPunchButton.getButtonText(), juce::String::fromUTF8("PESO \xc2\xb7 ON"));

    // Switched off elsewhere: the button follows the master.
    rig.master.setAutoEqEnabled(false);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !column.masterAutoEqButton.getToggleState(); }, 2000));

    // With true the texts lose their state, and with false and 379 they shrink to the short forms.
    // Auto EQ is off and punch is on at this point, and neither text tells.
    column.setLayoutFacts(true, 622);
    column.autoEqLabel();
    EXPECT_EQ(column.masterAutoEqButton.getButtonText(), "Auto EQ");
    EXPECT_EQ(column.masterPunchButton.getButtonText(), "Peso");
    column.setLayoutFacts(false, 379);
    column.autoEqLabel();
    EXPECT_EQ(column.masterAutoEqButton.getButtonText(), "EQ");
    EXPECT_EQ(column.masterPunchButton.getButtonText(), "PESO");
}

TEST_F(MasterColumnControls, WithoutAMasterNothingIsBoundAndClicksOnlyRenameTheButtons)
{
    // The rig still owns a MasterProcessor, but the host hands out null for it. That leaves
    // rig.master as a witness: anything written to it by mistake would show in the last two
    // checks.
    Rig rig(false);
    auto& column = rig.open();
    EXPECT_EQ(column.masterMeter, nullptr);
    EXPECT_EQ(column.limiterMeter, nullptr);
    EXPECT_EQ(boxText(column.masterFader), "+0.0 dB");
    EXPECT_EQ(boxText(column.reverbReturnSlider), "72%");
    column.masterFader.setValue(-3.0, juce::sendNotificationSync);
    column.masterAutoEqButton.triggerClick();
    // No change is expected, so there is no condition to wait for; a fixed spell of pumping gives
    // the posted click time to arrive before the master is checked.
    tavreltest::pumpFor(50);
    EXPECT_FALSE(rig.master.isAutoEqEnabled());
    EXPECT_NEAR(rig.master.getMasterDb(), 0.0f, 1e-6f);
}

TEST_F(MasterColumnControls, GlobalControlsDriveTheEngineParameters)
{
    Rig rig;
    auto& column = rig.open();
    const auto& globals = rig.engine->globalParameters();

    // Typing 80 in the return box sets 0.8.
    column.reverbReturnSlider.setValue(column.reverbReturnSlider.getValueFromText("80"), juce::sendNotificationSync);
    EXPECT_NEAR(globals.rvbreturn->get(), 0.8f, 1e-4f);
    EXPECT_EQ(column.reverbReturnSlider.getTextFromValue(0.72), "72%");
    EXPECT_NEAR(column.reverbReturnSlider.getDoubleClickReturnValue(), 0.72, 1e-9);

    column.globalTransposeKnob.setValue(-5.0, juce::sendNotificationSync);
    EXPECT_EQ(globals.gtransp->get(), -5);
    EXPECT_NEAR(column.globalTransposeKnob.getDoubleClickReturnValue(), 0.0, 1e-9);

    column.globalSustainButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(globals.gsus->get());

    // Inverting the pedal makes the engine announce a change (the strips show it).
    struct Counter : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++calls; }
    } counter;
    rig.engine->addChangeListener(&counter);
    column.pedalInvertButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(globals.pedinv->get());
    // The parameter is already set on return from the toggle, whereas the announcement needs the
    // message loop to run.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return counter.calls > 0; }, 2000));
    // The counter is declared after the rig and so destroyed before it; left registered, it would
    // be a dangling listener while the engine is torn down.
    rig.engine->removeChangeListener(&counter);

    // A preset chosen by the user reaches the engine; one set by the column itself does not.
    column.reverbPresetChooser.setSelectedId(9, juce::sendNotificationSync);
    // Combo box ids start at 1, since JUCE keeps 0 for no selection, so id 9 is preset index 8.
    EXPECT_EQ(globals.rvbpreset->getIndex(), 8);
    EXPECT_EQ(column.reverbPresetChooser.getText(), "Hall");
}

TEST_F(MasterColumnControls, ReverbEditWithNoReverbPlugInOpensThePresetList)
{
    Rig rig;
    auto& column = rig.open();
    int editorsOpened = 0;
    // The count shows whether the click took the plug-in editor route; with no reverb plug-in
    // loaded it must stay at 0 and the preset list must open instead.
    column.openPluginEditor = [&editorsOpened](int) { ++editorsOpened; };
    // The list is a popup window: under load the display's focus events can
    // dismiss it again at once, so a click that loses it that way is repeated.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    {
        column.reverbEditButton.triggerClick();
        opened = tavreltest::pumpUntil([&] { return column.reverbPresetChooser.isPopupActive(); }, 2000);
    }
    ASSERT_TRUE(opened);
    EXPECT_EQ(editorsOpened, 0);
    // The list is closed and its remaining messages are pumped while the column still exists.
    column.reverbPresetChooser.hidePopup();
    tavreltest::pumpFor(20);
}

TEST_F(MasterColumnControls, SendModeWithEveryReverbKnobClosedWarns)
{
    Rig rig;
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        tavrel::engine::setParameterValue(rig.engine->channelParameters(c).rvb, 0.0f);
    auto& column = rig.open();
    // State 1 makes slot 0 a send, shown as ENV, and state 0 makes slot 1 an insert, shown as INS.
    // The slots are changed directly in the engine, so reverbSendHint() is called to refresh the
    // buttons.
    rig.engine->getHostedPluginSlots().setInsertSlotState(0, 1);
    rig.engine->getHostedPluginSlots().setInsertSlotState(1, 0);
    column.reverbSendHint();

    auto& send = column.masterInsertModeButtons[0];
    auto& insert = column.masterInsertModeButtons[1];
    EXPECT_EQ(send.getButtonText(), "ENV");
    EXPECT_EQ(send.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff5a1420));
    EXPECT_EQ(send.findColour(juce::TextButton::textColourOffId), juce::Colours::white);
    EXPECT_TRUE(send.getTooltip().contains("NENHUM canal esta enviando"));
    EXPECT_EQ(insert.getButtonText(), "INS");
    EXPECT_EQ(insert.findColour(juce::TextButton::textColourOffId), juce::Colours::white.withAlpha(0.8f));
    EXPECT_TRUE(insert.getTooltip().startsWith("INSERT: o mix inteiro"));

    // One channel sending (the knob's smallest step) clears the warning at the next refresh.
    tavrel::engine::setParameterValue(rig.engine->channelParameters(5).rvb, 0.01f);
    column.reverbSendHint();
    EXPECT_EQ(send.findColour(juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
    EXPECT_EQ(send.findColour(juce::TextButton::textColourOffId), juce::Colour(0xffd9a23a));
    EXPECT_TRUE(send.getTooltip().startsWith("ENVIO: o plugin recebe a dose"));

    // The mode button swaps send and insert.
    send.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return send.getButtonText() == "INS"; }, 2000));
    // Route 0 is insert, so the engine has changed along with the button's text.
    EXPECT_EQ(rig.engine->getHostedPluginSlots().insertSlots().get(0)->route.load(), 0);
}

TEST_F(MasterColumnControls, EffectsAreListedOnceAndNamesThatRepeatCarryFormatAndMaker)
{
    Rig rig;
    using mastertest::describe;
    // Three of these six entries may appear as effects: both Comps and Delay. Keys belongs in the
    // instrument list, Bad is blacklisted and Refused is quarantined.
    rig.known.addType(describe("Comp", "Acme", "VST3", "/x/AcmeComp.vst3", "Fx|Dynamics", 11));
    rig.known.addType(describe("Comp", "", "", "/x/OtherComp.vst3", "Fx|Dynamics", 12));
    rig.known.addType(describe("Delay", "Acme", "VST3", "/x/Delay.vst3", "Fx|Delay", 13));
    rig.known.addType(describe("Keys", "Acme", "VST3", "/x/Keys.vst3", "Instrument|Synth", 14));
    rig.known.addType(describe("Bad", "Acme", "VST3", "/x/Bad.vst3", "Fx", 15));
    // Written in another letter case than the entry's own path, so the entry is left out only if
    // the comparison ignores case.
    rig.known.addToBlacklist("/X/BAD.vst3");
    rig.quarantine.add("/x/Refused.vst3");
    rig.known.addType(describe("Refused", "Acme", "VST3", "/x/Refused.vst3", "Fx", 16));
    auto& column = rig.open();

    juce::StringArray texts;
    // Index 0 is the "no effect" entry with id 1, so plug-ins begin at index 1 with id 2.
    for (int i = 1; i < column.masterInsertChoosers[0].getNumItems(); ++i)
    {
        texts.add(column.masterInsertChoosers[0].getItemText(i));
        EXPECT_EQ(column.masterInsertChoosers[0].getItemId(i), i + 1);
    }
    texts.sort(false);
    // Delay is unique and keeps its bare name. The two Comps gain format and maker, and the one
    // with both fields empty gets the "desconhecido" wording for each.
    EXPECT_EQ(texts.joinIntoString(";"), "Comp [Formato desconhecido | Fabricante desconhecido];Comp [VST3 | Acme];Delay");
    EXPECT_EQ(column.masterInsertChoosers[0].getItemText(0), "Sem efeito");
    EXPECT_EQ(column.masterInsertChoosers[0].getItemId(0), 1);
    ASSERT_EQ(column.instrumentPluginChoices.size(), 1);
    EXPECT_EQ(column.instrumentPluginChoices[0].name, "Keys");

    // Refreshing again lists nothing twice.
    column.refreshPluginChoices();
    EXPECT_EQ(column.effectPluginChoices.size(), 3);
}

TEST_F(MasterColumnControls, FirstChoiceFixesTheAutomaticModeFromTheCategory)
{
    Rig rig;
    using mastertest::describe;
    // Neither exists on disk: the mode is fixed before the load is tried.
    rig.known.addType(describe("Hall Verb", "Acme", "VST3", "/x/HallVerb.vst3", "Fx|Reverb", 21));
    // The category here is a plain "Fx", so the send mode expected for BigSky cannot come from the
    // category alone.
    rig.known.addType(describe("BigSky", "Acme", "VST3", "/x/Sky.vst3", "Fx", 22));
    rig.known.addType(describe("Squash", "Acme", "VST3", "/x/Squash.vst3", "Fx|Dynamics", 23));
    rig.open();
    const std::pair<const char*, int> cases[] = { { "Hall Verb", 1 }, { "BigSky", 1 }, { "Squash", 0 } };
    for (const auto& [name, route] : cases)
    {
        // -1 returns the slot to automatic before each pass. Without it the first choice would fix
        // route 1 for good, and Squash, which expects 0, would fail.
        rig.engine->getHostedPluginSlots().setInsertSlotState(1, -1);
        ASSERT_TRUE(rig.choose(1, name));
        EXPECT_EQ(rig.engine->getHostedPluginSlots().insertSlots().get(1)->route.load(), route) << name;
    }
    // Once fixed, a later choice keeps it.
    ASSERT_TRUE(rig.choose(1, "Hall Verb"));
    // Squash left the slot at 0. Hall Verb would give 1 in an automatic slot, so a 0 here shows
    // that the fixed mode was kept.
    EXPECT_EQ(rig.engine->getHostedPluginSlots().insertSlots().get(1)->route.load(), 0);
    // Waits for the slot's load to end before the rig is torn down; the outcome is not asserted,
    // as the mode is what this test is about.
    tavreltest::pumpUntil([&] { return !rig.engine->getHostedPluginSlots().insertSlots().get(1)->loadInFlight.load(); }, 5000);
}
} // namespace
