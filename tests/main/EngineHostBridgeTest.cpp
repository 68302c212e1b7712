/*
 * Drives the bridge between engine and host against a real AudioHost and checks both ends: what
 * the bridge answers, and what the host's pad processors then hold. The fixture builds the host
 * first and the bridge on a reference to it, and the bridge object outlives the host at teardown.
 * The cases move from normal use through a closing host to a destroyed one, then to the link of an
 * engine in a slot and to a detached bridge. In the pad calls a key of -1 stands for no key.
 */
#include "main/EngineHostBridge.h"

#include "engine/TimbresProcessor.h"
#include "main/GraphSlots.h"
#include "main/AudioHost.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "support/TestEnv.h"

#include "SlotsRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
class BridgeFixture : public ::testing::Test
{
protected:
    // The two variables are set before the host is constructed, so they are already in place for
    // whatever its constructor reads. Both name the same temporary folder.
    void SetUp() override
    {
        ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
        mc = std::make_unique<AudioHost>(true, nullptr);
        cb = std::make_shared<EngineHostBridge>(*mc, EngineHostBridge::Links {});
    }
    // The host goes while the variables still point at the temporary folder. A test may have reset
    // it already; resetting an empty pointer does nothing.
    void TearDown() override
    {
        mc.reset();
        ::unsetenv("TAVRELDAW_QA_SETTINGS_DIR");
        ::unsetenv("TAVRELDAW_QA_DATA_DIR");
    }
    tavreltest::TempDir dir;
    std::unique_ptr<AudioHost> mc;
    std::shared_ptr<EngineHostBridge> cb;
};
} // namespace

// Switching the pads off hides the key but keeps it for resuming: after key 3, off reads -1 and on
// reads 3 again. Keys above the range end at 11, so 40 becomes 11, and negative ones become -1.
TEST_F(BridgeFixture, PadKeyStatusAndSwitchFollowTheContinuousPad)
{
    EXPECT_EQ(cb->currentPadKey(), -1);
    EXPECT_EQ(cb->padStatusText(), "Ambience Heaven"); // no key: the synth pad's program
    cb->setPadKey(3);
    EXPECT_EQ(cb->currentPadKey(), 3);
    EXPECT_EQ(cb->padStatusText(), "Pad Continuo (D#)");
    EXPECT_TRUE(cb->anyPadOn());
    cb->setPadsOn(false);
    EXPECT_EQ(cb->currentPadKey(), -1);
    EXPECT_EQ(cb->padStatusText(), "Pad Continuo (D#)"); // the saved key
    EXPECT_TRUE(cb->padResumable());
    cb->setPadsOn(true);
    EXPECT_EQ(cb->currentPadKey(), 3);
    cb->setPadKey(40);
    EXPECT_EQ(cb->currentPadKey(), 11);
    cb->setPadKey(-5);
    EXPECT_EQ(cb->currentPadKey(), -1);
    EXPECT_EQ(EngineHostBridge::keyName(12), "ON");
}

TEST_F(BridgeFixture, LevelsAndToneControls)
{
    EXPECT_NEAR(cb->padVolume(), 0.9f, 1e-6f);
    EXPECT_NEAR(cb->padCutoff(), 1.0f, 1e-6f);
    cb->setPadKey(0);
    // Level and volume are two scales for one setting: level 127 stands for volume 1.5 and must
    // read back as 127.
    cb->setPadLevel(127);
    EXPECT_NEAR(mc->getPadProcessor()->padVolume->get(), 1.5f, 1e-5f);
    EXPECT_EQ(cb->padLevel(), 127);
    // A value beyond the range still returns true; the cutoff reads 1.0 afterwards.
    EXPECT_TRUE(cb->setPadCutoff(2.0f));
    EXPECT_NEAR(cb->padCutoff(), 1.0f, 1e-6f);
    EXPECT_TRUE(cb->setPadCutoff(0.25f));
    EXPECT_NEAR(cb->padCutoff(), 0.25f, 1e-6f);

    // Without the continuous pad in use the synth pad's level is used.
    cb->setPadKey(-1);
    cb->setPadLevel(0);
    EXPECT_EQ(cb->padLevel(), 0);
    // No key is left to resume after setPadKey(-1), so switching on starts the synth pad's engine
    // instead.
    cb->setPadsOn(true);
    EXPECT_TRUE(mc->getPadSynthProcessor()->isEngineEnabled());
}

// Every bridge operation that changes the continuous pad leaves the pad
// window showing it: the window reads the pad again once per change.
TEST_F(BridgeFixture, EveryPadChangeFromThePanelRefreshesThePadWindow)
{
    int refreshes = 0;
    mc->padPageHooks.refresh = [&refreshes] { ++refreshes; };
    // One row of the table: a label for failure messages, the call to make and the key expected
    // after it.
    struct Step
    {
        const char* what;
        std::function<void()> run;
        int key; // the pad's key afterwards
    };
    // The order matters, because each row starts from the state the row above left. "pads on"
    // expects 4 only because "set key" chose it, and panic comes last since it leaves no key for
    // the level, volume and cutoff rows.
    const Step steps[] = {
        { "set key", [this] { cb->setPadKey(4); }, 4 },
        { "pads off", [this] { cb->setPadsOn(false); }, -1 },
        { "pads on", [this] { cb->setPadsOn(true); }, 4 },
        { "level", [this] { cb->setPadLevel(64); }, 4 },
        { "volume", [this] { cb->setPadVolume(0.7f); }, 4 },
        { "cutoff", [this] { cb->setPadCutoff(0.4f); }, 4 },
        { "panic", [this] { EXPECT_TRUE(cb->padPanic()); }, -1 },
    };
    for (const auto& step : steps)
    {
        // The count is taken anew for each step, so refreshes from earlier steps cannot satisfy
        // this one. More than one refresh per step also passes.
        const int before = refreshes;
        step.run();
        EXPECT_EQ(mc->getPadProcessor()->currentTone.load(), step.key) << step.what;
        EXPECT_GE(refreshes, before + 1) << step.what << ": the pad window was not refreshed";
    }
    // The hook refers to a local counter, and the host lives on until TearDown, so it is removed
    // before the counter goes out of scope.
    mc->padPageHooks.refresh = nullptr;
}

