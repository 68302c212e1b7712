/*
 * Checks the Nsmp decoder by round trip: integer samples are encoded by the helpers in
 * NsmpTestWriter.h, decoded again and compared value for value. The NsmpStream tests call
 * decodeNsmpStream on a bare stream, and the NsmpSampleBuild tests wrap a stream in a chunk and
 * pass it to buildNsmpSample. Mode, block list and source must agree between the two sides,
 * because the stream does not store the mode and the encoder throws when a residual does not fit
 * its block's width. Failing cases are made by editing encoded bytes by hand or by passing bad
 * arguments.
 */
#include "NsmpTestWriter.h"

#include "nord/engine/formats/NsmpStream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavreldaw::nord;
using nordtest::StreamBlock;

namespace
{
// A sine plus noise of -4 to 3, taken from the top three bits of a generator that wraps at 32
// bits. The same seed gives the same samples on each run, and the noise keeps the high-order
// differences from dying away to zero.
std::vector<std::int32_t> wave(std::size_t frames, double hz, double amplitude, std::uint32_t seed)
{
    std::vector<std::int32_t> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        v[i] = (std::int32_t) std::lround(amplitude * std::sin(2.0 * M_PI * hz * (double) i / 44100.0)) + (std::int32_t) (seed >> 29) - 4;
    }
    return v;
}

// Blocks covering frames x channels residuals with every order in turn.
std::vector<StreamBlock> blocksFor(std::size_t frames, int channels, std::uint32_t perBlock, int width = 16)
{
    // The order is the block index modulo 8, and the last block takes what is left. For example,
    // 3000 stereo frames in blocks of 250 give 24 blocks, so each order from 0 to 7 occurs three
    // times. Starting with order 0 gives the later orders real samples to difference against.
    std::vector<StreamBlock> blocks;
    std::uint32_t left = (std::uint32_t) (frames * (std::size_t) channels);
    for (int i = 0; left > 0; ++i)
    {
        const auto n = std::min(left, perBlock);
        blocks.push_back({ n, i % 8, width, false });
        left -= n;
    }
    return blocks;
}

NsmpStreamResult decode(const std::vector<std::uint8_t>& b, int channels, int mode)
{
    return decodeNsmpStream(b.data(), 0, b.size(), channels, mode);
}
} // namespace

TEST(NsmpStream, EveryModeAndOrderDecodesExactly)
{
    for (const int mode : { 0, 1, 2 })
        for (const int channels : { 1, 2 })
        {
            std::vector<std::vector<std::int32_t>> src { wave(3000, 440.0, 6000.0, 1) };
            if (channels == 2)
                src.push_back(wave(3000, 660.0, 5000.0, 2));
            // Even block sizes so that mode 2's split by channel keeps the channels level.
            const auto stream = nordtest::encodeStream(mode, src, blocksFor(3000, channels, 250, 16));
            const auto r = decode(stream.bytes, channels, mode);
            ASSERT_TRUE(r.ok) << mode << "/" << channels;
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ(r.channel[c], src[(size_t) c]) << "mode " << mode << " channel " << c;
        }
}

TEST(NsmpStream, StereoAlternationCrossesBlocks)
{
    // Mode 1: a block of 5 residuals gives channel 1 three and channel 2 two; the next block starts with channel 2.
    const std::vector<std::vector<std::int32_t>> src { { 1, 2, 3, 4, 5 }, { -1, -2, -3, -4, -5 } };
    const auto stream = nordtest::encodeStream(1, src, { { 5, 1, 8 }, { 5, 2, 8 } });
    const auto r = decode(stream.bytes, 2, 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.channel[0], src[0]);
    EXPECT_EQ(r.channel[1], src[1]);

    // Mode 2: 7 residuals in two channels give channel 1 three and channel 2 four when its words hold them
    // (width 10: one 32-bit word per channel holds only three).
    for (const auto& [width, second] : { std::pair<int, std::size_t> { 16, 4 }, { 8, 4 }, { 10, 3 } })
    {
        // A channel's share is 7 / 2 = 3 residuals and the last channel takes the rest, if they
        // fit. Width 16 needs 48 bits, so two words with room for four; width 8 needs 24 bits, so
        // one word, also with room for four.
        const std::vector<std::vector<std::int32_t>> s2 { { 10, 20, 30 }, { 5, 6, 7, 8 } };
        const auto m2 = nordtest::encodeStream(2, s2, { { 7, 0, width } });
        const auto r2 = decode(m2.bytes, 2, 2);
        ASSERT_TRUE(r2.ok);
        EXPECT_EQ(r2.channel[0].size(), 3u);
        EXPECT_EQ(r2.channel[1].size(), second) << width;
        EXPECT_EQ(r2.channel[1][2], 7);
    }
}

