// The sample streamer against files written here: streamed data equals the file, mono
// fills both channels, requests at the end give nothing, missing files back off.
#include "engine/SampleStreamer.h"
#include "support/TestEnv.h"

#include "SampleFiles.h"
#include "StreamPlayer.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
// Serves one slot on the calling thread until the request is answered or time runs out.
bool serve(SampleStreamer& streamer, SampleStreamer::StreamSlot& slot, int attempts = 50)
{
    // A request of -1 means it was answered. A failed refill leaves the request posted, so the
    // loop tries again, and the pause lets a slot that is backing off reach its retry time.
    for (int i = 0; i < attempts; ++i)
    {
        streamer.refill(slot);
        if (slot.request.load() == -1)
            return true;
        juce::Thread::sleep(1);
    }
    return false;
}

// An independent read through JUCE's own reader. `start` counts from the beginning of the file,
// not from a source's start offset.
juce::AudioBuffer<float> readBack(const juce::File& f, std::int64_t start, int frames)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r(m.createReaderFor(f));
    juce::AudioBuffer<float> b((int) r->numChannels, frames);
    r->read(&b, 0, frames, start, true, true);
    return b;
}
} // namespace

TEST(SampleStreamer, StreamsTheFileBeyondTheHead)
{
    const tavreltest::TempDir t;
    const double rate = 48000.0;
    const auto file = t.file().getChildFile("Long.wav");
    auto audio = tavreltest::sineBuffer(2, 3 * 48000, rate, 220.0, 0.5f);
    audio.applyGain(1, 0, audio.getNumSamples(), -0.5f); // tell the channels apart
    ASSERT_TRUE(tavreltest::writeSampleFile(file, audio, rate));

    SampleStreamer streamer;
    // restart creates the slots and stop ends the background work. The slots stay usable
    // afterwards, so no other thread competes for the requests.
    streamer.restart(2);
    streamer.stop(); // the test serves the slots itself
    // The length excludes the 100 frames skipped at the start: 144000 - 100 = 143900 playable
    // frames.
    SampleStreamer::Source src { file, 3 * 48000 - 100, 2, 100 };
    auto& slot = *streamer.slot(0);
    slot.beginSource(&src);
    EXPECT_TRUE(streamer.isSourceReferenced(&src));
    // Nothing has been read yet, so no buffer covers the window and the answer is -1.
    EXPECT_EQ(slot.acquireWindow(36000, 64), -1);
    ASSERT_TRUE(slot.postRequest(36000));
    EXPECT_FALSE(slot.postRequest(40000)); // one request at a time
    ASSERT_TRUE(serve(streamer, slot));
    const int b = slot.acquireWindow(36000, 1024);
    ASSERT_GE(b, 0);
    EXPECT_EQ(slot.bufferLength[(size_t) b].load(), SampleStreamer::blockFrames);
    // Source position 36000 is file frame 36100, because the start offset is added when reading.
    const auto expected = readBack(file, 100 + 36000, 1024);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_FLOAT_EQ(slot.windowData(b, ch, 36000)[i], expected.getSample(ch, i));

    // The last block is shorter; a request at the length gives nothing and no retry.
    ASSERT_TRUE(slot.postRequest(src.length - 500));
    ASSERT_TRUE(serve(streamer, slot));
    // From length - 500 exactly 500 frames remain. A window of 501 would run one frame past the
    // data and must be refused rather than padded.
    EXPECT_GE(slot.acquireWindow(src.length - 500, 500), 0);
    EXPECT_EQ(slot.acquireWindow(src.length - 500, 501), -1);
    ASSERT_TRUE(slot.postRequest(src.length));
    // One direct call instead of serve, because the request has to be cleared at the first attempt
    // and must not be recorded as a failure.
    streamer.refill(slot);
    EXPECT_EQ(slot.request.load(), -1);
    EXPECT_EQ(slot.failedSource, nullptr);

    slot.reset();
    EXPECT_FALSE(streamer.isSourceReferenced(&src));
}

TEST(SampleStreamer, MonoFillsBothChannels)
{
    const tavreltest::TempDir t;
    const auto file = t.file().getChildFile("Mono.flac");
    ASSERT_TRUE(tavreltest::writeSampleFile(file, tavreltest::sineBuffer(1, 96000, 48000.0, 330.0, 0.4f), 48000.0));
    SampleStreamer streamer;
    streamer.restart(1);
    streamer.stop();
    SampleStreamer::Source src { file, 96000, 1, 0 };
    auto& slot = *streamer.slot(0);
    slot.beginSource(&src);
    ASSERT_TRUE(slot.postRequest(40000));
    ASSERT_TRUE(serve(streamer, slot));
    const int b = slot.acquireWindow(40000, 256);
    ASSERT_GE(b, 0);
    // Compared for exact equality: the second channel is a copy of the first, not a separate
    // conversion.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(slot.windowData(b, 0, 40000)[i], slot.windowData(b, 1, 40000)[i]);
    // Two silent channels would also be equal. The 256 frames hold about 1.8 periods of 330 Hz, so
    // a peak near 0.4 must be among them.
    EXPECT_GT(slot.buffers[(size_t) b].getMagnitude(0, 0, 256), 0.1f);
}

TEST(SampleStreamer, MissingFileBacksOff)
{
    SampleStreamer streamer;
    streamer.restart(1);
    streamer.stop();
    SampleStreamer::Source src { juce::File("/nonexistent/gone.wav"), 100000, 2, 0 };
    auto& slot = *streamer.slot(0);
    slot.beginSource(&src);
    ASSERT_TRUE(slot.postRequest(50000));
    int lastCount = 0;
    for (int attempt = 1; attempt <= 9; ++attempt)
    {
        // Wait for the retry time first, so that every refill below is a real attempt that counts
        // as a failure.
        while (juce::Time::getMillisecondCounterHiRes() < slot.retryAfterMs)
            juce::Thread::sleep(1);
        const double before = juce::Time::getMillisecondCounterHiRes();
        streamer.refill(slot);
        EXPECT_EQ(slot.request.load(), 50000); // still posted
        EXPECT_EQ(slot.failureCount, std::min(attempt, 8));
        const double wait = slot.retryAfterMs - before;
        // The wait doubles from 2 ms: 2, 4, 8, 16, 32, 64, 128, then 256 cut to 250. The count
        // stops at 8, so the ninth attempt waits 250 ms again.
        EXPECT_NEAR(wait, std::min(2 << (std::min(attempt, 8) - 1), 250), 5.0);
        lastCount = slot.failureCount;
    }
    EXPECT_EQ(lastCount, 8);
    EXPECT_EQ(slot.acquireWindow(50000, 64), -1);
    slot.reset();
    // After the reset there is no request left, so this refill must not bring the failure record
    // back.
    streamer.refill(slot);
    EXPECT_EQ(slot.failedSource, nullptr);
}
