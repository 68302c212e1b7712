// The pad editor page in the real main window under Xvfb: a library pad on a
// channel, the editor button on that channel's strip in the instrument editor opens the
// page for it (through the engine's host), its close button hides it again;
// a screenshot of the main window with the page.
#include "main/MainComponent.h"

#include "editor/TimbresEditor.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SampleFiles.h"
#include "pads/ui/PadEditorPanel.h"
#include "pads/ui/SamplePadEditorPanel.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace padeditorpage
{
struct MouseOn
{
    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
    void click(juce::Component& target)
    {
        const auto at = window.getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
        for (auto mods :
             { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        {
            window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                               juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation, time);
            time += 20;
        }
        time += 1000;
        tavreltest::pumpFor(50);
    }
};
} // namespace padeditorpage

TEST(PadEditorPage, StripButtonOfAPadChannelOpensTheEditorForThatChannel)
{
    using namespace padeditorpage;
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv home { "HOME", dir.file().getFullPathName() };
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", (dir / "settings").getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName() };
    juce::ScopedJuceInitialiser_GUI gui;
    auto mc = std::make_unique<MainComponent>(true, nullptr);
    mc->setSize(1440, 900);
    mc->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    mc->setVisible(true);
    mc->getPageHost().showSlotPage(0);
    TimbresEditor* console = nullptr;
    if (!tavreltest::pumpUntil([&] { return (console = tavreltest::findComponent<TimbresEditor>(*mc)) != nullptr; }, 5000))
        GTEST_SKIP() << "no engine page in this setup";
    auto* engine = mc->findTimbresProcessor();
    auto* padEditor = tavreltest::findComponent<PadEditorPanel>(*mc);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(padEditor, nullptr);
    EXPECT_FALSE(padEditor->isVisible());

    // A library pad on channel 4 (index 3), as the timbre picker loads it.
    const double rate = 48000.0;
    const auto wav = dir / "Airy-A3-V127-1.wav";
    ASSERT_TRUE(tavreltest::writeSampleFile(wav, tavreltest::sineBuffer(1, 24000, rate, 440.0, 0.5f), rate));
    TimbreEntry airy;
    airy.name = "Airy";
    airy.category = "PADS";
    airy.pack = airy.path = "Lib";
    airy.files.add(wav.getFullPathName());
    auto& reloads = engine->getTimbreLoader().reloads();
    reloads.pianoSubstitutionBlocked = true;
    reloads.installTimbreList({ airy });
    engine->getTimbreLoader().startTimbreLoadWorker(3, airy, true);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine->getChannelSoundName(3) == "Airy"; }, 10000));
    auto& button = console->strip(3).openButton;
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return button.isShowing(); }, 5000));

    // Without a sound card the window shows its "Sem áudio" notice first; the user closes it.
    while (auto* notice = juce::Component::getCurrentlyModalComponent())
        notice->exitModalState(0);
    tavreltest::pumpFor(50);
    MouseOn mouse { *mc };
    mouse.click(button);
    ASSERT_TRUE(mc->isPadEditorShown());
    EXPECT_TRUE(padEditor->isShowing());
    EXPECT_EQ(padEditor->openedChannel, 3);
    auto& samples = padEditor->getSamplePadEditor();
    EXPECT_EQ(samples.getTimbresProcessor(), engine);
    EXPECT_EQ(samples.getChannel(), 3);
    EXPECT_TRUE(padEditor->isSamplePageActive());
    ASSERT_GE(samples.getSelectedRow(), 0);
    EXPECT_EQ(samples.getPadEntries()[(size_t) samples.getSelectedRow()].name, "Airy");
    EXPECT_TRUE(mc->getHeader().pad.getToggleState());
    tavreltest::writePng(mc->createComponentSnapshot(mc->getLocalBounds()),
                         tavreltest::reviewShotFile("main_window_pad_editor.png"));

    mouse.click(padEditor->closeButton);
    EXPECT_FALSE(mc->isPadEditorShown());
    EXPECT_FALSE(padEditor->isVisible());
    EXPECT_FALSE(samples.isActive());
    EXPECT_FALSE(mc->getHeader().pad.getToggleState());

    // Opened without a channel, the page keeps the channel it had.
    samples.getChannelChooser().setSelectedId(6, juce::sendNotificationSync);
    mc->openPadEditor(-1, {});
    EXPECT_TRUE(padEditor->isShowing());
    EXPECT_EQ(padEditor->openedChannel, -1);
    EXPECT_EQ(samples.getChannel(), 5);
    mouse.click(padEditor->closeButton);
    EXPECT_FALSE(mc->isPadEditorShown());

    mc->removeFromDesktop();
    mc.reset();
}
