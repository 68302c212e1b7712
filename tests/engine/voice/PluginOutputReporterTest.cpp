// A hosted instrument that returns NaN: the block is silent in the mix, the
// render loop sets the channel's invalid flag, and the engine takes it on the
// message thread and reports the plug-in once per run of bad blocks.
#include "support/MessagePump.h"
#include "support/StubProcessor.h"
#include "engine/TimbresProcessor.h"
#include "engine/voice/PluginOutputReporter.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "tests/engine/FakePlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Gives a steady 0.25 on every channel and ignores the MIDI it gets, so a block is heard without
// any note. The bad value is infinity, not NaN; the expected log text covers both. The flag is
// read anew in each block, so a test can break or heal the plug-in between two runs.
class NanInstrument : public tavreltest::StubPluginInstance
{
public:
    std::atomic<bool> broken { true };
    NanInstrument() : tavreltest::StubPluginInstance(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true)) {}
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "NanSynth"; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(ch, i, 0.25f);
        // One bad sample in the second channel is enough: the tests expect both channels of the
        // whole block to be silent.
        if (broken)
            b.setSample(1, 7, std::numeric_limits<float>::infinity());
    }
};

struct ReporterRig
{
    // Counted from zero: the log calls it canal 7, and its bit in the poll mask is 1u << 6 = 64.
    static constexpr int kChannel = 6;
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    // Not owned. The channel holds the instance after the constructor's move.
    NanInstrument* plugin = nullptr;
    juce::AudioBuffer<float> buffer { 2, 128 };
    int reports = 0;
    juce::String reportedName;

    ReporterRig()
    {
        auto p = std::make_unique<NanInstrument>();
        // Taken before the move, since p is null afterwards.
        plugin = p.get();
        auto* ch = engine->getChannel(kChannel);
        ch->instrumentPlugin = std::move(p);
        ch->instrumentPluginName = "NanSynth";
        engine->channelSources().setHoldsSound(kChannel, true);
        // Captures this, so the counters it fills are those of this rig.
        engine->getPluginOutputReporter().onInvalidOutput = [this](int c, const juce::String& name) {
            EXPECT_EQ(c, kChannel);
            ++reports;
            reportedName = name;
        };
        // Comes once the plug-in and the callback are in place; 128 matches the length of the
        // buffer that run() passes.
        engine->prepareToPlay(48000.0, 128);
    }
    ~ReporterRig() { engine->releaseResources(); }
    void run()
    {
        juce::MidiBuffer midi;
        engine->processBlock(buffer, midi);
    }
    // Works only while the engine's channel renderer is a SampleChannelRenderer, as the cast
    // result is dereferenced directly.
    SampleChannelRenderer& renderer() { return *dynamic_cast<SampleChannelRenderer*>(engine->getChannelRenderer()); }
};
} // namespace

TEST(PluginOutputReporter, InvalidBlockIsSilentAndReportedOncePerRun)
{
    // Declared before the rig, so it is destroyed after it.
    CollectingLogger log;
    ReporterRig rig;
    auto& reporter = rig.engine->getPluginOutputReporter();
    reporter.stop(); // polled by hand here

    rig.run();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(rig.buffer.getSample(ch, i), 0.0f);
    // The mask holds the channels newly reported by this poll, here 64.
    EXPECT_EQ(reporter.poll(), 1u << ReporterRig::kChannel);
    EXPECT_EQ(rig.reports, 1);
    EXPECT_EQ(rig.reportedName, "NanSynth");
    EXPECT_TRUE(log.contains("PLUGIN: canal 7 produziu saida invalida (NaN/Inf); bloco silenciado (NanSynth)"));
    EXPECT_FALSE(rig.renderer().takePluginOutputInvalid(ReporterRig::kChannel)); // taken by the poll

    // Still failing: counted, not reported again.
    rig.run();
    // Two bad blocks pass between polls, yet the callback count must stay at 1.
    rig.run();
    EXPECT_EQ(reporter.poll(), 0u);
    EXPECT_EQ(rig.reports, 1);
    // Three bad blocks have been rendered by now and the expected count is 2, so it can't be read
    // as the total rendered.
    EXPECT_EQ(reporter.invalidBlocks(ReporterRig::kChannel), 2u);

    // Healthy again: heard, and a later failure is a new report.
    rig.plugin->broken = false;
    rig.run();
    EXPECT_GT(rig.buffer.getMagnitude(0, 0, 128), 0.0f);
    // Polling between the good block and the next bad one lets the reporter see a clear flag,
    // which ends the run.
    EXPECT_EQ(reporter.poll(), 0u);
    rig.plugin->broken = true;
    rig.run();
    EXPECT_EQ(reporter.poll(), 1u << ReporterRig::kChannel);
    EXPECT_EQ(rig.reports, 2);
}

TEST(PluginOutputReporter, TheEngineTakesTheFlagOnTheMessageThreadByItself)
{
    ReporterRig rig;
    rig.run();
    // The reporter is left running and the test makes no poll itself, so the report can only
    // arrive while messages are pumped.
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return rig.reports == 1; }, 3000));
    EXPECT_FALSE(rig.renderer().takePluginOutputInvalid(ReporterRig::kChannel));
}

TEST(PluginOutputReporter, AnInsertIsReportedAsTheInsertAndStopsBeforeTheMix)
{
    CollectingLogger log;
    ReporterRig rig;
    // With the instrument healthy, the insert is the only source of invalid output.
    rig.plugin->broken = false;
    auto& reporter = rig.engine->getPluginOutputReporter();
    reporter.stop();
    auto insert = std::make_unique<FakePlugin>();
    auto* fake = insert.get();
    // For channel 6 the index is 2 + 24 + 2 = 28. The last 2 is the insert counted from zero,
    // which the log shows as insert 3.
    rig.engine->getHostedPluginSlots().setInsertPlugin(2 + 4 * ReporterRig::kChannel + 2, std::move(insert));
    fake->gain = std::numeric_limits<float>::quiet_NaN();
    rig.run();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(rig.buffer.getSample(ch, i), 0.0f);
    EXPECT_EQ(reporter.poll(), 1u << ReporterRig::kChannel);
    EXPECT_TRUE(log.contains("PLUGIN: insert 3 do canal 7 produziu saida invalida (NaN/Inf); bloco silenciado"));
    // The prefix matters: the insert's message also contains "canal 7 produziu", but after "insert
    // 3 do".
    EXPECT_FALSE(log.contains("PLUGIN: canal 7 produziu"));
    // The same insert is heard again in the next block, without being set or prepared anew.
    fake->gain = 1.0f;
    rig.run();
    EXPECT_EQ(reporter.poll(), 0u);
    EXPECT_GT(rig.buffer.getMagnitude(0, 0, 128), 0.0f);
}
