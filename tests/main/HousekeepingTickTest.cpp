// The housekeeping tick on a real graph with a real instrument engine: freeing
// the engines' retired insert plug-ins, applying the plug-in resets that a
// non-finite block asked for, and the engines' counters in the "DIAG:" line.
#include "main/Housekeeping.h"

#include "LogCapture.h"
#include "SlotsRig.h"
#include "engine/TimbresProcessor.h"
#include "main/DeviceCallbackPath.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "studio/AudioTap.h"
#include "support/EngineHostStub.h"
#include "support/InMemoryPluginFormat.h"
#include "support/StubProcessor.h"
#include "support/TestEnv.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <limits>
#include <thread>

namespace
{
// A stereo insert that passes its input through, puts out one non-finite
// block when told to, and counts its resets and live instances.
class FaultyInsert : public tavreltest::StubPluginInstance
{
public:
    explicit FaultyInsert(const juce::PluginDescription& d)
        : tavreltest::StubPluginInstance(BusesProperties()
                                             .withInput("In", juce::AudioChannelSet::stereo(), true)
                                             .withOutput("Out", juce::AudioChannelSet::stereo(), true)),
          description(d)
    {
        ++live();
    }
    ~FaultyInsert() override { --live(); }

    static std::atomic<int>& live()
    {
        static std::atomic<int> count { 0 };
        return count;
    }

    void fillInPluginDescription(juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return description.name; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        if (emitNonFinite.exchange(false))
            b.setSample(0, 7, std::numeric_limits<float>::quiet_NaN());
    }
    void reset() override { resets.fetch_add(1); }

    juce::PluginDescription description;
    std::atomic<bool> emitNonFinite { false };
    std::atomic<int> resets { 0 };
};

class FaultyFormat : public tavreltest::InMemoryPluginFormat
{
public:
    FaultyFormat() : tavreltest::InMemoryPluginFormat("TavrelFaulty") {}

    static juce::PluginDescription describe(const juce::String& name)
    {
        return stereoEffect("TavrelFaulty", name, "faulty:" + name);
    }

private:
    void createPluginInstance(const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        callback(std::make_unique<FaultyInsert>(d), {});
    }
};

class HousekeepingTick : public ::testing::Test
{
protected:
    HousekeepingTick()
    {
        formats.addFormat(new FaultyFormat());
        rig.slots->loadInternalTimbres(0, nullptr, 0);
        housekeeping = std::make_unique<Housekeeping>(Housekeeping::Context {
            devices, callbackPath, *rig.slots, rig.componentLock, nullptr, {}, {} });
    }

    TimbresProcessor& engine()
    {
        auto* e = engineaccess::asEngine((*rig.slots)[0].processor.load());
        EXPECT_NE(e, nullptr);
        tavreltest::setPluginHostingContext(*e, &known, &formats, &quarantine);
        tavreltest::setHostBusyCount(*e, &busy);
        return *e;
    }

    FaultyInsert* loadInsert(TimbresProcessor& e, int slot, const juce::String& name)
    {
        bool done = false, ok = false;
        e.getHostedPluginSlots().loadInsertPluginAsync(slot, FaultyFormat::describe(name), {}, [&](bool result, const juce::String&) {
            done = true;
            ok = result;
        }, false);
        EXPECT_TRUE(maintest::SlotsRig::pumpUntil([&] { return done; }, 5000));
        return ok ? dynamic_cast<FaultyInsert*>(e.getHostedPluginSlots().insertSlots().get(slot)->instance.load()) : nullptr;
    }

    static void render(TimbresProcessor& e, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer(juce::jmax(2, e.getTotalNumOutputChannels()), 256);
        buffer.clear();
        e.processBlock(buffer, midi);
    }

    tavreltest::TempDir dir;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    std::atomic<std::uint32_t> busy { 0 };
    maintest::SlotsRig rig { dir.file() };
    juce::AudioDeviceManager devices;
    juce::AudioProcessorPlayer player;
    DeviceCallbackPath callbackPath { player, tavrelstudio::makeAudioTap() };
    std::unique_ptr<Housekeeping> housekeeping;
};
} // namespace

TEST_F(HousekeepingTick, ReleasesAReplacedEngineWhoseInsertWasSwappedWhilePinned)
{
    auto& first = engine();
    ASSERT_NE(loadInsert(first, 2, "A"), nullptr);
    // A reader on another thread pins A; B replaces it meanwhile, so A waits
    // in the engine's retire list. The pin is given back afterwards.
    juce::AudioPluginInstance* pinned = nullptr;
    std::thread([&] { pinned = first.getHostedPluginSlots().insertSlots().acquireInsertPlugin(2); }).join();
    ASSERT_NE(pinned, nullptr);
    ASSERT_NE(loadInsert(first, 2, "B"), nullptr);
    std::thread([&] { first.getHostedPluginSlots().insertSlots().releaseInsertPlugin(2, pinned); }).join();
    ASSERT_TRUE(engineaccess::hasPendingRetires(first));

    // A new engine replaces the old one, which cannot go while it holds A.
    const auto firstNode = (*rig.slots)[0].nodeId;
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    ASSERT_TRUE((*rig.slots)[0].isBusy());
    ASSERT_NE(rig.graph.getNodeForId(firstNode), nullptr);

    housekeeping->tick(1000);
    EXPECT_FALSE((*rig.slots)[0].isBusy());
    EXPECT_EQ(rig.graph.getNodeForId(firstNode), nullptr);
    EXPECT_EQ(FaultyInsert::live().load(), 0); // A and B went with the old engine

    // The slot takes changes again.
    const auto secondNode = (*rig.slots)[0].nodeId;
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    EXPECT_NE((*rig.slots)[0].nodeId, secondNode);
    EXPECT_FALSE((*rig.slots)[0].isBusy());
}

