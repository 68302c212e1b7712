/*
 * Compares the stereo delay line and the bank of eight lines with a plain model that keeps every
 * written sample in a growing vector. Each step first reads line and model at a set of delays and
 * then writes the same noise to both, so a delay of 1 is the latest sample. Results are compared
 * by bit pattern, so the model has to round exactly as the lines do. Each run ends by clearing the
 * line and reading zeros.
 */
#include "engine/dsp/ReverbDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Every sample a line was given, oldest first, after `length` zeros for the
// cleared buffer; the expected reads are worked out from this history alone.
struct History
{
    std::vector<float> values;
    int length = 0;
    int writes = 0;
    float firstSlot = 0.0f; // what the buffer's first sample holds

    explicit History(int len) : values(static_cast<size_t>(len), 0.0f), length(len) {}

    void write(float v)
    {
        // Writes 0, length, 2 x length and so on land in the first slot of a circular buffer. With
        // length 16 the 17th write replaces the value held here.
        if (writes % length == 0)
            firstSlot = v;
        values.push_back(v);
        ++writes;
    }

    // The sample written `delay` writes ago.
    float ago(int delay) const { return values[values.size() - static_cast<size_t>(delay)]; }

    float linear(float delay) const
    {
        // A delay that is NaN or infinite is expected to read the buffer's first slot, wherever
        // the write position stands. Testing it first also keeps the cast to int below defined.
        if (!std::isfinite(delay))
            return firstSlot;
        // Truncation splits the delay: 2.75 gives n = 2 and frac = 0.75, a quarter of ago(2) plus
        // three quarters of ago(3). The delay must be at least 1, as ago(0) would index past the
        // end.
        const int n = static_cast<int>(delay);
        const float frac = delay - static_cast<float>(n);
        const float a = ago(n);
        return a + (ago(n + 1) - a) * frac;
    }
};

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ here.
uint32_t bitsOf(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Steps the state modulo 2^32 and maps its upper 24 bits to [-1, 1). Integers of that size convert
// to float exactly, so the same seed gives the same samples.
float noise(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
}

// Delays a line of `len` frames may be read at (the reverb clamps to
// [1, len - 3]), a few of them not finite.
std::vector<float> delaysFor(int len)
{
    // Interpolation also reads one sample further back: for a line of 16, top is 13 and the oldest
    // sample touched is 14 writes old.
    const float top = static_cast<float>(len - 3);
    return { 1.0f, 1.5f, 1.0001f, 2.0f, 2.75f, 7.999f, 0.5f * top, top - 0.25f, top,
             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity() };
}
} // namespace

