// Plug-ins whose main buses are not stereo, in the engine's stereo inserts:
// Debian's zam-plugins (mono VST3 effects) as a channel insert and as a
// master insert are heard on both sides at the engine's output; a mono stub
// is fed the mean of both sides and its one output is copied to both, with
// nothing allocated on the audio thread; a plug-in with no output is refused
// when it is inserted, with the reason.
#include "engine/state/MasterInsertProcessing.h"
#include "engine/voice/PublishedScratch.h"
#include "support/AllocationProbe.h"
#include "support/MessagePump.h"
#include "tests/engine/voice/HostedEngineRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace monoinsert
{
using stubhost::Output;
using stubhost::StubFormat;
using stubhost::StubPlugin;

constexpr int kBlock = 256;
constexpr int kChannel = 0;

struct Sides
{
    double left = 0.0, right = 0.0;
};

struct MonoCase
{
    const char* name;
    const char* bundle; // under /usr/lib/vst3
    bool master;        // else the channel's first insert
};

class MonoInsertAtTheOutput : public ::testing::TestWithParam<MonoCase>, protected HostedEngineRig
{
protected:
    void SetUp() override
    {
        const auto bundle = juce::File("/usr/lib/vst3").getChildFile(GetParam().bundle);
        if (!bundle.isDirectory())
            GTEST_SKIP() << "zam-plugins is not installed";
        hosting.formats.addFormat(new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        for (auto* format : hosting.formats.getFormats())
            if (format->getName() == "VST3")
                hosting.known.scanAndAddFile(bundle.getFullPathName(), true, found, *format);
        ASSERT_FALSE(found.isEmpty());
        effect = *found[0];
        prepareRig(kBlock);
    }
    void TearDown() override { engine.releaseResources(); }

    // The RMS of each side of the engine's output over `count` blocks.
    Sides run(int count)
    {
        double l = 0.0, r = 0.0;
        for (int b = 0; b < count; ++b)
        {
            buffer.clear();
            midi.clear();
            engine.processBlock(buffer, midi);
            for (int i = 0; i < kBlock; ++i)
            {
                l += (double) buffer.getSample(0, i) * buffer.getSample(0, i);
                r += (double) buffer.getSample(1, i) * buffer.getSample(1, i);
            }
        }
        const double samples = (double) count * kBlock;
        return { std::sqrt(l / samples), std::sqrt(r / samples) };
    }

    juce::PluginDescription effect;
};

TEST_P(MonoInsertAtTheOutput, IsHeardOnBothSides)
{
    const auto c = GetParam();
    ASSERT_EQ(stubhost::load(engine, true, kChannel, StubFormat::describe("synth1", true)), "");
    hosting.format->last->output.store(Output::noise); // a different signal on each side
    run(8);
    const auto without = run(40);
    ASSERT_GT(without.left, 0.05);
    ASSERT_GT(without.right, 0.05);

    const int slot = c.master ? 0 : 2 + 4 * kChannel;
    ASSERT_EQ(stubhost::load(engine, false, slot, effect), "");
    auto* inserted = engine.getHostedPluginSlots().insertSlots()[slot].instance.load();
    ASSERT_NE(inserted, nullptr);
    // What the test is about: the plug-in offers one channel each way.
    ASSERT_EQ(inserted->getMainBusNumInputChannels(), 1);
    ASSERT_EQ(inserted->getMainBusNumOutputChannels(), 1);

    run(20);
    const auto with = run(80);
    // Both sides carry the effect's one output: the right as loud as the left,
    // and neither far below what the channel gave without it (a compressor
    // lowers the level, the mean of two unrelated sides by 3 dB).
    EXPECT_GT(with.right, 0.1 * without.right) << with.left << " / " << with.right;
    EXPECT_GT(with.left, 0.1 * without.left) << with.left << " / " << with.right;
    EXPECT_NEAR(with.right / juce::jmax(1e-9, with.left), 1.0, 0.1) << with.left << " / " << with.right;
}

INSTANTIATE_TEST_SUITE_P(ZamPlugins, MonoInsertAtTheOutput,
                         ::testing::Values(MonoCase { "comp_on_the_channel", "ZamComp.vst3", false },
                                           MonoCase { "eq_on_the_master", "ZamEQ2.vst3", true },
                                           MonoCase { "comp_on_the_master", "ZamComp.vst3", true },
                                           MonoCase { "eq_on_the_channel", "ZamEQ2.vst3", false }),
                         [](const ::testing::TestParamInfo<MonoCase>& info) { return std::string(info.param.name); });

// A mono plug-in that marks what it was given (half its input plus 0.1) on a
// stereo block of 0.4 left and -0.2 right: it is handed one channel holding
// the mean, 0.1, and both sides come back as 0.5 x 0.1 + 0.1 = 0.15, on a
// channel's insert and on the master's alike, allocating nothing.
TEST(MonoInsert, IsFedTheMeanAndHeardOnBothSides)
{
    HostedPluginProcessor hosted;
    hosted.prepare(64);
    PublishedScratch masterScratch;
    tavrel::engine::growInsertScratch(masterScratch, 8, 64);
    StubPlugin mono(1, 1, false, -1, juce::AudioChannelSet::mono());
    mono.output.store(Output::mark);
    juce::MidiBuffer none;
    juce::AudioBuffer<float> stereo(2, 64);
    for (const bool master : { false, true })
    {
        SCOPED_TRACE(master ? "master" : "channel");
        for (int block = 0; block < 3; ++block)
        {
            for (int i = 0; i < 64; ++i)
            {
                stereo.setSample(0, i, 0.4f);
                stereo.setSample(1, i, -0.2f);
            }
            long allocations = 0;
            {
                tavreltest::AllocationProbe probe;
                if (master)
                    tavrel::engine::processMasterInsert(mono, stereo, 64, masterScratch, none);
                else
                    hosted.process(mono, stereo, none);
                allocations = probe.count();
            }
            EXPECT_EQ(allocations, 0);
            EXPECT_EQ(mono.lastChannels.load(), 1);
            for (int i = 0; i < 64; i += 9)
            {
                EXPECT_FLOAT_EQ(stereo.getSample(0, i), 0.15f);
                EXPECT_FLOAT_EQ(stereo.getSample(1, i), 0.15f);
            }
        }
    }
}

// An effect with no output would silence the slot: it is refused when it is
// inserted, on a master slot and on a channel's, with the reason, and the slot
// stays empty.
TEST(MonoInsert, AnEffectWithNoOutputIsRefused)
{
    HostedEngineRig rig;
    rig.prepareRig(kBlock);
    for (const int slot : { 0, 2 + 4 * kChannel })
    {
        SCOPED_TRACE(slot);
        const auto error = stubhost::load(rig.engine, false, slot, StubFormat::describe("fxnoout", false));
        EXPECT_TRUE(error.contains(juce::String::fromUTF8("não oferece saída de áudio"))) << error;
        EXPECT_EQ(rig.engine.getHostedPluginSlots().insertSlots()[slot].instance.load(), nullptr);
    }
    rig.engine.releaseResources();
}
} // namespace monoinsert
