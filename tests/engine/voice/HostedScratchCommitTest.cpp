// Committing a hosted plug-in wider than the channel scratch grows the scratch
// then, off the audio thread: the first blocks after the commit run the plug-in
// in the memory the commit reserved. The plug-ins are the tests' own stubs
// (allocation-free), loaded through the engine's real asynchronous load.
//
// What is measured, and why: juce::AudioBuffer grows through malloc, which the
// operator-new probe does not see, so the scratch is checked directly (its width
// after the commit, before any block, and that the plug-in is handed that very
// memory in its first blocks); the probe then shows that the rest of the engine's
// path for those first blocks allocates nothing either.
#include "support/AllocationProbe.h"
#include "tests/engine/voice/HostedEngineRig.h"
#include "tests/engine/voice/StubPluginFormat.h"
#include "engine/EngineParameters.h"
#include "engine/voice/SampleChannelRenderer.h"

#include <gtest/gtest.h>

namespace
{
using stubhost::StubFormat;
using stubhost::StubPlugin;

struct WideCase
{
    const char* name;
    bool instrument;
    int buses;   // stereo buses each way (an instrument: outputs only)
    int block;
};

class WideHostedCommit : public ::testing::TestWithParam<WideCase>, protected HostedEngineRig
{
protected:
    void SetUp() override { prepareRig(GetParam().block); }
    void TearDown() override { engine.releaseResources(); }

    void runBlock(bool withNote)
    {
        buffer.clear();
        midi.clear();
        if (withNote)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 3);
        engine.processBlock(buffer, midi);
    }

    static constexpr int kChannel = 5;
};

TEST_P(WideHostedCommit, TheFirstBlocksRunInTheScratchTheCommitReserved)
{
    const auto c = GetParam();
    ASSERT_NE(renderer, nullptr);
    const int width = 2 * c.buses;
    // The prepared scratch is narrower than the plug-in: only the commit can make room.
    ASSERT_LT(renderer->hostedScratchChannels(), width);

    // An instrument on the channel in every case, so the channel renders; the
    // wide plug-in is either that instrument or an insert behind a stereo one.
    const auto synth = StubFormat::describe(c.instrument ? "synth" + juce::String(c.buses) : "synth1", true);
    ASSERT_EQ(stubhost::load(engine, true, kChannel, synth), "");
    StubPlugin* wide = hosting.format->last;
    if (!c.instrument)
    {
        for (int i = 0; i < 4; ++i)
            runBlock(false);
        const auto fx = StubFormat::describe("fx" + juce::String(c.buses), false);
        ASSERT_EQ(stubhost::load(engine, false, 2 + 4 * kChannel + 1, fx), "");
        wide = hosting.format->last;
        wide->output.store(stubhost::Output::halve);
    }
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->blocks.load(), 0);

    // After the commit, before any block: room for the plug-in's channels and
    // for the prepared block.
    EXPECT_GE(renderer->hostedScratchChannels(), width);
    EXPECT_GE(renderer->hostedScratchSamples(), c.block);
    const void* instrumentMemory = renderer->hostedProcessor().instrumentScratchMemory();
    const float* insertMemory = renderer->hostedProcessor().wideScratchMemory();

    // A static first built in these blocks would register its destructor:
    // with the exit-handler block full, that registration allocates.
    tavreltest::fillExitHandlerBlock();
    long allocations = 0;
    {
        tavreltest::AllocationProbe probe;
        for (int i = 0; i < 4; ++i)
            runBlock(i == 0);
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
    ASSERT_GE(wide->blocks.load(), 4);
    EXPECT_EQ(wide->lastChannels.load(), width);
    // The plug-in ran in the memory reserved at the commit, not in a grown one.
    if (c.instrument)
        EXPECT_EQ(wide->lastArray.load(), instrumentMemory);
    else
        EXPECT_EQ(wide->lastChannel0.load(), insertMemory);
    EXPECT_EQ(renderer->hostedProcessor().instrumentScratchMemory(), instrumentMemory);
    EXPECT_EQ(renderer->hostedProcessor().wideScratchMemory(), insertMemory);

    // A new device setup keeps the width.
    engine.releaseResources();
    engine.prepareToPlay(48000.0, c.block);
    EXPECT_GE(renderer->hostedScratchChannels(), width);
}