// The panel's PANIC reaches the host's stop: the continuous pad stops and the
// synth pad is asked to let go of its notes. Once the host is closing the
// engine stops its own sound instead.
TEST_F(BridgeFixture, PanicStopsBothPadsWhileTheHostRuns)
{
    cb->setPadKey(9);
    // Cleared after the key is set, so that a true value below can only come from the panic.
    mc->getPadSynthProcessor()->releaseAllRequest.store(false);
    EXPECT_TRUE(cb->padPanic());
    EXPECT_EQ(mc->getPadProcessor()->currentTone.load(), -1);
    EXPECT_TRUE(mc->getPadSynthProcessor()->releaseAllRequest.load());
    mc->beginClosing();
    EXPECT_FALSE(cb->padPanic());
}

// Key 5 is set first so that the neutral answers differ from the pad's real state: -1 then shows
// that the bridge stopped asking the host. The volume's neutral answer is 0.9, not zero, and
// setters report false.
TEST_F(BridgeFixture, NeutralAnswersOnceClosing)
{
    cb->setPadKey(5);
    mc->beginClosing();
    EXPECT_EQ(cb->currentPadKey(), -1);
    EXPECT_FALSE(cb->anyPadOn());
    EXPECT_EQ(cb->padLevel(), 0);
    EXPECT_EQ(cb->padStatusText(), "");
    EXPECT_NEAR(cb->padVolume(), 0.9f, 1e-6f);
    EXPECT_FALSE(cb->setPadVolume(0.1f));
    mc.reset();
    EXPECT_EQ(cb->currentPadKey(), -1); // the component is gone
}

// Destroys the host straight after a plugin load was requested. There is no value to compare at
// the end: the test passes by reaching its last line without a crash.
TEST_F(BridgeFixture, TeardownWithAPluginLoadInFlightIsQuiet)
{
    if (!juce::File("/usr/lib/vst3/ZamComp.vst3").exists())
        GTEST_SKIP() << "zam-plugins is not installed";
    mc.reset();
    mc = std::make_unique<AudioHost>(false, nullptr);
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* f : mc->getFormatManager().getFormats())
        if (f->getName() == "VST3")
            f->findAllTypesForFile(found, "/usr/lib/vst3/ZamComp.vst3");
    // Has to be fatal, since the first description is dereferenced below.
    ASSERT_FALSE(found.isEmpty());
    mc->getKnownPluginList().addType(*found[0]);
    mc->loadPluginIntoSlot(1, *found[0], nullptr, true, true);
    mc.reset(); // the completion has not run yet
    // Deliver whatever was still queued: nothing may touch the gone component.
    maintest::SlotsRig::pumpUntil([] { return false; }, 300);
    SUCCEED();
}

// Compares identities rather than values: the engine must hold the host's own objects, hence the
// addresses taken of the two tallies. The last step sends a key through the engine's host link and
// looks for it in the host's pad.
TEST_F(BridgeFixture, TheEngineInASlotIsLinkedToThisComponent)
{
    auto* engine = mc->getGraphSlots().firstEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getMasterProcessor(), mc->getMasterProcessor());
    EXPECT_EQ(engine->getHostPianoVisualState(), mc->getPianoVisualState());
    EXPECT_NE(engine->getSlotTableGeneration(), nullptr);
    EXPECT_EQ(&engine->getMidiInputTally(), &mc->getMidiInputTally());
    engine->getHost()->setPadKey(7);
    EXPECT_EQ(mc->getPadProcessor()->currentTone.load(), 7);
}

// The host keeps running here, so the neutral answers come from detach() alone. The pad itself is
// left as it was: its tone stays 2 while the bridge reports -1, and key 5 never reaches it.
TEST_F(BridgeFixture, DetachingQuietsThePadBridgeAndUnlinksTheSlotTableButKeepsNotifications)
{
    // The counter and the generation are declared before the bridge that refers to them, so they
    // outlive it.
    std::atomic<std::uint64_t> generation { 1 };
    int removals = 0;
    EngineHostBridge::Links links;
    links.slotTableGeneration = &generation;
    links.insertRemoved = [&](int, juce::AudioPluginInstance*) { ++removals; };
    EngineHostBridge bridge(*mc, std::move(links));
    bridge.setPadKey(2);
    EXPECT_EQ(bridge.currentPadKey(), 2);
    EXPECT_EQ(bridge.slotTableGeneration(), &generation);

    bridge.detach();
    EXPECT_EQ(bridge.currentPadKey(), -1);
    EXPECT_FALSE(bridge.anyPadOn());
    EXPECT_NEAR(bridge.padVolume(), 0.9f, 1e-6f);
    bridge.setPadKey(5); // ignored
    EXPECT_EQ(mc->getPadProcessor()->currentTone.load(), 2);
    EXPECT_EQ(bridge.slotTableGeneration(), nullptr);
    bridge.insertPluginRemoved(3, nullptr);
    EXPECT_EQ(removals, 1);
}
