// Loop points of pad WAVs made by sox: the file's own "smpl" loop when it is
// long enough, otherwise a steady region found by loudness, and whole-sample
// loops for short or silent files; the WAV reader's limits and its stop.
#include "PadTestFolder.h"
#include "pads/PadLoopPoints.h"
#include "pads/PadWavReader.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
class PadLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!padtest::soxAvailable())
            GTEST_SKIP() << "sox is not installed";
        formats.registerBasicFormats();
    }
    PadWavRead read(const juce::File& f, const PadLoopStop& stop = {}, juce::int64 maxBytes = PadWavRead::defaultMaxBytes)
    {
        return readPadWav(f, formats, stop, maxBytes);
    }
    tavreltest::TempDir dir;
    juce::AudioFormatManager formats;
};
} // namespace

TEST_F(PadLoop, TheFilesOwnLoopIsUsedAndItsSeamCrossfadedOnlyWhenItJumps)
{
    // A 10 s loop holds 1000 whole periods of 100 Hz and joins smoothly; at
    // 100.25 Hz it ends half a period off and jumps.
    const struct
    {
        double hz;
        int crossfade;
    } cases[] = { { 100.0, 0 }, { 100.25, 960 } };
    for (const auto& c : cases)
    {
        const auto wav = dir / ("smpl" + juce::String(c.hz) + ".wav");
        ASSERT_TRUE(padtest::soxSine(wav, c.hz, 12.0));
        ASSERT_TRUE(padtest::appendSmplChunk(wav, 48000, 527999));
        const auto r = read(wav);
        ASSERT_EQ(r.result, PadWavRead::Result::loaded);
        EXPECT_EQ(r.loop.loopStart, 48000) << c.hz;
        EXPECT_EQ(r.loop.loopEnd, 528000) << c.hz;
        EXPECT_EQ(r.loop.crossfadeLength, c.crossfade) << c.hz;
        if (c.crossfade > 0)
        {
            // The wrap from end - 1 to start continues as the audio after start - 1 did.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_FLOAT_EQ(r.buffer->getSample(ch, 527999), r.buffer->getSample(ch, 47999));
        }
    }
}

TEST_F(PadLoop, ShortSilentOrShortLoopedFilesFallBackAsDescribed)
{
    const auto threeSeconds = dir / "short.wav";
    ASSERT_TRUE(padtest::soxSine(threeSeconds, 220.0, 3.0));
    auto r = read(threeSeconds);
    ASSERT_EQ(r.result, PadWavRead::Result::loaded);
    EXPECT_EQ(r.loop.loopStart, 0);
    EXPECT_EQ(r.loop.loopEnd, 3 * 48000);
    EXPECT_EQ(r.loop.crossfadeLength, 0);

    const auto silent = dir / "silent.wav";
    ASSERT_TRUE(padtest::sox({ "-n", "-r", "48000", "-c", "2", "-b", "16", silent.getFullPathName(), "trim", "0", "8" }));
    r = read(silent);
    ASSERT_EQ(r.result, PadWavRead::Result::loaded);
    EXPECT_EQ(r.loop.loopStart, 0);
    EXPECT_EQ(r.loop.loopEnd, 8 * 48000);

    // A two-second file loop is too short: the automatic search takes over and
    // cuts the fading tail off the loop.
    const auto shortLoop = dir / "shortloop.wav";
    ASSERT_TRUE(padtest::soxSine(shortLoop, 220.0, 12.0, 48000, 2, { "fade", "t", "1", "12", "2" }));
    ASSERT_TRUE(padtest::appendSmplChunk(shortLoop, 96000, 191999));
    r = read(shortLoop);
    ASSERT_EQ(r.result, PadWavRead::Result::loaded);
    EXPECT_GT(r.loop.loopEnd - r.loop.loopStart, 5 * 48000);
    EXPECT_LE(r.loop.loopEnd, 495000);
}

