// The main window's pad panel hears the map engine: the notes mapped to pad
// tones and to the stop key reach the panel's "Parar" button, and a mapped
// note's pad action plays the pad and shows on the panel.
#include "main/MainComponent.h"

#include "main/AudioHost.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapState.h"
#include "midi/ui/MidiLearnPanel.h"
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

// A main window whose settings and data folders are the test's own, and its
// pad panel.
class MainWindowPadPanel : public ::testing::Test
{
protected:
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    MainComponent mc { true, nullptr };
    PadPanel* panel = padPanelOf(mc);
};
} // namespace

TEST_F(MainWindowPadPanel, NoteMapLabelsAndRefreshReachThePanel)
{
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getStopButton().getButtonText(), "Parar");

    auto& engine = mc.getAudioHost().getMidiMapEngine();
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

namespace
{
juce::StringArray menuTexts(const juce::PopupMenu& menu, juce::Array<bool>* enabled = nullptr)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        texts.add(it.getItem().text);
        if (enabled != nullptr)
            enabled->add(it.getItem().isEnabled);
    }
    return texts;
}
} // namespace

// The tone menu in the main window: "Aprender MIDI para este tom…" is offered
// while learn mode is off and, chosen, opens learn mode waiting for a note for
// the tone; once a note drives the tone the menu shows it with its input,
// channel and note on the detail line.
TEST_F(MainWindowPadPanel, ToneMenuLearnsWhileLearnIsOffAndShowsTheMappingsDetail)
{
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(mc.isLearnActive());

    const auto learnItem = juce::String::fromUTF8("Aprender MIDI para este tom…");
    juce::StringArray entries;
    juce::Array<bool> enabled;
    auto texts = menuTexts(padtonemenu::build(panel->toneMenuFacts(9), entries), &enabled);
    ASSERT_TRUE(texts.contains(learnItem)) << texts.joinIntoString("\n");
    EXPECT_TRUE(enabled[texts.indexOf(learnItem)]);
    EXPECT_FALSE(texts.contains(juce::String::fromUTF8("   ligue \"Mapear MIDI\" no topo da tela")));

    panel->handleToneMenuResult(9, padtonemenu::learnMidi);
    EXPECT_TRUE(mc.isLearnActive());
    auto& engine = mc.getAudioHost().getMidiMapEngine();
    {
        const juce::ScopedLock sl(engine.getState().mapDataLock);
        EXPECT_EQ(engine.getState().pendingLearnAction.kind(), MidiAction::padTone);
        EXPECT_EQ(engine.getState().pendingLearnAction.argument(), 9);
    }
    EXPECT_TRUE(mc.getLearnPanel()->getStatusDetail().contains("Pad A")) << mc.getLearnPanel()->getStatusDetail();

    // A note of a known keyboard now drives the tone.
    {
        const juce::ScopedLock sl(engine.getState().mapDataLock);
        engine.getState().noteMap[{ "midi:nowhere", 1, 60, false, "Teclado de Teste" }] =
            MidiAction::make(MidiAction::padTone, 9);
    }
    engine.getNoteMapDispatch().publishNoteMapToPad();
    texts = menuTexts(padtonemenu::build(panel->toneMenuFacts(9), entries));
    EXPECT_TRUE(texts.contains("   tecla atual: C3  (teclado desligado)")) << texts.joinIntoString("\n");
    EXPECT_TRUE(texts.contains(juce::String::fromUTF8("   Teclado de Teste • canal 1 • nota 60")))
        << texts.joinIntoString("\n");
}
