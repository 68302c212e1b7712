// Ctrl+Z and Ctrl+Shift+Z on the editor's window undo and redo the player's
// last gesture exactly, and are left alone while the timbre picker is open.
#include "EditorRig.h"

#include "library/ui/TimbrePickerHost.h"

TEST(EditorUndoKeys, CtrlZUndoesAndCtrlShiftZRedoesAGesture)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    editortest::Sandbox sandbox;
    TimbresProcessor engine;
    editortest::EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    ASSERT_NE(e.editHistory, nullptr);
    EXPECT_FALSE(e.canUndo());

    // One gesture on channel 2's volume, as a fader drag makes it.
    juce::AudioProcessorParameter* vol = engine.channelParameters(2).vol;
    const float before = vol->getValue();
    vol->beginChangeGesture();
    vol->setValueNotifyingHost(0.25f);
    vol->setValueNotifyingHost(0.3f);
    vol->endChangeGesture();
    const float after = vol->getValue();
    EXPECT_TRUE(e.canUndo());

    const auto ctrl = juce::ModifierKeys::commandModifier;
    auto key = [&](juce::ModifierKeys mods) { return window.peer().handleKeyPress(juce::KeyPress('Z', mods, 'z')); };
    EXPECT_TRUE(key(ctrl));
    EXPECT_EQ(vol->getValue(), before);
    EXPECT_TRUE(e.canRedo());
    EXPECT_TRUE(key(juce::ModifierKeys(ctrl | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(vol->getValue(), after);

    // Without Ctrl, or with the picker open, the key is not the editor's.
    EXPECT_FALSE(e.keyPressed(juce::KeyPress('Z', {}, 'z')));
    e.openTimbrePicker(0);
    ASSERT_NE(e.picker().getOpenPicker(), nullptr);
    EXPECT_FALSE(e.keyPressed(juce::KeyPress('Z', ctrl, 'z')));
    EXPECT_EQ(vol->getValue(), after);
    e.closeSubPanel();
    // The main window's buttons reach the same history.
    e.undo();
    EXPECT_EQ(vol->getValue(), before);
    e.clearEditHistory();
    EXPECT_FALSE(e.canUndo());
    EXPECT_FALSE(e.canRedo());
}
