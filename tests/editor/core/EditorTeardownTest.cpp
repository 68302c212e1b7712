// Closing the instrument page while loads are in flight: the editor goes at once
// (well under 2 s), the loads finish in the engine, and their completions find
// the editor gone and do nothing (the sanitizer build runs this binary too).
#include "EditorRig.h"

#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "library/LibrarySandbox.h"
#include "tests/engine/hosted/TestPlugins.h"

TEST(EditorTeardown, ClosingWhileLoadsAreInFlight)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    librarytest::Sandbox box;
    const bool haveSox =
        librarytest::soxAvailable()
        && librarytest::soxTone(box.live.getChildFile("Pads/Warm Air/Warm Air-A3-V127-1.wav"), 440.0, 3.0);
    hostedtest::Hosting hosting;
    TimbresProcessor engine;
    hosting.link(engine);
    engine.prepareToPlay(48000.0, 480);
    if (haveSox)
    {
        ASSERT_TRUE(
            tavreltest::pumpUntil([&] { return engine.getTimbreLoader().reloads().timbreList().size() == 1; }, 20000));
    }
    ASSERT_NE(hosting.scan("TavrelTestSynth"), nullptr);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        auto window = std::make_unique<editortest::EditorWindow>(engine);
        ASSERT_NE(window->editor, nullptr);
        auto& e = *window->editor;
        ASSERT_EQ(e.instrumentChoices().instrumentPlugins.size(), 1);
        // A plug-in load, a library load and the picker open, then the page closes.
        e.strip(round).instrumentChooser.setSelectedId(StripActions::pluginBaseId, juce::sendNotificationSync);
        if (haveSox)
            e.strip(7 + round).instrumentChooser.setSelectedId(StripActions::libraryBaseId, juce::sendNotificationSync);
        e.openTimbrePicker(10);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        window.reset();
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 2000.0);

        // The loads complete without an editor to tell.
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getChannelProcessor(round) != nullptr; }, 15000));
        if (haveSox)
        {
            ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getTimbreLoader().pendingLoads() == 0; }, 15000));
        }
        tavreltest::pumpFor(100);
    }
    // The engine plays on after its editors went.
    const auto out = hostedtest::render(engine, hostedtest::noteOn(69), 0.3, 48000.0, 480);
    EXPECT_GT(hostedtest::rms(out, 0, 4800, out.getNumSamples()), 0.02);
    engine.releaseResources();
}