TEST_F(PadLoop, AutomaticLoopSkipsTheAttackAndTheFadingTail)
{
    // One-second fade in, steady body, two-second fade out: levels stay at 85 %
    // of the body's from 0.85 s to 10.3 s. The loop starts one second into the
    // first steady two seconds and ends where the tail drops below 85 %.
    const auto wav = dir / "pad.wav";
    ASSERT_TRUE(padtest::soxSine(wav, 220.0, 12.0, 48000, 2, { "fade", "t", "1", "12", "2" }));
    const auto r = read(wav);
    ASSERT_EQ(r.result, PadWavRead::Result::loaded);
    EXPECT_GE(r.loop.loopStart, (int) (1.8 * 48000));
    EXPECT_LE(r.loop.loopStart, (int) (3.9 * 48000));
    EXPECT_LE(r.loop.loopEnd, (int) (10.35 * 48000));
    EXPECT_GE(r.loop.loopEnd, (int) (8.7 * 48000));
    EXPECT_EQ(r.loop.crossfadeLength, (int) std::lround(0.12 * 48000)) << "a sine's seam matches well";
}

TEST_F(PadLoop, MonoLoopsAreScoredOnTheirOnlyChannel)
{
    const auto wav = dir / "mono.wav";
    ASSERT_TRUE(padtest::soxSine(wav, 220.0, 12.0, 48000, 1, { "fade", "t", "1", "12", "2" }));
    const auto r = read(wav);
    ASSERT_EQ(r.result, PadWavRead::Result::loaded);
    EXPECT_EQ(r.buffer->getNumChannels(), 1);
    const auto score = scoreLoopMatch(*r.buffer, r.loop.loopStart, r.loop.loopEnd, 5760);
    ASSERT_TRUE(score.valid);
    EXPECT_GT(score.overall, 0.99f);
    EXPECT_NEAR(score.score, 0.75 * score.overall + 0.25 * score.lowest - 0.12 * 0.0, 0.01);
}

TEST_F(PadLoop, AReadKeepsAtMostTwoChannelsAndTheByteLimit)
{
    const auto quad = dir / "quad.wav";
    ASSERT_TRUE(padtest::soxSine(quad, 220.0, 2.0, 48000, 4));
    auto r = read(quad);
    ASSERT_EQ(r.result, PadWavRead::Result::loaded);
    EXPECT_EQ(r.buffer->getNumChannels(), 2);
    EXPECT_EQ(r.buffer->getNumSamples(), 96000);

    // A limit of 8000 bytes holds 1000 stereo float frames.
    r = read(quad, {}, 8000);
    ASSERT_EQ(r.result, PadWavRead::Result::loaded);
    EXPECT_EQ(r.buffer->getNumSamples(), 1000);
    // The default limit is six minutes of 48 kHz stereo: a 192 kHz file keeps a quarter of that.
    EXPECT_EQ(PadWavRead::defaultMaxBytes / (2 * 4) / 192000, 90);
}

TEST_F(PadLoop, TheLoopSearchStopsAsSoonAsItIsAskedTo)
{
    const auto wav = dir / "long.wav";
    ASSERT_TRUE(padtest::soxSine(wav, 220.0, 20.0, 48000, 2, { "fade", "t", "1", "20", "2" }));
    std::atomic<int> asked { 0 };
    // Whole chunks of the read pass (20 s = 8 chunks), then the search runs and is stopped.
    const auto r = read(wav, [&] { return ++asked > 12; });
    EXPECT_EQ(r.result, PadWavRead::Result::abandoned);
    EXPECT_EQ(r.buffer, nullptr);
    EXPECT_EQ(asked.load(), 13) << "nothing more is asked after the stop";
}

TEST_F(PadLoop, MissingOrUnreadableFilesFail)
{
    EXPECT_EQ(read(dir / "none.wav").result, PadWavRead::Result::failed);
    ASSERT_TRUE((dir / "junk.wav").replaceWithText("RIFF junk"));
    EXPECT_EQ(read(dir / "junk.wav").result, PadWavRead::Result::failed);
}