TEST(NsmpStream, ValueLimitsAndEndings)
{
    constexpr std::int32_t limit = 1 << 26;
    // Order 1 reaches the limit by steps of 2^15 - 1 and a last step; one more fails.
    for (const auto& [last, ok] : { std::pair<std::int32_t, bool> { limit, true }, { -limit, true }, { limit + 1, false }, { -limit - 1, false } })
    {
        std::vector<std::int32_t> v;
        // 64 bits wide, so that the running sum and its distance to the target cannot overflow.
        // For 2^26 the loop adds 2048 steps of 32767, reaching 67106816, and the last step is
        // 2048, which fits the 16-bit width.
        std::int64_t x = 0;
        while (std::abs(last - x) > 32767)
            v.push_back((std::int32_t) (x += last > 0 ? 32767 : -32767));
        v.push_back(last);
        const auto s = nordtest::encodeStream(1, { v }, { { (std::uint32_t) v.size(), 1, 16 } });
        EXPECT_EQ(decode(s.bytes, 1, 1).ok, ok) << last;
    }

    const std::vector<std::vector<std::int32_t>> src { { 1, 2, 3, 4 } };
    auto good = nordtest::encodeStream(1, src, { { 4, 1, 4 } }, false);
    // Order field 8 (bit 17): ends the stream in mode 2, fails it in modes 0 and 1.
    auto bad = good.bytes;
    // Big-endian 0x00020004: four residuals, width field 0 (one bit each) and bit 17 set, just
    // above the three order bits the encoder writes.
    const std::uint8_t order8[4] = { 0, 0x02, 0x00, 0x04 };
    bad.insert(bad.end(), order8, order8 + 4);
    // Eight zero bytes give this block a complete one-word body and an ending header after it, so
    // a failure cannot be put down to data that is too short.
    bad.resize(bad.size() + 8, 0);
    EXPECT_FALSE(decode(bad, 1, 1).ok);
    auto m2 = nordtest::encodeStream(2, src, { { 4, 1, 4 } });
    const auto m2Good = m2.bytes.size();
    m2.bytes.insert(m2.bytes.end(), order8, order8 + 4);
    // The filler must stay unread: the stream is 8 bytes long, so decoding has to stop at 12, just
    // after the order 8 header.
    m2.bytes.resize(m2.bytes.size() + 8, 0xFF);
    const auto r2 = decode(m2.bytes, 1, 2);
    ASSERT_TRUE(r2.ok);
    EXPECT_EQ(r2.endPosition, m2Good + 4);
    EXPECT_EQ(r2.channel[0], src[0]);

    // Order 0, width 1 ends modes 0 and 1 normally, just after that header.
    auto ended = nordtest::encodeStream(0, src, { { 4, 2, 5 } });
    const auto endAt = ended.bytes.size();
    ended.bytes.resize(endAt + 30, 0xAB);
    const auto r0 = decode(ended.bytes, 1, 0);
    ASSERT_TRUE(r0.ok);
    EXPECT_EQ(r0.endPosition, endAt);
    EXPECT_EQ(r0.channel[0], src[0]);

    // A body that runs past the end fails modes 0 and 1.
    auto cut = nordtest::encodeStream(1, { wave(100, 100.0, 1000.0, 3) }, { { 100, 2, 14 } }, false);
    cut.bytes.resize(cut.bytes.size() - 4);
    EXPECT_FALSE(decode(cut.bytes, 1, 1).ok);
    EXPECT_FALSE(decodeNsmpStream(nullptr, 0, 10, 1, 1).ok);
    EXPECT_FALSE(decodeNsmpStream(cut.bytes.data(), 0, cut.bytes.size(), 3, 1).ok);
}

TEST(NsmpStream, MarksCountDecodedSamples)
{
    const std::vector<std::vector<std::int32_t>> src { wave(600, 300.0, 3000.0, 4), wave(600, 301.0, 3000.0, 5) };
    const auto s = nordtest::encodeStream(1, src, { { 400, 2, 14 }, { 400, 3, 14, true }, { 400, 4, 14, true } });
    const auto r = decode(s.bytes, 2, 1);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.marks.size(), 2u);
    // The first number of a mark is the header's position in units of 4 bytes: a block takes 4 +
    // 700 bytes, so the marks sit at 176 and 352. The second counts residuals over both channels,
    // so 400 means frame 200.
    EXPECT_EQ(r.marks, s.marks);
    EXPECT_EQ(r.marks[0].second, 400u);
    EXPECT_EQ(r.marks[1].second, 800u);
}

