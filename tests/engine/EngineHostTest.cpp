// The engine's host link: neutral answers without a host, the host's shared
// objects read at attachment, and a MIDI input tally of its own per host.
#include "EngineTestSupport.h"

#include "engine/EngineHost.h"
#include "studio/PianoVisualState.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
int noteOffsOut(const RecordingRenderer& renderer, int note)
{
    int offs = 0;
    for (const auto& ev : renderer.last())
        offs += (ev.bytes.size() == 3 && ev.bytes[0] == 0x8F && ev.bytes[1] == note) ? 1 : 0;
    return offs;
}

struct LinkingHost : EngineHost
{
    std::shared_ptr<PianoVisualState> piano = makePianoVisualState();
    std::atomic<std::uint64_t> generation { 1 };
    std::atomic<std::uint32_t> busy { 0 };
    int removals = 0;

    std::shared_ptr<PianoVisualState> pianoVisualState() override { return piano; }
    std::atomic<std::uint64_t>* slotTableGeneration() override { return &generation; }
    std::atomic<std::uint32_t>* busyCount() override { return &busy; }
    void insertPluginRemoved(int, juce::AudioPluginInstance*) override { ++removals; }
    float padVolume() override { return 0.25f; }
};
} // namespace

TEST(EngineHostLink, WithoutAHostEveryAnswerIsNeutral)
{
    TimbresProcessor engine;
    auto host = engine.getHost();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->padResumable());
    EXPECT_FALSE(host->anyPadOn());
    EXPECT_EQ(host->padLevel(), 0);
    EXPECT_EQ(host->currentPadKey(), -1);
    EXPECT_EQ(host->scenePadKey(), 0);
    EXPECT_EQ(host->padStatusText(), "");
    EXPECT_FALSE(host->padSamplesAvailable());
    EXPECT_FLOAT_EQ(host->padVolume(), 0.9f);
    EXPECT_FLOAT_EQ(host->padCutoff(), 1.0f);
    EXPECT_FALSE(host->setPadVolume(0.5f));
    EXPECT_FALSE(host->setPadCutoff(0.5f));
    EXPECT_FALSE(host->padPanic());
    EXPECT_EQ(engine.getSlotTableGeneration(), nullptr);
    EXPECT_EQ(engine.getMasterProcessor(), nullptr);
    EXPECT_EQ(engine.getHostPianoVisualState(), nullptr);
}

namespace
{
struct PanicHost : EngineHost
{
    bool runsItsOwn = false;
    int panics = 0;
    bool padPanic() override
    {
        ++panics;
        return runsItsOwn;
    }
};

// Whether the last block handed the channels the engine's own reset
// (all sound off on channel 1).
bool resetSent(const RecordingRenderer& renderer)
{
    for (const auto& ev : renderer.last())
        if (ev.bytes.size() == 3 && ev.bytes[0] == 0xB0 && ev.bytes[1] == 120)
            return true;
    return false;
}
} // namespace

// The PANIC buttons of the panel and the mixer go to the host's stop; the
// engine stops its own sound only when the host runs none (without a host,
// or with one that answers it has none).
TEST(EngineHostLink, PanicGoesToTheHostsStopAndToTheEnginesOwnWithoutOne)
{
    struct Case
    {
        const char* what;
        bool withHost, hostRunsItsOwn;
        int hostPanics;
        bool engineReset;
    };
    const Case cases[] = {
        { "no host", false, false, 0, true },
        { "a host with no panic of its own", true, false, 1, true },
        { "a host that stops everything", true, true, 1, false },
    };
    for (const auto& c : cases)
    {
        OfflineEngine e;
        auto host = std::make_shared<PanicHost>();
        host->runsItsOwn = c.hostRunsItsOwn;
        if (c.withHost)
            e.engine->setHost(host);
        e.run();
        e.engine->channelLifecycle().panicThroughHost();
        e.run();
        EXPECT_EQ(host->panics, c.hostPanics) << c.what;
        EXPECT_EQ(resetSent(*e.renderer), c.engineReset) << c.what;
        e.engine->setHost(nullptr);
    }
}

TEST(EngineHostLink, TheHostsObjectsAreReadAtAttachmentAndDroppedWithIt)
{
    TimbresProcessor engine;
    auto host = std::make_shared<LinkingHost>();
    engine.setHost(host);
    EXPECT_EQ(engine.getHost(), host);
    EXPECT_FLOAT_EQ(engine.getHost()->padVolume(), 0.25f);
    EXPECT_EQ(engine.getSlotTableGeneration(), &host->generation);
    EXPECT_EQ(engine.getHostPianoVisualState(), host->piano);

    // Panel MIDI reaches the host's keyboard state too.
    engine.handleNordPanelMidi(juce::MidiMessage::noteOn(1, 61, (juce::uint8) 90));
    EXPECT_TRUE(host->piano->isKeyDown(61));

    engine.setHost(nullptr);
    EXPECT_EQ(engine.getSlotTableGeneration(), nullptr);
    EXPECT_EQ(engine.getHostPianoVisualState(), nullptr);
    EXPECT_FLOAT_EQ(engine.getHost()->padVolume(), 0.9f);
}

TEST(EngineHostLink, EachEngineReadsTheTallyOfItsOwnHost)
{
    // Two hosts in one process: a release lost on the way into one host is
    // repaired in that host's engine only.
    OfflineEngine first, second;
    ASSERT_NE(&first.engine->getMidiInputTally(), &second.engine->getMidiInputTally());
    EXPECT_EQ(&first.engine->getMidiInputTally(), first.tally.get());
    first.run();
    second.run();
    const int note = 100;
    const auto quiet = juce::Time::getMillisecondCounter() - 1000;
    const auto on = juce::MidiMessage::noteOn(16, note, (juce::uint8) 90);
    first.tally->record(on, quiet);
    second.tally->record(on, quiet);
    first.run(oneMessage(on));
    second.run(oneMessage(on));
    first.tally->record(juce::MidiMessage::noteOff(16, note), quiet); // lost on the way into the first host
    first.run();
    second.run();
    EXPECT_EQ(noteOffsOut(*first.renderer, note), 1);
    EXPECT_EQ(noteOffsOut(*second.renderer, note), 0);
}
