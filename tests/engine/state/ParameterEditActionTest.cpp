/*
 * Runs an undoable parameter edit through juce::UndoManager and by direct calls, with a listener
 * counting what a host would see. The listener and the action share one atomic flag, which is up
 * while the action replays a value, so a replay can be told from a change the user made.
 */
#include "engine/state/ParameterEditAction.h"

#include <gtest/gtest.h>

namespace
{
// Records gestures and values as the host and the edit history's watcher see them.
struct Watcher : juce::AudioProcessorParameter::Listener
{
    std::atomic<bool>& applying;
    int gestureStarts = 0, gestureEnds = 0, recorded = 0, changes = 0;
    explicit Watcher(std::atomic<bool>& a) : applying(a) {}
    void parameterValueChanged(int, float) override
    {
        ++changes;
        if (!applying.load())
            ++recorded;
    }
    void parameterGestureChanged(int, bool starting) override { (starting ? gestureStarts : gestureEnds) += 1; }
};

TEST(ParameterEditAction, RecordedEditUndoesAndRedoesAsOneGestureEach)
{
    juce::AudioParameterFloat floatParameter("p", "P", 0.0f, 1.0f, 0.2f);
    juce::AudioProcessorParameter& parameter = floatParameter;
    std::atomic<bool> applying { false };
    Watcher watcher(applying);
    parameter.addListener(&watcher);

    parameter.setValueNotifyingHost(0.8f); // the user's own change
    // The set above ran with the flag down and was counted as a user change, so the counts start
    // again here.
    watcher.recorded = watcher.changes = 0;

    juce::UndoManager undo;
    undo.beginNewTransaction();
    // The undo manager owns the action. The last argument true means the change is already made:
    // perform() writes nothing and changes stays 0.
    undo.perform(new ParameterEditAction(applying, parameter, 0.2f, 0.8f, true));
    EXPECT_FLOAT_EQ(parameter.getValue(), 0.8f);
    EXPECT_EQ(watcher.changes, 0);

    ASSERT_TRUE(undo.undo());
    EXPECT_FLOAT_EQ(parameter.getValue(), 0.2f);
    EXPECT_EQ(watcher.gestureStarts, 1);
    EXPECT_EQ(watcher.gestureEnds, 1);
    ASSERT_TRUE(undo.redo());
    EXPECT_FLOAT_EQ(parameter.getValue(), 0.8f);
    EXPECT_EQ(watcher.gestureStarts, 2);
    EXPECT_EQ(watcher.recorded, 0); // the watcher ignored both replays
    EXPECT_FALSE(applying.load());

    // With false, perform() itself writes 0.5.
    ParameterEditAction fresh(applying, parameter, 0.8f, 0.5f, false);
    EXPECT_EQ(fresh.getSizeInUnits(), 10);
    EXPECT_TRUE(fresh.perform());
    EXPECT_FLOAT_EQ(parameter.getValue(), 0.5f);

    // A nested replay puts the outer mark back.
    applying.store(true);
    // The flag is up beforehand, so undo() must restore its earlier value, not simply clear it.
    fresh.undo();
    EXPECT_TRUE(applying.load());
    parameter.removeListener(&watcher);
}
} // namespace
