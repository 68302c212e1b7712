// The main window's scene actions and its live panel on the real scene store:
// "NOVA" prepares the first empty scene (or says all are filled), the panel
// follows every change of the store, and taps set the active scene's tempo.
#include "engine/TimbresProcessor.h"
#include "main/LiveSceneActions.h"
#include "main/MainComponent.h"
#include "scenes/LiveScenePanel.h"
#include "scenes/SceneStore.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <thread>

// The main window on the real scene store, its engine ready.
class MainWindowSceneActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no X display (Xvfb) available";
        settingsDir = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
        dataDir = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
        owned = std::make_unique<MainComponent>(false, nullptr);
        auto* engine = owned->findTimbresProcessor();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return !engine->isBusyLoading(); }, 20000));
    }
    void TearDown() override { owned.reset(); }

    tavreltest::TempDir dir;
    std::unique_ptr<tavreltest::ScopedEnv> settingsDir, dataDir;
    std::unique_ptr<MainComponent> owned;
};

TEST_F(MainWindowSceneActions, NewSceneTapTempoAndThePanelFollowTheStore)
{
    auto& mc = *owned;
    auto& panel = mc.getLiveScenePanel();
    auto& actions = mc.getLiveSceneActions();

    // The actions come and go with the Live bar.
    EXPECT_FALSE(actions.isVisible());
    panel.setVisible(true);
    EXPECT_TRUE(actions.isVisible());
    panel.setVisible(false);
    EXPECT_FALSE(actions.isVisible());

    // A capture by the panel's GRAVAR after a tap on an empty scene.
    ASSERT_EQ(panel.onRecallScene(2), SceneResult::Empty);
    EXPECT_EQ(panel.getTargetIndex(), 2);
    ASSERT_EQ(panel.onSaveScene(2), SceneResult::Ok);
    EXPECT_TRUE(panel.isSceneUsed(2));
    EXPECT_EQ(panel.getActiveIndex(), 2);

    // "NOVA": the first empty scene becomes the prepared target.
    actions.getNewSceneButton().onClick();
    EXPECT_EQ(mc.getSceneStore().getPreparedEmptyScene(), 0);
    EXPECT_EQ(panel.getTargetIndex(), 0);
    EXPECT_EQ(panel.getRecordButton().getButtonText(), "SALVAR");

    // Taps 500 ms apart into the active scene.
    ASSERT_EQ(mc.applyScene(2, 0, false), SceneResult::Ok);
    juce::uint32 first = 0, last = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto now = juce::Time::getMillisecondCounter();
        // Each interval must stay one the tap counts (250 ms to 1.5 s): a busy
        // machine stretches the 500 ms by the file write, which is no fault.
        if (i > 0)
            ASSERT_TRUE(now - last >= 250 && now - last <= 1500) << "a tap interval of " << (now - last) << " ms";
        last = now;
        if (i == 0)
            first = last;
        actions.getTapTempoButton().onClick();
    }
    // The tempo of the three intervals as they were tapped.
    const double expected = 3 * 60000.0 / (double) (last - first);
    EXPECT_NEAR(mc.getSceneStore().getSlots()[2].bpm, expected, 1.5);

    // With every scene filled "NOVA" only says so.
    for (int i = 0; i < kSceneSlots; ++i)
        if (!mc.getSceneStore().getSlots()[(size_t) i].filled)
        {
            ASSERT_EQ(mc.captureScene(i), SceneResult::Ok);
        }
    actions.getNewSceneButton().onClick();
    EXPECT_EQ(panel.getWarningText(), "TODAS AS CENAS JA ESTAO PREENCHIDAS");
    tavreltest::pumpFor(300);
}

// LIMPAR on a used scene asks first; "Apagar" deletes it in the store, and the
// bar shows the scene empty only when the store's refresh says so.
TEST_F(MainWindowSceneActions, ADeleteFromTheBarGoesThroughTheQuestion)
{
    auto& mc = *owned;
    auto& panel = mc.getLiveScenePanel();
    ASSERT_EQ(mc.captureScene(5), SceneResult::Ok);
    ASSERT_TRUE(panel.isSceneUsed(5));

    panel.getClearButton().triggerClick();
    tavreltest::pumpFor(100);
    ASSERT_TRUE(panel.isClearArmed());
    panel.getSceneButton(5).triggerClick();
    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* w = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i));
                    w != nullptr && w->getName() == "Apagar cena 6")
                    box = w;
            return box != nullptr;
        },
        5000));
    EXPECT_FALSE(panel.isClearArmed());
    EXPECT_TRUE(panel.isSceneUsed(5)); // nothing changes before the answer
    juce::Button* erase = nullptr;
    for (auto* child : box->getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && b->getButtonText() == "Apagar")
            erase = b;
    ASSERT_NE(erase, nullptr);
    erase->triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !mc.getSceneStore().getSlots()[5].filled; }, 5000));
    EXPECT_FALSE(panel.isSceneUsed(5));
    EXPECT_EQ(panel.getActiveIndex(), -1);
    EXPECT_EQ(panel.getTargetIndex(), -1);
}
