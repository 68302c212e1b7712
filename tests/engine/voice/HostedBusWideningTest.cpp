// Hosted plug-ins wider than the channel's two-channel buffer, and plug-ins that
// widen their buses while they play. A wide plug-in runs on the engine's wide
// scratch: its extra channels start silent every block and only its first two
// outputs reach the channel. When a plug-in's layout grows past the scratch, the
// audio thread neither allocates nor waits: that block goes without the
// plug-in, and a serving thread publishes a larger scratch that the next
// blocks run in. The allocation probe counts the C allocator as well (the
// framework's audio buffers grow through malloc).
#include "support/AllocationProbe.h"
#include "support/MessagePump.h"
#include "support/ThreadSleeps.h"
#include "tests/engine/voice/HostedEngineRig.h"
#include "tests/engine/voice/StubPluginFormat.h"
#include "engine/EngineParameters.h"
#include "engine/voice/PublishedScratch.h"
#include "engine/voice/SampleChannelRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using stubhost::Output;
using stubhost::StubFormat;
using stubhost::StubPlugin;

// A six-in, six-out insert on a stereo channel buffer: the plug-in sees six
// channels whose last four are silent (also after it wrote into them the block
// before), and the buffer gets exactly the plug-in's channels 0 and 1.
TEST(HostedWideInsert, SixChannelsOnAStereoBufferKeepTheirFirstTwo)
{
    HostedPluginProcessor hosted;
    hosted.prepare(64);
    StubPlugin six(3, 3, false);
    six.output.store(Output::mark);
    ASSERT_EQ(six.getTotalNumInputChannels(), 6);
    ASSERT_EQ(six.getTotalNumOutputChannels(), 6);
    juce::MidiBuffer none;
    juce::AudioBuffer<float> stereo(2, 64);
    for (int block = 0; block < 3; ++block)
    {
        SCOPED_TRACE(block);
        for (int i = 0; i < 64; ++i)
        {
            stereo.setSample(0, i, 0.4f);
            stereo.setSample(1, i, -0.2f);
        }
        long allocations = 0;
        {
            tavreltest::AllocationProbe probe;
            hosted.process(six, stereo, none);
            allocations = probe.count();
        }
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(six.lastChannels.load(), 6);
        // Channels 3 to 6 held 0.3 .. 0.6 after the block before: silent again.
        EXPECT_EQ(six.lastExtraInputPeak.load(), 0.0f);
        EXPECT_EQ(stereo.getNumChannels(), 2);
        for (int i = 0; i < 64; i += 7)
        {
            EXPECT_FLOAT_EQ(stereo.getSample(0, i), 0.5f * 0.4f + 0.1f);
            EXPECT_FLOAT_EQ(stereo.getSample(1, i), 0.5f * -0.2f + 0.2f);
        }
    }
    EXPECT_EQ(six.blocks.load(), 3);
}

