// Streamed sample voices split between the audio thread and the voice worker while
// the stream thread fills their slots: three threads meeting on the stream slots
// and on the block's stream-request flag. Real files written here, the real
// sample-set builder, streamer, voices and worker.
#include "../sources/SampleFiles.h"
#include "../voice/VoiceHarness.h"

#include "engine/SampleStreamer.h"
#include "engine/TavrelDAWVoiceRenderWorker.h"
#include "engine/sources/SampleSetBuilder.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(StreamedVoicesOnWorker, AudioThreadWorkerAndStreamerShareTheSlots)
{
    const double rate = 48000.0;
    tavreltest::TempDir dir;
    std::vector<juce::File> files;
    for (const char* name : { "Strings-C3-V127-1.wav", "Strings-G3-V127-1.wav", "Strings-C4-V127-1.wav" })
    {
        files.push_back(dir / name);
        // 3 s each: the builder keeps 0.75 s in memory, the rest streams.
        ASSERT_TRUE(tavreltest::writeSampleFile(files.back(), tavreltest::sineBuffer(2, (int) (3 * rate), rate, 220.0, 0.4f),
                                                rate, 16));
    }
    std::atomic<bool> stop { false };
    auto zones = SampleSetBuilder::buildZones(files, stop, stop);
    ASSERT_EQ(zones.size(), 3u);
    for (auto& z : zones)
        ASSERT_TRUE(z->streamed);

    SampleStreamer streamer;
    streamer.restart(VoiceAllocator::kNumVoices);
    voicetest::VoiceHarness h(rate, 256);
    h.va->streamer = &streamer;
    for (auto& z : zones)
        h.addZone(0, std::move(z));
    TavrelDAWVoiceRenderWorker worker;
    ASSERT_TRUE(worker.start());
    h.dispatch->worker = &worker;
    h.dispatch->parallel = true;
    h.dispatch->logicalCpus = 8; // the core-count seam: split on any machine
    for (int i = 0; i < 40; ++i)
        h.noteOn(0, 48 + i % 30, 100, 1 + i / 30);
    ASSERT_EQ(h.va->numActiveVoices(), 40);

    // 1.5 s: the heads run out and every voice reads windows the streamer filled.
    int blocksWithRequests = 0;
    for (int b = 0; b < (int) (1.5 * rate / 256); ++b)
    {
        h.render();
        blocksWithRequests += h.dispatch->streamRequest.load() ? 1 : 0;
        // Give the stream thread time to serve what the voices asked for.
        for (int wait = 0; wait < 2000; ++wait)
        {
            bool pending = false;
            for (int v = 0; v < 40 && !pending; ++v)
                pending = streamer.slot(v)->request.load() != -1;
            if (!pending)
                break;
            juce::Thread::sleep(1);
        }
    }
    worker.stop();
    EXPECT_GT(h.dispatch->parallelChunks.load(), 0u);
    EXPECT_GT(blocksWithRequests, 0);
    EXPECT_EQ(h.va->streamMisses.load(), 0u);
    EXPECT_EQ(h.va->numActiveVoices(), 40);
}