TEST(ReverbStereoDelayLine, ReadsBothChannelsAsTheirOwnHistoriesGive)
{
    for (const int asked : { 5, 16, 37, 301 })
    {
        ReverbStereoDelayLine line;
        line.setSize(asked);
        // Requests under 16 are raised to 16, so 5 gives 16 while 37 stays 37.
        const int len = asked < 16 ? 16 : asked;
        ASSERT_EQ(line.length(), len);
        History left(len), right(len);
        const auto delays = delaysFor(len);
        uint32_t seed = 7u + static_cast<uint32_t>(asked);
        // Three times the length plus five steps takes the write position past the end of the
        // buffer three times; the first reads see the cleared buffer.
        for (int step = 0; step < 3 * len + 5; ++step)
        {
            for (size_t a = 0; a < delays.size(); ++a)
            {
                const auto tap = ReverbDelayLine::tapAt(delays[a]);
                float l = 0.0f, r = 0.0f;
                line.read(tap, l, r);
                EXPECT_EQ(bitsOf(l), bitsOf(left.linear(delays[a]))) << "len " << len << " step " << step << " delay " << delays[a];
                EXPECT_EQ(bitsOf(r), bitsOf(right.linear(delays[a]))) << "len " << len << " step " << step << " delay " << delays[a];

#if defined(__SSE2__)
                alignas(16) float lanes[4];
                _mm_store_ps(lanes, line.readPair(tap));
                EXPECT_EQ(bitsOf(lanes[0]), bitsOf(left.linear(delays[a])));
                EXPECT_EQ(bitsOf(lanes[1]), bitsOf(right.linear(delays[a])));
                EXPECT_EQ(lanes[2], 0.0f);
                EXPECT_EQ(lanes[3], 0.0f);
#endif

#if defined(__SSE2__)
                // The second tap comes from the opposite end of the list, so 1.0 is paired with
                // minus infinity and one call mixes a finite and a non-finite delay.
                _mm_store_ps(lanes, line.readPair(tap, ReverbDelayLine::tapAt(delays[delays.size() - 1 - a])));
                EXPECT_EQ(bitsOf(lanes[0]), bitsOf(left.linear(delays[a])));
                EXPECT_EQ(bitsOf(lanes[1]), bitsOf(right.linear(delays[delays.size() - 1 - a])));
                EXPECT_EQ(lanes[2], 0.0f);
                EXPECT_EQ(lanes[3], 0.0f);
#endif

                // Each channel at a tap of its own.
                const float other = delays[delays.size() - 1 - a];
                line.read(tap, ReverbDelayLine::tapAt(other), l, r);
                EXPECT_EQ(bitsOf(l), bitsOf(left.linear(delays[a])));
                EXPECT_EQ(bitsOf(r), bitsOf(right.linear(other)));
            }
            const float l = noise(seed), r = noise(seed);
#if defined(__SSE2__)
            // Odd steps use the vector write and even ones the scalar write, so both must advance
            // the same position. The 5 and 7 in the upper lanes must not show up in later reads.
            if (step % 2 == 1)
                line.writePair(_mm_setr_ps(l, r, 5.0f, 7.0f));
            else
#endif
                line.write(l, r);
            left.write(l);
            right.write(r);
        }
        line.clear();
        // Starting from 1 makes a read that leaves its outputs untouched fail.
        float l = 1.0f, r = 1.0f;
        line.read(ReverbDelayLine::tapAt(2.5f), l, r);
        EXPECT_EQ(l, 0.0f);
        EXPECT_EQ(r, 0.0f);
    }
}

TEST(ReverbLineBank, EachLineReadsAsItsOwnHistoryGives)
{
    for (const int asked : { 3, 16, 41, 257 })
    {
        ReverbLineBank bank;
        bank.setSize(asked);
        const int len = asked < 16 ? 16 : asked;
        ASSERT_EQ(bank.length(), len);
        std::vector<History> lines(ReverbLineBank::kLines, History(len));
        uint32_t seed = 11u + static_cast<uint32_t>(asked);
        for (int step = 0; step < 3 * len + 5; ++step)
        {
            // Reads come before this step's write, so a delay of the full length is still valid:
            // it is the oldest sample, the next to be overwritten.
            for (int j = 0; j < ReverbLineBank::kLines; ++j)
                for (const int delay : { 1, 2, 3 + j, len / 2, len - 1, len })
                    EXPECT_EQ(bitsOf(bank.readInteger(j, delay)), bitsOf(lines[static_cast<size_t>(j)].ago(delay)))
                        << "len " << len << " step " << step << " line " << j << " delay " << delay;
            // All eight at once, each line at a delay of its own.
            for (const int shift : { 0, 1, len / 3, len - 8 })
            {
                int32_t delays[ReverbLineBank::kLines];
                // The modulo keeps each delay within 1 to len. For len 16 and shift 0 the lines
                // read at 1, 6, 11, 16, 5, 10, 15 and 4.
                for (int j = 0; j < ReverbLineBank::kLines; ++j)
                    delays[j] = 1 + (shift + 5 * j) % len;
                float out[ReverbLineBank::kLines];
                bank.readEach(delays, out);
                for (int j = 0; j < ReverbLineBank::kLines; ++j)
                    EXPECT_EQ(bitsOf(out[j]), bitsOf(lines[static_cast<size_t>(j)].ago(delays[j])))
                        << "len " << len << " step " << step << " line " << j << " delay " << delays[j];
            }
            float v[ReverbLineBank::kLines];
            for (int j = 0; j < ReverbLineBank::kLines; ++j)
            {
                v[j] = noise(seed);
                lines[static_cast<size_t>(j)].write(v[j]);
            }
            bank.write(v);
        }
        bank.clear();
        for (int j = 0; j < ReverbLineBank::kLines; ++j)
            EXPECT_EQ(bank.readInteger(j, 1), 0.0f);
    }
}
