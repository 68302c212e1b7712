#include "main/AudioHost.h"

#include "engine/MidiInputTally.h"
#include "engine/TimbresProcessor.h"
#include "main/GraphSlots.h"
#include "main/StageSafety.h"
#include "master/MasterProcessor.h"
#include "midi/MapMutationBracket.h"
#include "midi/MidiLearn.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiSource.h"
#include "pads/PadProcessor.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include "SlotsRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

// Messages injected into the audio host's MIDI handler (this machine has
// no MIDI inputs) go through the map engine to the player's queue.
namespace
{
class MainComponentMidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
        mc = std::make_unique<AudioHost>(true, nullptr);
        // Nothing but this test may drain the player's queue.
        mc->getDeviceManager().closeAudioDevice();
        mc->getPlayerMidiCollector().reset(48000.0);
        base = juce::Time::getMillisecondCounterHiRes() * 0.001;
    }
    void TearDown() override
    {
        mc.reset();
        ::unsetenv("TAVRELDAW_QA_SETTINGS_DIR");
        ::unsetenv("TAVRELDAW_QA_DATA_DIR");
    }

    // The i-th message is stamped 10 ms after the previous one.
    void send(juce::MidiMessage m)
    {
        m.setTimeStamp(base + 0.010 * ++sent);
        mc->handleIncomingMidiMessage(nullptr, m);
    }

    std::vector<juce::MidiMessage> queued()
    {
        juce::MidiBuffer buffer;
        mc->getPlayerMidiCollector().removeNextBlockOfMessages(buffer, 1 << 20);
        std::vector<juce::MidiMessage> out;
        for (const auto meta : buffer)
            out.push_back(meta.getMessage());
        return out;
    }

    tavreltest::TempDir dir;
    std::unique_ptr<AudioHost> mc;
    double base = 0.0;
    int sent = 0;
};

juce::String describe(const std::vector<juce::MidiMessage>& list)
{
    juce::StringArray s;
    for (const auto& m : list)
        s.add(m.getDescription());
    return s.joinIntoString(" | ");
}
} // namespace

TEST_F(MainComponentMidi, MessagesReachThePlayerWithOneMergedSustainAndAreTalliedOnce)
{
    auto& tally = mc->getMidiInputTally();
    const auto on0 = tally.inputNoteOn[60].load(), off0 = tally.inputNoteOff[60].load();
    const auto pedals0 = tally.inputPedalCount.load();

    send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    send(juce::MidiMessage::controllerEvent(1, 64, 127)); // first pedal down: forwarded as 127
    send(juce::MidiMessage::controllerEvent(2, 64, 100)); // second pedal down: merged, dropped
    send(juce::MidiMessage::allNotesOff(1));              // forwarded, then the held sustain re-asserted
    send(juce::MidiMessage::controllerEvent(1, 64, 0));   // one pedal still down: dropped
    send(juce::MidiMessage::controllerEvent(1, 11, 90));  // expression never reaches the instruments here
    send(juce::MidiMessage::noteOff(1, 60));
    send(juce::MidiMessage::controllerEvent(2, 64, 0)); // last pedal up: forwarded as 0

    const auto q = queued();
    ASSERT_EQ(q.size(), 6u) << describe(q);
    EXPECT_TRUE(q[0].isNoteOn() && q[0].getNoteNumber() == 60) << describe(q);
    EXPECT_TRUE(q[1].isSustainPedalOn() && q[1].getChannel() == 1 && q[1].getControllerValue() == 127);
    EXPECT_TRUE(q[2].isAllNotesOff() && q[2].getChannel() == 1);
    // The re-assertion 5 ms after the all-notes-off message.
    EXPECT_TRUE(q[3].isSustainPedalOn() && q[3].getChannel() == 1 && q[3].getControllerValue() == 127);
    EXPECT_TRUE(q[4].isNoteOff() && q[4].getNoteNumber() == 60);
    EXPECT_TRUE(q[5].isSustainPedalOff() && q[5].getChannel() == 2 && q[5].getControllerValue() == 0);

    // The input tally counts each message handed on to the instruments once,
    // as they receive it (merged pedals, not every pedal of every source).
    EXPECT_EQ(tally.inputNoteOn[60].load() - on0, 1u);
    EXPECT_EQ(tally.inputNoteOff[60].load() - off0, 1u);
    EXPECT_EQ(tally.inputPedalCount.load() - pedals0, 2u);
    EXPECT_EQ(tally.lastInputPedal.load(), 2 * 256 + 0);
}