// The scratch's publication protocol under load: an audio thread borrows the
// scratch block after block while another thread grows it twenty times. The
// audio thread allocates nothing, always gets room it asked for once that room
// was published, and every replaced buffer is freed once it is let go of.
TEST(PublishedScratch, GrowsUnderABorrowingAudioThreadWithoutItsAllocating)
{
    PublishedScratch scratch;
    scratch.reserve(8, 256);
    std::atomic<bool> stop { false };
    std::atomic<long> audioAllocations { -1 }, borrows { 0 }, misses { 0 };
    std::atomic<int> widest { 0 };
    std::thread audio([&] {
        tavreltest::AllocationProbe probe;
        while (!stop.load())
        {
            const int want = juce::jmax(8, scratch.channels());
            if (auto b = scratch.borrow(want, 256))
            {
                auto& buffer = *b.get();
                buffer.setSize(want, 256, false, false, true);
                for (int ch = 0; ch < want; ++ch)
                    buffer.getWritePointer(ch)[255] = (float) ch;
                widest.store(juce::jmax(widest.load(), want));
                borrows.fetch_add(1);
            }
            else
                misses.fetch_add(1);
        }
        audioAllocations.store(probe.count());
    });
    for (int step = 1; step <= 20; ++step)
    {
        scratch.reserve(8 + 2 * step, 256);
        const long seen = borrows.load();
        for (int spin = 0; spin < 1000 && borrows.load() == seen; ++spin)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (int spin = 0; spin < 50000 && widest.load() < 48; ++spin)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    stop.store(true);
    audio.join();
    EXPECT_EQ(audioAllocations.load(), 0);
    EXPECT_GT(borrows.load(), 0);
    EXPECT_EQ(widest.load(), 48);
    // It only asked for what was published: never a miss.
    EXPECT_EQ(misses.load(), 0);
    scratch.collectRetired();
    EXPECT_EQ(scratch.retiredCount(), 0);
    EXPECT_EQ(scratch.channels(), 48);
}

// A borrow that finds too little room asks for it; serving the request makes it.
TEST(PublishedScratch, AMissIsAskedForAndServedOffTheAudioThread)
{
    PublishedScratch scratch;
    scratch.reserve(8, 64);
    const void* before = scratch.arrayMemory();
    {
        const auto b = scratch.borrow(12, 9000);
        EXPECT_FALSE(b);
    }
    EXPECT_EQ(scratch.requestedChannels(), 12);
    EXPECT_EQ(scratch.requestedSamples(), 9000);
    EXPECT_EQ(scratch.arrayMemory(), before);
    EXPECT_TRUE(scratch.serviceRequests());
    EXPECT_EQ(scratch.channels(), 12);
    EXPECT_EQ(scratch.samples(), 9000);
    EXPECT_EQ(scratch.requestedChannels(), 0);
    EXPECT_EQ(scratch.retiredCount(), 0);
    EXPECT_TRUE(scratch.borrow(12, 9000));
    // Nothing more asked: nothing grows.
    EXPECT_FALSE(scratch.serviceRequests());

    // A buffer still held when it is replaced waits, then goes.
    {
        const auto held = scratch.borrow(4, 64);
        ASSERT_TRUE(held);
        scratch.reserve(16, 64);
        EXPECT_EQ(scratch.retiredCount(), 1);
        EXPECT_EQ(held.get()->getNumChannels(), 12);
    }
    scratch.collectRetired();
    EXPECT_EQ(scratch.retiredCount(), 0);
}

// A scratch that serves is grown by the process's serving thread as soon as a
// block asks, without the message loop running, and that thread sleeps while
// nothing asks (a polling timer per scratch once woke the idle program
// hundreds of times a second).
TEST(PublishedScratch, ServingWakesOnlyWhenABlockAsks)
{
    PublishedScratch scratch;
    scratch.reserve(2, 64);
    scratch.startServing();
    auto grownTo = [&](int channels) {
        {
            const auto miss = scratch.borrow(channels, 64);
            EXPECT_FALSE(miss);
        }
        for (int i = 0; i < 5000 && scratch.channels() < channels; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return scratch.channels() == channels;
    };
    ASSERT_TRUE(grownTo(6));
    EXPECT_EQ(scratch.requestedChannels(), 0);

    // Nothing held the replaced buffer: it is freed, and no retry is left.
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * PublishedScratch::kRetiredRetryMs));
    EXPECT_EQ(scratch.retiredCount(), 0);
    const auto before = tavreltest::sleepsOfThreadNamed("Tavrel scratch");
    ASSERT_GE(before, 0) << "no serving thread";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(tavreltest::sleepsOfThreadNamed("Tavrel scratch"), before);

    // A later miss wakes it again.
    EXPECT_TRUE(grownTo(8));
    EXPECT_TRUE(scratch.borrow(8, 64));
}

struct WideningCase
{
    const char* name;
    bool instrument; // else an insert behind a stereo instrument
    int block;
};

// The engine with a plug-in that is stereo when it is committed and widens to
// six stereo buses (twelve channels, wider than the scratch the engine
// prepares) while it plays, as a plug-in does when its window enables all its
// buses or it reports a new layout.
class HostedWidening : public ::testing::TestWithParam<WideningCase>, protected HostedEngineRig
{
protected:
    void SetUp() override { prepareRig(GetParam().block); }
    void TearDown() override { engine.releaseResources(); }

