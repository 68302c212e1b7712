// The main window's undo and redo buttons drive the instrument editor's history:
// enabled from it on the housekeeping tick, and restoring the engine's value.
// Applying a live scene empties it: an undo after a recall would otherwise
// write a value of the previous song's sound into the new one.
#include "engine/TimbresProcessor.h"
#include "main/MainComponent.h"

#include "editor/TimbresEditor.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// One finished gesture on a channel's reverb send, as a knob drag makes it.
void editReverbSend(juce::AudioProcessor& engine, float value)
{
    for (auto* p : engine.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && ranged->getParameterID() == "rvb2")
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost(value);
            p->endChangeGesture();
        }
}
} // namespace

// The main window with its instrument page shown (in safe mode: nothing is written).
class MainWindowUndo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no X display (Xvfb) available";
        settings = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
        data = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        mc = std::make_unique<MainComponent>(true, nullptr);
        mc->setSize(1280, 720);
        mc->getPageHost().showSlotPage(0);
        if (!tavreltest::pumpUntil([&] { return (console = tavreltest::findComponent<TimbresEditor>(*mc)) != nullptr; }, 5000))
            GTEST_SKIP() << "no engine page in this setup";
    }
    void TearDown() override { mc.reset(); }

    tavreltest::TempDir dir;
    std::unique_ptr<tavreltest::ScopedEnv> settings, data;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<MainComponent> mc;
    TimbresEditor* console = nullptr;
};

TEST_F(MainWindowUndo, HeaderButtonsFollowAndDriveTheEditorHistory)
{
    auto& undo = mc->getHeader().undo;
    auto& redo = mc->getHeader().redo;
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !undo.isEnabled() && !redo.isEnabled(); }, 5000));

    // One gesture on a channel's reverb send, as a knob drag makes it.
    auto* engine = console->getAudioProcessor();
    juce::AudioProcessorParameter* rvb = nullptr;
    for (auto* p : engine->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && ranged->getParameterID() == "rvb3")
            rvb = p;
    ASSERT_NE(rvb, nullptr);
    const float before = rvb->getValue();
    rvb->beginChangeGesture();
    rvb->setValueNotifyingHost(0.8f);
    rvb->endChangeGesture();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return undo.isEnabled(); }, 5000));
    undo.triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(rvb->getValue(), before);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return redo.isEnabled(); }, 5000));
    redo.triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_FLOAT_EQ(rvb->getValue(), 0.8f);
}

TEST_F(MainWindowUndo, ApplyingAFilledOrAnEmptySceneClearsTheHistory)
{
    auto* engine = mc->findTimbresProcessor();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !engine->isBusyLoading(); }, 20000));
    ASSERT_EQ(mc->captureScene(0), SceneResult::Ok);

    struct Case
    {
        const char* what;
        int scene;
        SceneResult expected;
    };
    for (const auto& c : { Case { "filled scene", 0, SceneResult::Ok }, Case { "empty scene", 4, SceneResult::Empty } })
    {
        SCOPED_TRACE(c.what);
        editReverbSend(*engine, 0.6f);
        editReverbSend(*engine, 0.3f);
        ASSERT_TRUE(console->canUndo());
        EXPECT_EQ(mc->applyScene(c.scene, 0, false), c.expected);
        EXPECT_FALSE(console->canUndo());
        EXPECT_FALSE(console->canRedo());
    }
}