TEST_F(MainComponentMidi, MappedControllerMovesThePadVolumeAndStillReachesThePlayer)
{
    auto* pad = mc->getPadProcessor();
    ASSERT_NE(pad, nullptr);
    auto& engine = mc->getMidiMapEngine();
    {
        auto& state = engine.getState();
        const juce::ScopedLock sl(state.mapDataLock);
        MidiRouteKey key;
        key.source = MidiSource::unknown().sourceId; // messages without a device
        key.channel = 1;
        key.number = 20;
        key.isNote = false;
        MidiTargetRef target;
        target.slot = -3;
        target.param = pad->padVolume->getParameterIndex();
        target.id = "padVolume";
        target.name = pad->padVolume->getName(64);
        target.pluginId = "internal:v1:pad-continuous";
        state.ccParameterMap[key] = target;
        state.bumpCcMap();
    }
    mc->handleAsyncUpdate(); // the route table picks up the new map

    // The knob starts where the volume is (picked up), then drives it.
    auto& volume = static_cast<juce::AudioProcessorParameter&>(*pad->padVolume);
    const float start = volume.getValue();
    // The MIDI thread keeps only the newest value per route; the message thread
    // applies it in the asynchronous update, so each move is let through first.
    const int near = juce::roundToInt(start * 127.0f);
    send(juce::MidiMessage::controllerEvent(1, 20, near));
    EXPECT_TRUE(maintest::SlotsRig::pumpUntil(
        [&] { return std::abs(volume.getValue() - (float) near / 127.0f) < 1.0e-4f; }, 3000))
        << volume.getValue();
    send(juce::MidiMessage::controllerEvent(1, 20, 10));
    EXPECT_TRUE(maintest::SlotsRig::pumpUntil(
        [&] { return std::abs(volume.getValue() - 10.0f / 127.0f) < 1.0e-4f; }, 3000))
        << volume.getValue();

    int forwarded = 0;
    for (const auto& m : queued())
        forwarded += m.isController() && m.getControllerNumber() == 20 ? 1 : 0;
    EXPECT_EQ(forwarded, 2);
}