    long runBlocks(int count, bool note)
    {
        tavreltest::fillExitHandlerBlock();
        tavreltest::AllocationProbe probe;
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            midi.clear();
            if (note && i == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 3);
            engine.processBlock(buffer, midi);
        }
        return probe.count();
    }

    static constexpr int kChannel = 5;
    static constexpr int kWide = 12;
};

TEST_P(HostedWidening, ALayoutGrownMidRunIsMadeRoomForOffTheAudioThread)
{
    const auto c = GetParam();
    ASSERT_NE(renderer, nullptr);
    ASSERT_LT(renderer->hostedScratchChannels(), kWide);

    ASSERT_EQ(stubhost::load(engine, true, kChannel,
                             StubFormat::describe(c.instrument ? "synth6narrow" : "synth1", true)),
              "");
    StubPlugin* widening = hosting.format->last;
    if (!c.instrument)
    {
        widening->output.store(Output::noise);
        EXPECT_EQ(runBlocks(2, true), 0);
        ASSERT_EQ(stubhost::load(engine, false, 2 + 4 * kChannel, StubFormat::describe("fx6narrow", false)), "");
        widening = hosting.format->last;
        widening->output.store(Output::mark);
    }
    else
        widening->output.store(Output::noise);
    ASSERT_NE(widening, nullptr);
    ASSERT_EQ(juce::jmax(widening->getTotalNumInputChannels(), widening->getTotalNumOutputChannels()), 2);

    // Committed two channels wide: it plays.
    EXPECT_EQ(runBlocks(3, true), 0);
    EXPECT_EQ(widening->blocks.load(), 3);
    const void* instrumentMemory = renderer->hostedProcessor().instrumentScratchMemory();
    const float* insertMemory = renderer->hostedProcessor().wideScratchMemory();

    // Its layout grows on the message thread.
    widening->enableAllBuses();
    ASSERT_EQ(juce::jmax(widening->getTotalNumInputChannels(), widening->getTotalNumOutputChannels()), kWide);

    // The next block finds no room: it allocates nothing and does not run the
    // plug-in in memory the scratch lacks; it asks for the room, which the
    // serving thread makes at once (so when exactly it is made is not looked
    // at): a larger scratch is published, the one it replaced freed.
    EXPECT_EQ(runBlocks(1, false), 0);
    EXPECT_EQ(widening->blocks.load(), 3);
    auto& hosted = renderer->hostedProcessor();
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            const bool grown = c.instrument ? hosted.instrumentScratchMemory() != instrumentMemory
                                            : hosted.wideScratchMemory() != insertMemory;
            return grown && hosted.requestedChannels() == 0 && hosted.retiredScratchCount() == 0;
        },
        5000));
    const void* grownInstrument = renderer->hostedProcessor().instrumentScratchMemory();
    const float* grownInsert = renderer->hostedProcessor().wideScratchMemory();
    if (c.instrument)
        EXPECT_NE(grownInstrument, instrumentMemory);
    else
        EXPECT_NE(grownInsert, insertMemory);

    // From then on it runs twelve channels wide, in the published memory,
    // with nothing allocated on the audio path.
    EXPECT_EQ(runBlocks(4, true), 0);
    EXPECT_EQ(widening->blocks.load(), 3 + 4);
    EXPECT_EQ(widening->lastChannels.load(), kWide);
    if (c.instrument)
        EXPECT_EQ(widening->lastArray.load(), grownInstrument);
    else
    {
        EXPECT_EQ(widening->lastChannel0.load(), grownInsert);
        EXPECT_EQ(widening->lastExtraInputPeak.load(), 0.0f);
    }
    EXPECT_GT(renderer->channelBuffer(kChannel).getMagnitude(0, c.block), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Engine, HostedWidening,
                         ::testing::Values(WideningCase { "instrument_64", true, 64 },
                                           WideningCase { "instrument_odd", true, 77 },
                                           WideningCase { "insert_64", false, 64 },
                                           WideningCase { "insert_512", false, 512 }),
                         [](const ::testing::TestParamInfo<WideningCase>& info) { return std::string(info.param.name); });

// The same on a master slot of the engine: the widened insert passes the mix
// unchanged for the block that found no room, then runs twelve channels wide
// in the master scratch that the serving thread published.
class HostedMasterWidening : public HostedWidening
{
};

