// Real wide VST3 plug-ins of our own (the multi-output instrument, sixteen
// channels; the multi-bus effect, ten channels each way) committed to a channel:
// the commit makes room in the render loop's scratch before any block, and the
// first blocks after it run in that memory (nothing is grown on the audio
// thread). The plug-ins' own VST3 wrapper allocates inside itself while it
// processes, so the engine's scratch is checked directly rather than by counting
// allocations of the whole block.
#include "tests/engine/hosted/TestPlugins.h"
#include "engine/voice/SampleChannelRenderer.h"

#include <gtest/gtest.h>

namespace
{
using namespace hostedtest;

struct WideCase
{
    const char* bundle;
    bool instrument; // else a channel insert behind the stereo test synth
    int block;
};

class HostedWideCommit : public ::testing::TestWithParam<WideCase>
{
protected:
    void SetUp() override
    {
        hosting.link(engine);
        dryEngine(engine);
        engine.prepareToPlay(rate, GetParam().block);
        renderer = dynamic_cast<SampleChannelRenderer*>(engine.getChannelRenderer());
    }
    void TearDown() override { engine.releaseResources(); }

    static constexpr int kChannel = 3;
    const double rate = 48000.0;
    Hosting hosting;
    TimbresProcessor engine;
    SampleChannelRenderer* renderer = nullptr;
};

TEST_P(HostedWideCommit, TheCommitMakesRoomBeforeTheFirstBlock)
{
    const auto c = GetParam();
    ASSERT_NE(renderer, nullptr);
    auto wide = hosting.scan(c.bundle);
    auto synth = hosting.scan("TavrelTestSynth");
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(synth, nullptr);

    juce::AudioPluginInstance* inst = nullptr;
    if (c.instrument)
    {
        ASSERT_EQ(loadInstrument(engine, kChannel, *wide), "");
        inst = engine.getChannelProcessor(kChannel);
    }
    else
    {
        ASSERT_EQ(loadInstrument(engine, kChannel, *synth), "");
        render(engine, {}, 0.02, rate, c.block);
        ASSERT_EQ(loadInsert(engine, 2 + 4 * kChannel, *wide), "");
        inst = engine.getHostedPluginSlots().insertSlots().get(2 + 4 * kChannel)->instance.load();
    }
    ASSERT_NE(inst, nullptr);
    const int width = juce::jmax(inst->getTotalNumInputChannels(), inst->getTotalNumOutputChannels());
    EXPECT_GT(width, 8);

    // Before any block: the scratch already takes the plug-in.
    EXPECT_GE(renderer->hostedScratchChannels(), width);
    EXPECT_GE(renderer->hostedScratchSamples(), c.block);
    const void* instrumentMemory = renderer->hostedProcessor().instrumentScratchMemory();
    const float* insertMemory = renderer->hostedProcessor().wideScratchMemory();

    const auto out = render(engine, noteOn(69), 0.2, rate, c.block);
    EXPECT_EQ(renderer->hostedProcessor().instrumentScratchMemory(), instrumentMemory);
    EXPECT_EQ(renderer->hostedProcessor().wideScratchMemory(), insertMemory);
    EXPECT_GE(renderer->hostedScratchChannels(), width);

    // And the plug-in was heard: the note at 440 Hz on both sides.
    const int from = (int) (0.05 * rate), to = out.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT(toneAmplitude(out, ch, from, to, 440.0, rate), 0.01) << ch;
}

INSTANTIATE_TEST_SUITE_P(Bundles, HostedWideCommit,
                         ::testing::Values(WideCase { "TavrelTestMultiOut", true, 64 },
                                           WideCase { "TavrelTestMultiOut", true, 77 },
                                           WideCase { "TavrelTestMultiBus", false, 64 },
                                           WideCase { "TavrelTestMultiBus", false, 77 }),
                         [](const ::testing::TestParamInfo<WideCase>& info) {
                             return std::string(info.param.instrument ? "instrument_" : "insert_")
                                    + std::to_string(info.param.block);
                         });
} // namespace