INSTANTIATE_TEST_SUITE_P(Engine, WideHostedCommit,
                         ::testing::Values(WideCase { "instrument16_64", true, 8, 64 },
                                           WideCase { "instrument16_odd", true, 8, 77 },
                                           WideCase { "instrument10_512", true, 5, 512 },
                                           // wider than the least scratch length covers
                                           WideCase { "instrument16_8192", true, 8, 8192 },
                                           WideCase { "insert10_64", false, 5, 64 },
                                           WideCase { "insert10_odd", false, 5, 77 },
                                           WideCase { "insert12_512", false, 6, 512 }),
                         [](const ::testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

// A plug-in that widens itself after its commit is not handed memory the
// scratch does not have, and the scratch is not grown on the audio thread: the
// instrument is silent, the insert lets the channel pass.
TEST(HostedScratch, APluginWiderThanReservedIsNotRun)
{
    HostedPluginProcessor hosted;
    hosted.prepare(64);
    const void* memory = hosted.instrumentScratchMemory();
    const int reserved = hosted.scratchChannels();
    StubPlugin synth(0, reserved, true); // 2 x reserved outputs
    synth.output.store(stubhost::Output::noise);
    juce::AudioBuffer<float> channel(2, 64);
    channel.clear();
    juce::MidiBuffer midi;
    hosted.renderInstrument(0, synth, channel, 64, midi);
    EXPECT_EQ(synth.blocks.load(), 0);
    EXPECT_EQ(channel.getMagnitude(0, 64), 0.0f);
    EXPECT_EQ(hosted.instrumentScratchMemory(), memory);

    StubPlugin fx(reserved, reserved, false);
    fx.output.store(stubhost::Output::halve);
    for (int i = 0; i < 64; ++i)
        channel.setSample(0, i, 0.25f), channel.setSample(1, i, -0.25f);
    hosted.process(fx, channel, midi);
    EXPECT_EQ(fx.blocks.load(), 0);
    EXPECT_EQ(channel.getSample(0, 10), 0.25f);
    EXPECT_EQ(channel.getSample(1, 10), -0.25f);

    // Reserved (what a commit does): both run, in the same width.
    hosted.reserve(2 * reserved);
    EXPECT_EQ(hosted.scratchChannels(), 2 * reserved);
    hosted.renderInstrument(0, synth, channel, 64, midi);
    hosted.process(fx, channel, midi);
    EXPECT_EQ(synth.blocks.load(), 1);
    EXPECT_EQ(fx.blocks.load(), 1);
    EXPECT_EQ(fx.lastChannels.load(), 2 * reserved);
    // Reserving less never shrinks it.
    hosted.reserve(2);
    hosted.prepare(32);
    EXPECT_EQ(hosted.scratchChannels(), 2 * reserved);
}

// The first block of a newly installed instrument starts with the pitch wheel
// centred (8192) on MIDI channels 1..16 at position 0, before the sustain state
// and any note; later blocks do not repeat it. The installer asks for it.
TEST(NewInstrumentMidi, FirstBlockStartsWithThePitchWheelCentred)
{
    stubhost::Hosting hosting;
    TimbresProcessor engine;
    hosting.link(engine);
    engine.prepareToPlay(48000.0, 128);
    auto* renderer = dynamic_cast<SampleChannelRenderer*>(engine.getChannelRenderer());
    ASSERT_NE(renderer, nullptr);
    ASSERT_FALSE(renderer->isPitchCentreRequested(3));

    ASSERT_EQ(stubhost::load(engine, true, 3, StubFormat::describe("synth1", true)), "");
    auto* synth = hosting.format->last;
    ASSERT_NE(synth, nullptr);
    EXPECT_TRUE(renderer->isPitchCentreRequested(3));

    juce::AudioBuffer<float> buffer(2, 128);
    for (int block = 0; block < 2; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), 20);
        buffer.clear();
        engine.processBlock(buffer, midi);
    }
    EXPECT_FALSE(renderer->isPitchCentreRequested(3));
    ASSERT_EQ(synth->blocks.load(), 2);

    const int count = synth->recordedCount[0];
    ASSERT_GE(count, 16 + 16 + 1);
    const auto& first = synth->recorded[0];
    for (int m = 0; m < 16; ++m)
    {
        SCOPED_TRACE(m);
        const auto& e = first[(size_t) m];
        EXPECT_EQ(e.position, 0);
        ASSERT_EQ(e.size, 3);
        EXPECT_EQ(e.bytes[0], 0xE0 | m);
        EXPECT_EQ(e.bytes[1] | (e.bytes[2] << 7), 8192);
    }
    // The sustain state follows on every MIDI channel (pedal up, no global
    // sustain: controller 64 = 0), then the note, untransposed.
    std::array<bool, 16> sustainOff {};
    int pitchWheels = 0, notes = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& e = first[(size_t) i];
        const int type = e.bytes[0] & 0xF0, m = e.bytes[0] & 0x0F;
        if (type == 0xE0)
        {
            ++pitchWheels;
            EXPECT_EQ(e.bytes[1] | (e.bytes[2] << 7), 8192) << i;
            EXPECT_EQ(e.position, 0) << i;
        }
        if (type == 0xB0 && e.bytes[1] == 64 && e.bytes[2] == 0 && e.position == 0)
            sustainOff[(size_t) m] = true;
        if (type == 0x90)
        {
            ++notes;
            EXPECT_EQ(e.position, 20);
            EXPECT_EQ(e.bytes[1], 64);
            EXPECT_EQ(i, count - 1);
        }
    }
    // (The engine's own reset burst for the channel it just cleared may centre
    // the wheels once more at position 0.)
    EXPECT_GE(pitchWheels, 16);
    EXPECT_EQ(notes, 1);
    for (int m = 0; m < 16; ++m)
        EXPECT_TRUE(sustainOff[(size_t) m]) << m;
    for (int i = 0; i < synth->recordedCount[1]; ++i)
        EXPECT_NE(synth->recorded[1][(size_t) i].bytes[0] & 0xF0, 0xE0) << i;
    engine.releaseResources();
}
} // namespace
