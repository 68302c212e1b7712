// The main window's performance session panel: hidden with an empty area
// until it is opened, refreshed from the scene store when it is, and its
// controls reach the engine, the pads and the store.
#include "engine/TimbresProcessor.h"
#include "main/MainComponent.h"
#include "midi/MidiLearnTarget.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "scenes/PerformanceSessionPanel.h"
#include "scenes/SceneStore.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace perfpanelwiring
{
bool press(juce::Button& b)
{
    if (!b.isVisible() || !b.isEnabled())
        return false;
    b.triggerClick();
    tavreltest::pumpFor(30);
    return true;
}

juce::RangedAudioParameter* parameterOf(juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(param); r != nullptr && r->getParameterID() == id)
            return r;
    return nullptr;
}

TEST(MainWindowPerformancePanel, HiddenUntilOpenedThenJoinedToEngineStoreAndPads)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settings("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    MainComponent mc(true, nullptr);
    mc.setSize(1280, 720);
    auto* panel = mc.getPerformancePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->getBounds().isEmpty());

    // Knobs and the pad volume are learn targets of the synth pad and the pad.
    auto* synth = mc.getAudioHost().getPadSynthProcessor();
    auto* pad = mc.getAudioHost().getPadProcessor();
    ASSERT_NE(synth, nullptr);
    ASSERT_NE(pad, nullptr);
    const auto& reverbKnob = panel->getMacroKnob(1);
    EXPECT_TRUE(reverbKnob.getProperties().contains(MidiLearnTarget::processorProperty()));
    EXPECT_EQ(MidiLearnTarget::taggedProcessor(reverbKnob), synth);
    EXPECT_EQ(MidiLearnTarget::taggedProcessor(panel->getPadVolumeSlider()), pad);

    // A scene in the store and a setlist: the opened panel shows the store's copies.
    auto& store = mc.getSceneStore();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !mc.findTimbresProcessor()->isBusyLoading(); }, 20000));
    ASSERT_EQ(mc.captureScene(2), SceneResult::Ok);
    SceneSetlist list;
    list.scenes[0] = 2;
    list.size = 1;
    store.setSetlist(list);
    mc.openPerformancePanel(0);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getBounds(), mc.getLayout().content.withTrimmedTop(mc.getLayout().headerHeight));
    EXPECT_EQ(panel->getSetlist().size, 1);
    EXPECT_EQ(panel->getActiveIndex(), 2);
    EXPECT_TRUE(panel->getSlots()[2].filled);

    // The knob turns the synth pad's macro parameter.
    auto* reverb = parameterOf(*synth, "padMacroReverb");
    ASSERT_NE(reverb, nullptr);
    panel->getMacroKnob(1).setValue(0.9, juce::sendNotificationSync);
    EXPECT_NEAR(reverb->convertFrom0to1(reverb->getValue()), 0.9f, 1e-3f);

    // Transpose, sustain and pad volume reach the engine and the pad.
    auto* engine = mc.findTimbresProcessor();
    ASSERT_TRUE(press(panel->getButton(PerformanceSessionPanel::transposeUpButton)));
    ASSERT_TRUE(press(panel->getButton(PerformanceSessionPanel::transposeUpButton)));
    EXPECT_EQ(engine->globalParameters().gtransp->get(), 2);
    ASSERT_TRUE(press(panel->getButton(PerformanceSessionPanel::sustainButton)));
    EXPECT_TRUE(engine->globalParameters().gsus->get());
    panel->getPadVolumeSlider().setValue(1.2, juce::sendNotificationSync);
    EXPECT_NEAR(pad->getGain(), 1.2f, 1e-3f);

    // The store's refresh keeps the controls where the engine is.
    mc.refreshPerformancePanel();
    EXPECT_EQ(panel->getTranspose(), 2);
    EXPECT_TRUE(panel->isSustainOn());

    // A layer tile selects the channel and closes the panel.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = panel->getStageLayout().tiles[3].getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    panel->mouseDown(juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      panel, panel, now, at, now, 1, false));
    EXPECT_EQ(engine->selectedChannel.load(), 3);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->getBounds().isEmpty());
}
} // namespace perfpanelwiring