namespace
{
// Keeps the source beside its encoded form so that tests can compare the audio with it. The chunk
// fields may still be changed until data() is called, which copies them into bytes.
struct Built
{
    std::vector<std::vector<std::int32_t>> src;
    nordtest::EncodedStream stream;
    nordtest::StkChunk chunk;
};

// A stereo stream of 2000 frames with marks at frames 500 and 1500.
Built looped(int mode)
{
    Built b;
    b.src = { wave(2000, 220.0, 12000.0, 6), wave(2000, 221.0, 16000.0, 7) };
    // Block sizes count both channels, so the marked blocks start at residuals 1000 and 3000,
    // which are frames 500 and 1500.
    b.stream = nordtest::encodeStream(mode, b.src, { { 1000, 2, 16 }, { 2000, 3, 16, true }, { 1000, 4, 16, true } });
    b.chunk.hint = 2;
    // M4 far away, so positions fall back to M3 - M1 and M2 - M1.
    b.chunk.m1 = 50;
    // The base of 50 cancels out in the differences. The first block takes 4 + 2000 bytes, or 501
    // header lengths, so M2 is 551; the second adds 1 + 1000, so M3 is 1552.
    b.chunk.m2 = 50 + b.stream.marks[0].first;
    b.chunk.m3 = 50 + b.stream.marks[1].first;
    b.chunk.m4 = 0xFFFFFF00u;
    b.chunk.loopValue = -(1 << 22); // |value| x 2^-23 = 0.5
    return b;
}
} // namespace

TEST(NsmpSampleBuild, FindsTheStreamWithLoopAndMark)
{
    for (const int mode : { 1, 2 })
    {
        auto b = looped(mode);
        const auto data = b.chunk.data(b.stream.bytes);
        const auto s = buildNsmpSample(data.data(), data.size(), 11, false, mode, false);
        ASSERT_TRUE(s.has_value()) << mode;
        EXPECT_EQ(s->channels, 2);
        EXPECT_EQ(s->frames, 2000);
        EXPECT_EQ(s->streamId, 7u);
        EXPECT_EQ(s->rootKey, 60);
        EXPECT_EQ(s->sampleRate, 44100.0);
        EXPECT_EQ(s->markFrame, 500u);
        EXPECT_EQ(s->loopStart, 1500u);
        EXPECT_EQ(s->loopLength, 500u);
        EXPECT_FLOAT_EQ(s->loopGain, (float) std::pow(0.5, 62.0 / 63.0));
        // One peak is taken over both channels and divides both, which keeps their relative
        // loudness.
        std::int32_t peak = 0;
        for (const auto& c : b.src)
            for (auto v : c)
                peak = std::max(peak, std::abs(v));
        EXPECT_EQ(s->peak, peak);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2000; i += 97)
                EXPECT_FLOAT_EQ(s->audio.getSample(c, i), (float) (b.src[(size_t) c][(size_t) i] * (1.0 / peak))) << c << " " << i;
    }
}

