// The main window's pad panel hears the map engine: the notes mapped to pad
// tones and to the stop key reach the panel's "Parar" button, and a mapped
// note's pad action plays the pad and shows on the panel.
#include "main/MainComponent.h"

#include "main/AudioHost.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapState.h"
#include "pads/PadProcessor.h"
#include "pads/ui/PadPanel.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
PadPanel* padPanelOf(MainComponent& mc)
{
    for (auto* child : mc.getChildren())
        if (auto* panel = dynamic_cast<PadPanel*>(child))
            return panel;
    return nullptr;
}
} // namespace

TEST(MainWindowPadPanel, NoteMapLabelsAndRefreshReachThePanel)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settings("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    MainComponent mc(true, nullptr);
    auto* panel = padPanelOf(mc);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getStopButton().getButtonText(), "Parar");

    auto& engine = mc.getMidiMapEngine();
    {
        const juce::ScopedLock sl(engine.getState().mapDataLock);
        engine.getState().noteMap[{ "midi:nowhere", 1, 36, true, "Teclado" }] =
            MidiAction::make(MidiAction::padStop, -1);
    }
    engine.getNoteMapDispatch().publishNoteMapToPad();
    // Note 36 is "C1" in the map's naming; its input is not listened to.
    EXPECT_EQ(panel->getStopButton().getButtonText(), juce::String::fromUTF8("Parar  •  C1 (?)"));

    // A mapped note's action plays its tone on the pad and the panel shows it as MIDI's.
    auto* pad = mc.getAudioHost().getPadProcessor();
    ASSERT_NE(pad, nullptr);
    engine.getActionRunner().runMidiAction(MidiAction::make(MidiAction::padTone, 5));
    EXPECT_EQ(pad->getKey(), 5);
    EXPECT_EQ(panel->getCurrentKey(), 5);
    EXPECT_EQ(panel->getPlaySource(), 3) << "a key chosen outside the panel";
    engine.getActionRunner().runMidiAction(MidiAction::make(MidiAction::padStop, -1));
    EXPECT_EQ(pad->getKey(), -1);
    EXPECT_EQ(panel->getCurrentKey(), -1);
    EXPECT_FALSE(panel->getStopButton().isEnabled());
}
