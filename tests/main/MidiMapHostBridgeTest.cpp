// The audio host's side of the MIDI map engine in the running program: every
// host operation a mapped control reaches moves what it names (the synth
// pad, the engine's sustain, channels and inserts, the master's switches,
// the MIDI light, the map files, the pages), and a keyboard given to a
// channel has its notes moved to that channel's MIDI channel on the way in.
#include "engine/TimbresProcessor.h"
#include "engine/state/InsertSlotTable.h"
#include "main/MainComponent.h"
#include "master/MasterProcessor.h"
#include "midi/MidiAction.h"
#include "midi/MidiActionRunner.h"
#include "midi/MidiInputPath.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapState.h"
#include "midi/persist/MidiMapFileStore.h"
#include "midi/MidiMapPersistence.h"
#include "midi/MidiSource.h"
#include "pads/PadSynthProcessor.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
class MidiMapHostBridge : public ::testing::Test
{
protected:
    MidiMapHostBridge()
        : settingsEnv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName()),
          dataEnv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName())
    {
        mc = std::make_unique<MainComponent>(false, nullptr);
        auto& host = mc->getAudioHost();
        host.getDeviceManager().closeAudioDevice(); // this test drains the player's queue itself
        host.getPlayerMidiCollector().reset(48000.0);
        engine = mc->findTimbresProcessor();
        if (engine != nullptr)
            tavreltest::pumpUntil([this] { return !engine->isBusyLoading(); }, 20000);
    }
    ~MidiMapHostBridge() override { mc.reset(); }

    MidiMapHost& bridge() { return mc->getAudioHost().getMidiMapEngine().getHost(); }
    void run(int kind, int argument)
    {
        mc->getAudioHost().getMidiMapEngine().getActionRunner().runMidiAction(MidiAction::make(kind, argument));
    }
    std::vector<juce::MidiMessage> takeQueued()
    {
        juce::MidiBuffer buffer;
        mc->getAudioHost().getPlayerMidiCollector().removeNextBlockOfMessages(buffer, 1 << 20);
        std::vector<juce::MidiMessage> out;
        for (const auto meta : buffer)
            out.push_back(meta.getMessage());
        return out;
    }

    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsEnv, dataEnv;
    std::unique_ptr<MainComponent> mc;
    TimbresProcessor* engine = nullptr;
};
} // namespace

// Kind 7 selects the synth pad's program, kind 10 switches its engine off,
// PANIC (kind 4) makes it release every voice; the pad editor's page hook is
// joined.
TEST_F(MidiMapHostBridge, SynthPadActionsMoveTheSynthPad)
{
    auto* synth = mc->getAudioHost().getPadSynthProcessor();
    ASSERT_NE(synth, nullptr);
    EXPECT_TRUE(bridge().hasPadSynth());
    EXPECT_TRUE((bool) mc->getAudioHost().padPageHooks.refreshSynth);

    run(MidiAction::padSynthProgram, 5);
    EXPECT_EQ(synth->getCurrentProgram(), 5);
    run(MidiAction::padSynthProgram, 2);
    EXPECT_EQ(synth->getCurrentProgram(), 2);

    synth->setEngineEnabled(true);
    run(MidiAction::padSynthSwitch, -1);
    EXPECT_FALSE(synth->isEngineEnabled());

    synth->releaseAllRequest.store(false);
    run(MidiAction::panic, -1);
    EXPECT_TRUE(synth->releaseAllRequest.load());
}

// Kind 9 flips the engine's global sustain (and back); kind 12 flips the
// master's Auto EQ (100) and Punch (101), releases a channel's notes (0..13)
// and flips an insert's bypass (200 + slot).
TEST_F(MidiMapHostBridge, EngineAndMasterActionsMoveWhatTheyName)
{
    ASSERT_NE(engine, nullptr);
    auto* master = mc->getAudioHost().getMasterProcessor();
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE((bool) mc->getAudioHost().sceneHooks.refreshPerformance);

    const bool sustain = engine->globalParameters().isGlobalSustainOn();
    run(MidiAction::sustain, -1);
    EXPECT_NE(engine->globalParameters().isGlobalSustainOn(), sustain);
    run(MidiAction::sustain, -1);
    EXPECT_EQ(engine->globalParameters().isGlobalSustainOn(), sustain);

    const bool autoEq = master->isAutoEqEnabled(), punch = master->isPunchEnabled();
    run(MidiAction::toggle, 100);
    EXPECT_NE(master->isAutoEqEnabled(), autoEq);
    EXPECT_EQ(master->isPunchEnabled(), punch);
    run(MidiAction::toggle, 101);
    EXPECT_NE(master->isPunchEnabled(), punch);

    auto& resets = engine->getMidiPrePass().channelReset;
    for (auto& r : resets)
        r.store(false);
    run(MidiAction::toggle, 6);
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
        EXPECT_EQ(resets[(size_t) c].load(), c == 6) << c;

    // A channel of an active stage-keyboard session is released with the
    // session's other channels (2, 3 and 4 here); one outside it alone.
    auto& session = engine->stageSession().values();
    session.gainMask.store(0b11100u);
    session.gainsValid.store(true);
    const std::pair<int, std::uint32_t> releases[] = { { 3, 0b11100u }, { 9, 1u << 9 } };
    for (const auto& [argument, expected] : releases)
    {
        for (auto& r : resets)
            r.store(false);
        run(MidiAction::toggle, argument);
        for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
            EXPECT_EQ(resets[(size_t) c].load(), (expected & (1u << c)) != 0) << argument << " " << c;
    }
    session.gainsValid.store(false);

    // Channel 2's third insert is hosted slot 2 + 4 x 2 + 2 = 12: argument 212.
    for (const int slot : { 0, 1, 12, 57 })
    {
        auto* insert = engine->getHostedPluginSlots().insertSlots().get(slot);
        ASSERT_NE(insert, nullptr) << slot;
        const bool before = insert->bypass.load();
        run(MidiAction::toggle, 200 + slot);
        EXPECT_NE(insert->bypass.load(), before) << slot;
    }
}