TEST_P(HostedMasterWidening, AMasterInsertThatWidensRunsAgainOnceRoomIsMade)
{
    const auto c = GetParam();
    auto& scratch = engine.getChannelStripBank().insertScratch();
    ASSERT_LT(scratch.channels(), kWide);
    ASSERT_EQ(stubhost::load(engine, true, kChannel, StubFormat::describe("synth1", true)), "");
    hosting.format->last->output.store(Output::noise);
    ASSERT_EQ(stubhost::load(engine, false, 0, StubFormat::describe("fx6narrow", false)), "");
    StubPlugin* master = hosting.format->last;
    master->output.store(Output::mark);
    EXPECT_EQ(runBlocks(2, true), 0);
    ASSERT_EQ(master->blocks.load(), 2);
    EXPECT_EQ(master->lastChannels.load(), 2);
    const float* before = scratch.channelMemory();

    master->enableAllBuses();
    EXPECT_EQ(runBlocks(1, false), 0);
    EXPECT_EQ(master->blocks.load(), 2);

    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return scratch.channels() >= kWide && scratch.requestedChannels() == 0 && scratch.retiredCount() == 0; },
        5000));
    EXPECT_NE(scratch.channelMemory(), before);
    EXPECT_EQ(runBlocks(3, true), 0);
    EXPECT_EQ(master->blocks.load(), 2 + 3);
    EXPECT_EQ(master->lastChannels.load(), kWide);
    EXPECT_EQ(master->lastChannel0.load(), scratch.channelMemory());
    EXPECT_EQ(master->lastExtraInputPeak.load(), 0.0f);
    // Its first output is what the engine plays: 0.5 x the mix + 0.1.
    EXPECT_GT(buffer.getMagnitude(0, 0, c.block), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Engine, HostedMasterWidening,
                         ::testing::Values(WideningCase { "master_64", false, 64 }, WideningCase { "master_odd", false, 77 }),
                         [](const ::testing::TestParamInfo<WideningCase>& info) { return std::string(info.param.name); });
} // namespace

namespace
{
// A real VST3 from Debian's zam-plugins that widens while it plays: the stereo
// compressor's side-chain input is off when it is loaded, and switching all
// its buses on (as its window does) makes it three channels wide on a stereo
// insert. It keeps running, through the wide scratch, with the side-chain
// silent: its output matches what it gave before the change.
TEST(HostedWideVst3, ZamCompX2KeepsRunningWhenItsSideChainIsSwitchedOn)
{
    const juce::File bundle("/usr/lib/vst3/ZamCompX2.vst3");
    if (!bundle.isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    ASSERT_FALSE(found.isEmpty());
    juce::String error;
    auto comp = format.createInstanceFromDescription(*found[0], 48000.0, 256, error);
    ASSERT_NE(comp, nullptr) << error;
    comp->prepareToPlay(48000.0, 256);
    ASSERT_EQ(comp->getTotalNumInputChannels(), 2);

    HostedPluginProcessor hosted;
    hosted.prepare(256);
    juce::MidiBuffer none;
    juce::AudioBuffer<float> stereo(2, 256);
    double phase = 0.0;
    auto runBlocks = [&](int count) {
        double sum = 0.0;
        for (int b = 0; b < count; ++b)
        {
            for (int i = 0; i < 256; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
                for (int ch = 0; ch < 2; ++ch)
                    stereo.setSample(ch, i, 0.25f * (float) std::sin(phase));
            hosted.process(*comp, stereo, none);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    const float x = stereo.getSample(ch, i);
                    EXPECT_TRUE(std::isfinite(x));
                    if (b >= count / 2)
                        sum += (double) x * x;
                }
        }
        return std::sqrt(sum / (count / 2 * 2 * 256));
    };
    const double before = runBlocks(80);
    EXPECT_GT(before, 0.05);

    comp->releaseResources();
    comp->enableAllBuses();
    comp->prepareToPlay(48000.0, 256);
    ASSERT_EQ(comp->getTotalNumInputChannels(), 3);
    const double after = runBlocks(80);
    EXPECT_EQ(stereo.getNumChannels(), 2);
    EXPECT_EQ(hosted.requestedChannels(), 0);
    EXPECT_NEAR(after, before, 0.05 * before);
    comp->releaseResources();
}
} // namespace