TEST(NsmpSampleBuild, LevelRateHintAndShortChunks)
{
    auto b = looped(1);
    b.chunk.rate = 0;
    b.chunk.levelDb = -6.0f;
    // The chunk stores three bytes, where 2^23 has the same bits as -2^23; the magnitude is the
    // same either way, so the gain is still 1.
    b.chunk.loopValue = 1 << 23; // gain 1: kept at 1.0
    auto data = b.chunk.data(b.stream.bytes);
    auto s = buildNsmpSample(data.data(), data.size(), 11, false, 1, false);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->sampleRate, 35002.193195898806);
    EXPECT_FLOAT_EQ(s->levelDb, -6.0f);
    EXPECT_FLOAT_EQ(s->loopGain, 1.0f);
    // -6 dB is 10^(-6/20). The louder source is the second channel (16000 against 12000), so this
    // magnitude has to span both channels to meet the level.
    EXPECT_FLOAT_EQ(s->audio.getMagnitude(0, s->frames), (float) std::pow(10.0, -0.3)); // the peak at the level
    // Version 10: the level field is not read.
    s = buildNsmpSample(data.data(), data.size(), 10, false, 1, false);
    EXPECT_FLOAT_EQ(s->levelDb, 0.0f);

    // Key levels: 1/8192, whatever the peak.
    b.chunk.mantissa = 0x123456;
    // The bytes are a snapshot, so the chunk must be written again after the mantissa changes.
    data = b.chunk.data(b.stream.bytes);
    s = buildNsmpSample(data.data(), data.size(), 11, false, 1, true);
    EXPECT_TRUE(s->usesKeyLevel);
    // The chunk still holds -6 dB, yet neither that level nor the peak enters the expected value.
    // With a fixed divisor the audio can exceed 1: 16000 / 8192 is about 1.95.
    EXPECT_FLOAT_EQ(s->audio.getSample(0, 10), (float) (b.src[0][10] / 8192.0));

    // A mono stream of even blocks decodes as stereo too: the hint decides.
    const std::vector<std::vector<std::int32_t>> mono { wave(400, 500.0, 3000.0, 9) };
    const auto m = nordtest::encodeStream(1, mono, { { 200, 2, 14 }, { 200, 2, 14 } });
    for (const auto& [hint, channels] : { std::pair<std::uint8_t, int> { 2, 2 }, { 1, 1 } })
    {
        nordtest::StkChunk c;
        c.hint = hint;
        const auto d = c.data(m.bytes);
        const auto t = buildNsmpSample(d.data(), d.size(), 11, false, 1, false);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->channels, channels) << (int) hint;
    }

    std::vector<std::uint8_t> tiny(63, 0);
    tiny[5] = 60;
    EXPECT_FALSE(buildNsmpSample(tiny.data(), tiny.size(), 11, false, 1, false).has_value());
}

TEST(NsmpSampleBuild, LoopTooCloseToTheEndIsDropped)
{
    Built b;
    b.src = { wave(1000, 220.0, 9000.0, 6) };
    // The mark at frame 995 leaves a loop of five frames. The sample must still build, with a loop
    // length of 0.
    b.stream = nordtest::encodeStream(0, b.src, { { 995, 2, 16 }, { 5, 2, 16, true } });
    b.chunk.m1 = 10;
    b.chunk.m2 = 10;
    // Mode 0 counts in 3-byte headers: 1990 body bytes are padded to 1992, plus 3 for the header,
    // so the mark is at 1995 / 3 = 665.
    b.chunk.m3 = 10 + b.stream.marks[0].first;
    b.chunk.m4 = 0xFFFFFF00u;
    // Below 61 bytes the writer leaves out the level field, which would otherwise run past the
    // chunk header.
    b.chunk.streamOffset = 60;
    const auto data = b.chunk.data(b.stream.bytes);
    const auto s = buildNsmpSample(data.data(), data.size(), 3, true, 0, false);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->frames, 1000);
    EXPECT_EQ(s->loopLength, 0u);
    EXPECT_EQ(s->markFrame, 0u);
}

TEST(NsmpStream, AStreamExpandingPastTheCapIsRefused)
{
    // Blocks of 16383 one-bit residuals (2 KiB each) expand about 32 times;
    // a channel may hold at most kMaxNsmpStreamSamples.
    const auto blockBytes = 4 + (16383 + 31) / 32 * 4;
    // Rounds up: 16383 samples need one block and 16384 need two. 16383 is the largest count the
    // 14-bit field holds.
    const auto blocksFor = [](std::size_t samples) { return (samples + 16382) / 16383; };
    for (const auto& [samples, ok] : { std::pair<std::size_t, bool> { kMaxNsmpStreamSamples, true }, { kMaxNsmpStreamSamples + 1, false } })
    {
        const auto blocks = blocksFor(samples);
        // Zero bytes serve as the bodies. When the last block is shorter than its slot, the zeros
        // after it read as the ending header.
        std::vector<std::uint8_t> b(blocks * blockBytes, 0);
        for (std::size_t i = 0; i < blocks; ++i)
        {
            const std::uint32_t n = i + 1 < blocks ? 16383 : (std::uint32_t) (samples - 16383 * (blocks - 1));
            // The order must not be 0 here, because order 0 with width 1 is the ending header.
            const std::uint32_t h = n | (1u << 14); // order 1, width 1, residuals 0
            for (int k = 0; k < 4; ++k)
                b[i * blockBytes + (std::size_t) k] = (std::uint8_t) (h >> (24 - 8 * k));
        }
        const auto r = decodeNsmpStream(b.data(), 0, b.size(), 1, 1);
        EXPECT_EQ(r.ok, ok) << samples;
        // A refused stream must leave the channel empty, not partly filled up to the cap.
        EXPECT_EQ(r.channel[0].size(), ok ? samples : 0u);
    }
}