// The CC map's save, the MIDI light and the performance page are joined.
TEST_F(MidiMapHostBridge, FeedbackAndSavingReachTheProgram)
{
    const double before = mc->getAudioHost().getLastMidiActivityMs();
    bridge().markMidiActivity();
    EXPECT_GT(mc->getAudioHost().getLastMidiActivityMs(), before);

    auto* persistence = mc->getAudioHost().getMidiMapEngine().getPersistence();
    ASSERT_NE(persistence, nullptr);
    const auto ccFile = persistence->getFileStore().ccMapFile();
    auto& state = mc->getAudioHost().getMidiMapEngine().getState();
    {
        const juce::ScopedLock lock(state.mapDataLock);
        MidiRouteKey key;
        key.source = "hw:bridge-pedalboard";
        key.sourceName = "Bridge Pedalboard";
        key.channel = 1;
        key.number = 20;
        CcActionEntry entry;
        entry.action = MidiAction::make(MidiAction::sustain, -1);
        state.ccActionMap.emplace(key, entry);
        state.ccActionMapGeneration.fetch_add(1);
    }
    EXPECT_FALSE(ccFile.loadFileAsString().contains("hw:bridge-pedalboard"));
    bridge().saveCcMap();
    EXPECT_TRUE(ccFile.loadFileAsString().contains("hw:bridge-pedalboard")) << "the CC map is written with its pair";
}

// A keyboard chosen as channel 4's input plays on channel 4's MIDI channel:
// its notes, pitch wheel and controllers are moved there; its sustain pedal
// and other inputs keep their own channel.
TEST_F(MidiMapHostBridge, AChannelsOwnKeyboardIsForcedToItsMidiChannel)
{
    ASSERT_NE(engine, nullptr);
    engine->channelLifecycle().setChannelMidiInput(3, "hw:test-keys");
    const int assigned = engine->getChannelRouting().routing(3).midiChannel.load();
    ASSERT_GE(assigned, 2);
    EXPECT_EQ(bridge().engineInputChannelFor("hw:test-keys"), assigned);
    EXPECT_EQ(bridge().engineInputChannelFor("hw:other"), 0);

    takeQueued();
    auto& path = mc->getAudioHost().getMidiMapEngine().getInputPath();
    const auto keys = MidiSource::fromDevice("hw:test-keys", "Test Keys");
    const auto other = MidiSource::fromDevice("hw:other", "Other");
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    auto stamp = [now](juce::MidiMessage m) {
        m.setTimeStamp(now);
        return m;
    };
    path.handleMessageFrom(keys, stamp(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100)));
    path.handleMessageFrom(keys, stamp(juce::MidiMessage::pitchWheel(1, 9000)));
    path.handleMessageFrom(keys, stamp(juce::MidiMessage::controllerEvent(1, 64, 127)));
    path.handleMessageFrom(other, stamp(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 100)));
    const auto queued = takeQueued();
    int forcedNotes = 0, forcedBends = 0, pedalsOnOne = 0, otherOnOne = 0;
    for (const auto& m : queued)
    {
        if (m.isNoteOn() && m.getNoteNumber() == 60 && m.getChannel() == assigned)
            ++forcedNotes;
        if (m.isPitchWheel() && m.getChannel() == assigned)
            ++forcedBends;
        if (m.isController() && m.getControllerNumber() == 64 && m.getChannel() == 1)
            ++pedalsOnOne;
        if (m.isNoteOn() && m.getNoteNumber() == 62 && m.getChannel() == 1)
            ++otherOnOne;
    }
    EXPECT_EQ(forcedNotes, 1);
    EXPECT_EQ(forcedBends, 1);
    EXPECT_GE(pedalsOnOne, 1);
    EXPECT_EQ(otherOnOne, 1);
}