TEST_F(MainComponentMidi, RecentreSendsTheExpressionTheEngineLastHeardAgain)
{
    auto* engine = mc->getGraphSlots().firstEngine();
    ASSERT_NE(engine, nullptr);
    // One engine block (no device runs here) carries expression 90 on MIDI
    // channel 3, and the first and last channels their own: each channel gets
    // its own back, the others none.
    if (!engine->isPrepared())
        engine->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(juce::jmax(2, engine->getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;
    const std::vector<std::pair<int, int>> heard { { 1, 20 }, { 3, 90 }, { 16, 105 } };
    for (const auto& [channel, value] : heard)
        midi.addEvent(juce::MidiMessage::controllerEvent(channel, 11, value), 0);
    engine->processBlock(buffer, midi);
    queued();

    mc->resetMidiTransport(false);
    std::vector<juce::MidiMessage> expression;
    for (const auto& m : queued())
        if (m.isController() && m.getControllerNumber() == 11)
            expression.push_back(m);
    ASSERT_EQ(expression.size(), heard.size()) << describe(expression);
    for (size_t i = 0; i < heard.size(); ++i)
    {
        EXPECT_EQ(expression[i].getChannel(), heard[i].first);
        EXPECT_EQ(expression[i].getControllerValue(), heard[i].second) << heard[i].first;
    }
}

namespace
{
// Puts a CC route into the map as learn stores it and lets the route table take it.
void mapController(AudioHost& mc, int number, const MidiTargetRef& target)
{
    auto& state = mc.getMidiMapEngine().getState();
    {
        const juce::ScopedLock sl(state.mapDataLock);
        MidiRouteKey key;
        key.source = MidiSource::unknown().sourceId;
        key.channel = 1;
        key.number = number;
        key.isNote = false;
        state.ccParameterMap[key] = target;
        state.bumpCcMap();
    }
    mc.handleAsyncUpdate();
}
} // namespace

TEST_F(MainComponentMidi, MappedControllerMovesTheMasterLevel)
{
    auto* master = mc->getMasterProcessor();
    ASSERT_NE(master, nullptr);
    ASSERT_NEAR(master->getMasterDb(), 0.0f, 1.0e-4f);
    MidiTargetRef target;
    target.slot = -1;
    target.param = -1;
    target.id = "master";
    target.name = "Master";
    target.pluginId = "internal:v1:master";
    mapController(*mc, 22, target);

    // 0 dB sits at 60/70 of the -60..+10 dB control: value 109 picks it up
    // (109/127 of the range is +0.08 dB, on the 0.1 dB grid +0.1 dB).
    send(juce::MidiMessage::controllerEvent(1, 22, 109));
    EXPECT_TRUE(maintest::SlotsRig::pumpUntil([&] { return std::abs(master->getMasterDb() - 0.1f) < 1.0e-3f; }, 3000))
        << master->getMasterDb();
    // 64/127 of the range: -60 + 70 x 0.50394 = -24.72 dB, on the grid -24.7 dB.
    send(juce::MidiMessage::controllerEvent(1, 22, 64));
    EXPECT_TRUE(maintest::SlotsRig::pumpUntil([&] { return std::abs(master->getMasterDb() + 24.7f) < 1.0e-3f; }, 3000))
        << master->getMasterDb();
}

TEST_F(MainComponentMidi, MappedControllerMovesAParameterOfAnEngineInsert)
{
    const juce::File bundle("/usr/lib/vst3/ZamComp.vst3");
    if (!bundle.exists())
        GTEST_SKIP() << "zam-plugins is not installed";
    // Plug-in hosting is off in safe mode: start again with it.
    mc.reset();
    tavreltest::ScopedEnv home("HOME", dir.file().getFullPathName());
    mc = std::make_unique<AudioHost>(false, nullptr);
    mc->getDeviceManager().closeAudioDevice();
    mc->getPlayerMidiCollector().reset(48000.0);

    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* f : mc->getFormatManager().getFormats())
        if (f->getName() == "VST3")
            f->findAllTypesForFile(found, bundle.getFullPathName());
    ASSERT_FALSE(found.isEmpty());
    auto* engine = mc->getGraphSlots().firstEngine();
    ASSERT_NE(engine, nullptr);
    const int insert = 2; // the first insert of the engine's first channel
    bool done = false, ok = false;
    engine->getHostedPluginSlots().loadInsertPluginAsync(insert, *found[0], {}, [&](bool result, const juce::String&) {
        done = true;
        ok = result;
    }, false);
    ASSERT_TRUE(maintest::SlotsRig::pumpUntil([&] { return done; }, 20000));
    ASSERT_TRUE(ok);
    auto* plugin = engine->getHostedPluginSlots().insertSlots().get(insert)->instance.load();
    ASSERT_NE(plugin, nullptr);
    auto* parameter = plugin->getParameters()[0];
    ASSERT_NE(parameter, nullptr);

    MidiTargetRef target;
    target.slot = 0;
    target.insert = insert;
    target.param = 0;
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
        target.id = withId->getParameterID();
    target.name = parameter->getName(64);
    target.pluginId = engine->getHostedPluginSlots().insertSlots().get(insert)->identifier;
    mapController(*mc, 21, target);
    tavreltest::pumpFor(1500); // the housekeeping tick reads the engine's inserts

    const float start = parameter->getValue();
    const int near = juce::roundToInt(start * 127.0f);
    const int far = near > 64 ? 10 : 120;
    // Only the newest value per route waits for the message thread, so the
    // knob is let through where the parameter is before it moves away.
    send(juce::MidiMessage::controllerEvent(1, 21, near));
    tavreltest::pumpFor(300);
    send(juce::MidiMessage::controllerEvent(1, 21, far));
    EXPECT_TRUE(maintest::SlotsRig::pumpUntil(
        [&] { return std::abs(parameter->getValue() - (float) far / 127.0f) < 0.02f; }, 3000))
        << start << " -> " << parameter->getValue();
    EXPECT_TRUE(engine->getHostedPluginSlots().areHostedPluginsIdle()); // the pin taken to apply it was given back
    mc.reset();
}

// A pedal the player still holds through PANIC keeps sustaining: after the
// reset's pedal-up on every channel, pedal-down follows on every channel; a
// pedal lifted before the reset is not sent again.
TEST_F(MainComponentMidi, APedalStillHeldSustainsAgainAfterTheReset)
{
    const auto pedalValues = [](const std::vector<juce::MidiMessage>& messages, int channel) {
        std::vector<int> values;
        for (const auto& m : messages)
            if (m.isController() && m.getControllerNumber() == 64 && m.getChannel() == channel)
                values.push_back(m.getControllerValue());
        return values;
    };
    send(juce::MidiMessage::controllerEvent(1, 64, 127));
    queued();
    mc->resetMidiTransport(false);
    const auto held = queued();
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_EQ(pedalValues(held, channel), (std::vector<int> { 0, 127 })) << channel;

    send(juce::MidiMessage::controllerEvent(1, 64, 0));
    queued();
    mc->resetMidiTransport(false);
    const auto lifted = queued();
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_EQ(pedalValues(lifted, channel), (std::vector<int> { 0 })) << channel;
}

// A pedal-type control (CC 67) held while the maps change under it to a pad
// footswitch (the pad on E), then the transport reset: PANIC, or the recentre
// after a hot-plug, where the unplugged keyboard's release never arrives. The
// reset forgets the control held across the change, so the footswitch is a
// footswitch from then on: its release and its next press go to the new route
// (the press starts the pad on E), and neither reaches the instrument as a
// soft pedal. Left remembered, the release, or with the release lost every
// press, would pass to the instrument as plain MIDI and the pad would not start.
TEST_F(MainComponentMidi, AControlHeldAcrossAMapChangeTakesItsNewRouteAfterTheReset)
{
    auto* pad = mc->getPadProcessor();
    ASSERT_NE(pad, nullptr);
    const auto softPedal = [](const std::vector<juce::MidiMessage>& messages) {
        std::vector<int> values;
        for (const auto& m : messages)
            if (m.isController() && m.getControllerNumber() == 67)
                values.push_back(m.getControllerValue());
        return values;
    };
    const struct
    {
        const char* name;
        std::function<void()> reset;
        bool releaseArrives;
    } cases[] = {
        { "PANIC", [&] { mc->getStageSafety().panic(); }, true },
        { "hot-plug recentre", [&] { mc->resetMidiTransport(true); }, false },
    };
    for (const auto& c : cases)
    {
        auto& state = mc->getMidiMapEngine().getState();
        MidiRouteKey key;
        key.source = MidiSource::unknown().sourceId;
        key.channel = 1;
        key.number = 67;
        key.isNote = false;
        {
            const juce::ScopedLock sl(state.mapDataLock);
            state.ccActionMap.erase(key);
            state.rebuildCcActionMask();
        }
        pad->setKey(-1);

        send(juce::MidiMessage::controllerEvent(1, 67, 127));
        ASSERT_EQ(softPedal(queued()), std::vector<int> { 127 }) << c.name << ": an unmapped pedal plays";

        // The maps change while the foot is down, as a saved mapping changes them.
        auto& bracket = mc->getMidiLearn().getBracket();
        bracket.beginMapMutation();
        {
            const juce::ScopedLock sl(state.mapDataLock);
            CcActionEntry entry;
            entry.action = MidiAction::make(MidiAction::padTone, 4);
            entry.mode = 0;
            state.ccActionMap[key] = entry;
            state.ccActionMapGeneration.fetch_add(1);
            state.mapGeneration.fetch_add(1);
        }
        bracket.endMapMutation();
        mc->handleAsyncUpdate();

        c.reset();
        queued();
        ASSERT_EQ(pad->getKey(), -1) << c.name;

        if (c.releaseArrives)
        {
            send(juce::MidiMessage::controllerEvent(1, 67, 0));
            EXPECT_TRUE(softPedal(queued()).empty()) << c.name << ": the release reached the instrument";
        }
        send(juce::MidiMessage::controllerEvent(1, 67, 127));
        EXPECT_TRUE(softPedal(queued()).empty()) << c.name << ": the press reached the instrument";
        EXPECT_TRUE(maintest::SlotsRig::pumpUntil([&] { return pad->getKey() == 4; }, 3000))
            << c.name << ": the footswitch did not start the pad on E (" << pad->getKey() << ")";
        send(juce::MidiMessage::controllerEvent(1, 67, 0));
        EXPECT_TRUE(softPedal(queued()).empty()) << c.name;
    }
}

// The sustain pedal held while the maps give its control to a button (the
// pad on E), then PANIC, which sends the pedal the player still holds again:
// the pedal's release, taken by the button, must still lift the sustain on
// every channel, or every note played afterwards rings on for good.
TEST_F(MainComponentMidi, ASustainPedalGivenToAButtonWhileDownComesUpAtItsRelease)
{
    auto& state = mc->getMidiMapEngine().getState();
    MidiRouteKey key;
    key.source = MidiSource::unknown().sourceId;
    key.channel = 1;
    key.number = 64;
    key.isNote = false;

    send(juce::MidiMessage::controllerEvent(1, 64, 127));
    queued();

    auto& bracket = mc->getMidiLearn().getBracket();
    bracket.beginMapMutation();
    {
        const juce::ScopedLock sl(state.mapDataLock);
        CcActionEntry entry;
        entry.action = MidiAction::make(MidiAction::padTone, 4);
        entry.mode = 0;
        state.ccActionMap[key] = entry;
        state.ccActionMapGeneration.fetch_add(1);
        state.mapGeneration.fetch_add(1);
    }
    bracket.endMapMutation();
    mc->handleAsyncUpdate();

    mc->getStageSafety().panic();
    std::vector<juce::MidiMessage> heard = queued();
    send(juce::MidiMessage::controllerEvent(1, 64, 0));
    for (const auto& m : queued())
        heard.push_back(m);
    std::vector<int> values;
    for (const auto& m : heard)
        if (m.isController() && m.getControllerNumber() == 64 && m.getChannel() == 1)
            values.push_back(m.getControllerValue());
    ASSERT_GE(values.size(), 2u) << "PANIC lifts the pedal and sends the held one again";
    EXPECT_EQ(values[values.size() - 2], 127);
    EXPECT_EQ(values.back(), 0) << "the instrument still sustains after the pedal came up";
    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.ccActionMap.erase(key);
        state.rebuildCcActionMask();
    }
}
