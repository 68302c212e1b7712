// The edit history over the real engine's parameters, driven by change gestures
// as a host or a control attachment makes them (begin, values, end) on the
// message thread, which is the test's own thread.
#include "EditHistoryTestSupport.h"

#include "editor/history/ParameterEditHistory.h"
#include "engine/TimbresProcessor.h"
#include "engine/state/NordPanelParameter.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using edithistorytest::engineValue;
using edithistorytest::findParameter;
using edithistorytest::gesture;

namespace
{
class EditHistoryOnEngine : public ::testing::Test
{
protected:
    TimbresProcessor engine;
    std::unique_ptr<ParameterEditHistory> history = ParameterEditHistory::attach(engine.getParameters());

    juce::RangedAudioParameter& param(const juce::String& id)
    {
        auto* p = findParameter(engine, id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    int undoAll()
    {
        int steps = 0;
        while (history->canUndo() && steps < 1000)
        {
            history->undo();
            ++steps;
        }
        return steps;
    }
};

TEST_F(EditHistoryOnEngine, FaderDragIsOneStepThatRestoresTheStartExactly)
{
    auto& vol = param("vol0");
    vol.setValueNotifyingHost(vol.convertTo0to1(1.0f));
    ASSERT_FALSE(history->canUndo()); // a change without a gesture is not an edit

    // One drag through many intermediate values, ending at 0.5.
    gesture(vol,
            { vol.convertTo0to1(0.9f), vol.convertTo0to1(0.71f), vol.convertTo0to1(0.63f), vol.convertTo0to1(0.5f) });
    EXPECT_EQ(engineValue(vol), 0.5f);
    ASSERT_TRUE(history->canUndo());
    EXPECT_EQ(history->getUndoDescription(), vol.getName(80));

    history->undo();
    EXPECT_EQ(engineValue(vol), 1.0f);
    EXPECT_FALSE(history->canUndo()); // the intermediate values were not steps
    ASSERT_TRUE(history->canRedo());
    history->redo();
    EXPECT_EQ(engineValue(vol), 0.5f);
    EXPECT_FALSE(history->canRedo());
}

TEST_F(EditHistoryOnEngine, MuteClickedTwiceIsTwoSteps)
{
    auto& mute = param("mute3");
    ASSERT_EQ(engineValue(mute), 0.0f);
    gesture(mute, { 1.0f });
    gesture(mute, { 0.0f });
    EXPECT_EQ(undoAll(), 2);
    EXPECT_EQ(engineValue(mute), 0.0f);
    history->redo();
    EXPECT_EQ(engineValue(mute), 1.0f);
    history->redo();
    EXPECT_EQ(engineValue(mute), 0.0f);
}

TEST_F(EditHistoryOnEngine, NewEditAfterUndoDropsTheRedoStep)
{
    auto& vol = param("vol1");
    auto& rvb = param("rvb1");
    gesture(vol, { vol.convertTo0to1(0.4f) });
    history->undo();
    ASSERT_TRUE(history->canRedo());
    gesture(rvb, { 0.8f });
    EXPECT_FALSE(history->canRedo());
    EXPECT_EQ(history->getUndoDescription(), rvb.getName(80));
    EXPECT_EQ(undoAll(), 1);
    EXPECT_EQ(engineValue(vol), 1.0f);
}

TEST_F(EditHistoryOnEngine, KeepsOnlyTheLastFiftyOfSixtyEdits)
{
    auto& vol = param("vol2");
    vol.setValueNotifyingHost(vol.convertTo0to1(0.0f));
    for (int i = 1; i <= 60; ++i)
        gesture(vol, { vol.convertTo0to1(0.02f * (float) i) });
    EXPECT_EQ(engineValue(vol), 1.2f);

    EXPECT_EQ(undoAll(), 50);
    // Edits 1..10 were dropped: the oldest left began at the value edit 10 set.
    EXPECT_EQ(engineValue(vol), 0.2f);
    int redone = 0;
    while (history->canRedo() && redone < 100)
    {
        history->redo();
        ++redone;
    }
    EXPECT_EQ(redone, 50);
    EXPECT_EQ(engineValue(vol), 1.2f);
}

TEST_F(EditHistoryOnEngine, GestureWithoutChangeRecordsNothing)
{
    auto& vol = param("vol4");
    gesture(vol, {}); // a click and release without movement
    gesture(vol, { vol.getValue() });
    // Moved away and back within one drag: it ends where it began.
    gesture(vol, { vol.convertTo0to1(0.3f), vol.getValue() });
    EXPECT_FALSE(history->canUndo());

    // The smallest change recorded is 0.000001 of the range (a continuous panel
    // parameter shows it without snapping).
    NordPanelParameter* panel = nullptr;
    for (auto* p : engine.getParameters())
        if ((panel = dynamic_cast<NordPanelParameter*>(p)) != nullptr)
            break;
    ASSERT_NE(panel, nullptr);
    panel->setValueNotifyingHost(0.5f);
    gesture(*panel, { 0.5f + 0.0000006f });
    EXPECT_FALSE(history->canUndo());
    gesture(*panel, { 0.5f + 0.000003f });
    EXPECT_TRUE(history->canUndo());
}

TEST_F(EditHistoryOnEngine, UndoRestoresTheGestureStartWhateverChangedSince)
{
    auto& vol = param("vol5");
    gesture(vol, { vol.convertTo0to1(0.5f) });
    // Automation or a MIDI mapping moves it without a gesture: not a step.
    vol.setValueNotifyingHost(vol.convertTo0to1(0.3f));
    EXPECT_EQ(engineValue(vol), 0.3f);

    history->undo();
    EXPECT_EQ(engineValue(vol), 1.0f);
    EXPECT_FALSE(history->canUndo());
    history->redo();
    EXPECT_EQ(engineValue(vol), 0.5f);
}

// Undo and redo each reach the host and the other listeners as one ordinary
// gesture, and recording an edit does not touch the value.
TEST_F(EditHistoryOnEngine, UndoAndRedoAreOneHostGestureEachAndAddNoStep)
{
    auto& rvb = param("rvb6");
    edithistorytest::GestureProbe probe(rvb);
    gesture(rvb, { 0.2f, 0.6f });
    EXPECT_EQ(probe.starts, 1);
    EXPECT_EQ(probe.values, 2); // recording wrote nothing

    history->undo();
    EXPECT_EQ(probe.starts, 2);
    EXPECT_EQ(probe.ends, 2);
    EXPECT_EQ(probe.values, 3);
    EXPECT_FALSE(history->isApplying());
    EXPECT_FALSE(history->canUndo()); // the undo's own gesture was not recorded
    EXPECT_TRUE(history->canRedo());

    history->redo();
    EXPECT_EQ(probe.starts, 3);
    EXPECT_EQ(probe.values, 4);
    EXPECT_EQ(engineValue(rvb), param("rvb6").convertFrom0to1(0.6f));
    EXPECT_TRUE(history->canUndo());
    EXPECT_FALSE(history->canRedo()); // nor was the redo's
}

TEST_F(EditHistoryOnEngine, GesturesFromOtherThreadsAreNotRecorded)
{
    auto& vol = param("vol7");
    std::thread host([&] { gesture(vol, { vol.convertTo0to1(0.25f) }); });
    host.join();
    EXPECT_EQ(engineValue(vol), 0.25f);
    EXPECT_FALSE(history->canUndo());
}

// A scene recall restores the engine state without gestures; the host then
// clears the history, so nothing from before the recall can be undone into it.
TEST_F(EditHistoryOnEngine, ClearedAfterASceneIsApplied)
{
    auto& vol = param("vol8");
    auto& mute = param("mute8");
    juce::MemoryBlock scene;
    gesture(vol, { vol.convertTo0to1(0.8f) });
    engine.getStateInformation(scene); // the scene holds 0.8, not muted

    gesture(vol, { vol.convertTo0to1(0.2f) });
    gesture(mute, { 1.0f });
    engine.setStateInformation(scene.getData(), (int) scene.getSize());
    ASSERT_EQ(engineValue(vol), 0.8f);
    ASSERT_EQ(engineValue(mute), 0.0f);
    EXPECT_EQ(history->getUndoDescription(), mute.getName(80)); // the recall added no step

    history->clear();
    EXPECT_FALSE(history->canUndo());
    EXPECT_FALSE(history->canRedo());
    history->undo();
    history->redo();
    EXPECT_EQ(engineValue(vol), 0.8f);
    EXPECT_EQ(engineValue(mute), 0.0f);

    // Edits after the recall are recorded as before.
    gesture(mute, { 1.0f });
    history->undo();
    EXPECT_EQ(engineValue(mute), 0.0f);
}

// Every parameter of the engine: a drag away from its value and back through
// undo and redo lands on exactly the value it had (the stored plain value, with
// the range's snapping and mapping in between).
TEST_F(EditHistoryOnEngine, EveryEngineParameterUndoesAndRedoesExactly)
{
    int covered = 0;
    for (auto* p : engine.getParameters())
    {
        const juce::String name = p->getName(200);
        const float before = engineValue(*p);
        const float start = p->getValue();
        const float target = start < 0.5f ? 0.73f : 0.21f;
        gesture(*p, { 0.5f * (start + target), target });
        const float after = engineValue(*p);
        if (after == before)
        {
            ADD_FAILURE() << name << ": the drag did not change it";
            continue;
        }
        ASSERT_TRUE(history->canUndo()) << name;
        EXPECT_EQ(history->getUndoDescription(), name.substring(0, 80));

        history->undo();
        EXPECT_EQ(engineValue(*p), before) << name;
        EXPECT_EQ(p->getValue(), start) << name;
        EXPECT_FALSE(history->canUndo()) << name << ": one drag, one step";
        history->redo();
        EXPECT_EQ(engineValue(*p), after) << name;
        history->undo();
        history->clear();
        ++covered;
    }
    EXPECT_EQ(covered, engine.getParameters().size());
}

TEST_F(EditHistoryOnEngine, NewHistoryStartsEmptyAndAnOldOneStopsListening)
{
    auto& vol = param("vol9");
    gesture(vol, { vol.convertTo0to1(0.6f) });
    ASSERT_TRUE(history->canUndo());

    // The editor closes and opens again: its history goes first, a new one starts empty.
    history.reset();
    gesture(vol, { vol.convertTo0to1(0.4f) }); // no watch of the old history is left to hear it
    history = ParameterEditHistory::attach(engine.getParameters());
    EXPECT_FALSE(history->canUndo());
    gesture(vol, { vol.convertTo0to1(0.3f) });
    history->undo();
    EXPECT_EQ(engineValue(vol), 0.4f);
}
} // namespace

namespace
{
// A parameter that keeps whatever it is given, as a faulty or foreign one may.
struct RawParameter : juce::AudioProcessorParameter
{
    juce::String name;
    float value = 0.5f;
    explicit RawParameter(juce::String n) : name(std::move(n)) {}
    float getValue() const override { return value; }
    void setValue(float v) override { value = v; }
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName(int maximumLength) const override { return name.substring(0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String& text) const override { return text.getFloatValue(); }
};

TEST(EditHistoryOnAnyProcessor, SkipsMissingParametersRecordsNoNonFiniteValueAndCutsLongNames)
{
    tavreltest::StubProcessor processor;
    auto* raw = new RawParameter(juce::String::repeatedString("Nome longo ", 10).trim());
    processor.addParameter(raw);
    auto list = processor.getParameters();
    list.add(nullptr);
    auto history = ParameterEditHistory::attach(list);

    gesture(*raw, { std::numeric_limits<float>::quiet_NaN() });
    gesture(*raw, { std::numeric_limits<float>::infinity() });
    EXPECT_FALSE(history->canUndo());

    raw->setValueNotifyingHost(0.25f);
    gesture(*raw, { 0.75f });
    ASSERT_TRUE(history->canUndo());
    EXPECT_EQ(history->getUndoDescription(), raw->name.substring(0, 80));
    EXPECT_EQ(history->getUndoDescription().length(), 80);
    history->undo();
    EXPECT_EQ(raw->getValue(), 0.25f);
}
} // namespace