TEST_F(HousekeepingTick, FreesAnUnpinnedRetiredInsertOfTheEngineInASlot)
{
    auto& e = engine();
    ASSERT_NE(loadInsert(e, 5, "A"), nullptr);
    auto* pinned = e.getHostedPluginSlots().insertSlots().acquireInsertPlugin(5);
    ASSERT_NE(loadInsert(e, 5, "B"), nullptr);
    e.getHostedPluginSlots().insertSlots().releaseInsertPlugin(5, pinned);
    ASSERT_EQ(FaultyInsert::live().load(), 2);

    busy.store(1); // an operation of the host in flight: nothing is forced
    housekeeping->tick(1000);
    EXPECT_EQ(FaultyInsert::live().load(), 2);
    busy.store(0);
    housekeeping->tick(2000);
    EXPECT_EQ(FaultyInsert::live().load(), 1);
    EXPECT_FALSE(engineaccess::hasPendingRetires(e));
}

TEST_F(HousekeepingTick, AppliesTheInsertResetsANonFiniteBlockAskedFor)
{
    auto& e = engine();
    e.prepareToPlay(48000.0, 256);
    auto* insert = loadInsert(e, 0, "N"); // a master insert
    ASSERT_NE(insert, nullptr);
    insert->emitNonFinite.store(true);
    render(e);
    ASSERT_EQ(e.getInvalidBlockCount(), 1u);
    ASSERT_TRUE(e.getHostedPluginSlots().insertSlots().get(0)->resetRequest.load());
    const int resetsBefore = insert->resets.load();

    housekeeping->tick(1000);
    EXPECT_EQ(insert->resets.load(), resetsBefore + 1);
    EXPECT_FALSE(e.getHostedPluginSlots().insertSlots().get(0)->resetRequest.load());
    housekeeping->tick(2000); // asked once, reset once
    EXPECT_EQ(insert->resets.load(), resetsBefore + 1);
    e.releaseResources();
}

TEST_F(HousekeepingTick, DiagLineReportsTheEnginesStealsNanBlocksStreamMissesAndClips)
{
    auto& e = engine();
    // Channel 1 holds a full-scale sine on keys 30..80; channel 2 a streamed
    // sample on key 100 whose file the streamer cannot read in time.
    enginetest::installSineZone(e, 1);
    e.getChannelRouting().setKeyRange(1, 30, 80);
    {
        auto zone = std::make_unique<TimbresProcessor::Zone>();
        zone->buffer.setSize(1, 64);
        for (int i = 0; i < 64; ++i)
            zone->buffer.setSample(0, i, 0.1f);
        zone->sampleRate = 48000.0;
        zone->rootKey = 100;
        zone->length = 480000;
        zone->streamed = true;
        zone->source = std::make_shared<SampleStreamer::Source>();
        zone->source->file = dir.file().getChildFile("missing.wav");
        zone->source->length = 480000;
        zone->source->channelCount = 1;
        auto* ch = e.getChannel(2);
        ch->zones.push_back(std::move(zone));
        ch->velocityTable.fill(1.0f);
        ch->rebuildChannelNoteZones();
        e.channelSources().setHoldsSound(2, true);
    }
    e.getChannelRouting().setKeyRange(2, 100, 100);
    e.prepareToPlay(48000.0, 256);

    auto* insert = loadInsert(e, 0, "N");
    ASSERT_NE(insert, nullptr);
    insert->emitNonFinite.store(true);
    render(e); // one non-finite block

    // 43 keys on a channel that sounds at most 40 voices: three steals.
    const int limit = VoiceAllocator::channelVoiceLimit(1);
    juce::MidiBuffer notes;
    for (int i = 0; i < limit + 3; ++i)
        notes.addEvent(juce::MidiMessage::noteOn(1, 30 + i, (juce::uint8) 127), 0);
    notes.addEvent(juce::MidiMessage::noteOn(1, 100, (juce::uint8) 100), 0);
    render(e, notes);
    for (int b = 0; b < 8; ++b)
        render(e);

    // The "DIAG:" line one tick at nowMs logs.
    auto diagLineAt = [this](std::uint32_t nowMs) {
        maintest::LogCapture log;
        housekeeping->tick(nowMs);
        juce::String line;
        for (const auto& l : log.lines)
            if (l.startsWith("DIAG:"))
                line = l;
        return line;
    };
    const auto line = diagLineAt(1000);
    EXPECT_TRUE(line.startsWith("DIAG: timbre_processors=1 steals=3 nan=1 stream_misses=")) << line;
    EXPECT_GT(line.fromFirstOccurrenceOf("stream_misses=", false, false).getIntValue(), 0) << line;
    EXPECT_TRUE(line.endsWith(" clips=1")) << line; // channel 1 only

    // The clip flags were taken: a pass with no block rendered since counts none.
    const auto next = diagLineAt(11000);
    EXPECT_TRUE(next.startsWith("DIAG: timbre_processors=1 steals=3 nan=1 stream_misses=")) << next;
    EXPECT_TRUE(next.endsWith(" clips=0")) << next;
    e.releaseResources();
}
