#pragma once

// Makes coded sample streams and "stk" chunks for the tests from source
// integers, written from the stream layout alone: each block's residuals are
// the order-th backward differences of each channel's samples (zeros before
// the first), packed most significant bit first.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace nordtest
{
struct StreamBlock
{
    std::uint32_t n; // residuals over all channels
    int order;
    int width;
    bool mark = false;
};

struct EncodedStream
{
    std::vector<std::uint8_t> bytes;
    // (header position in header lengths, residuals written before it)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> marks;
};

inline std::int64_t binomial(int k, int j)
{
    std::int64_t v = 1;
    for (int i = 1; i <= j; ++i)
        v = v * (k - i + 1) / i;
    return v;
}

// The order-th backward difference of x at index i (zeros before the start).
inline std::int64_t backwardDifference(const std::vector<std::int32_t>& x, std::size_t i, int order)
{
    std::int64_t r = 0;
    for (int j = 0; j <= order; ++j)
        if (i >= (std::size_t) j)
            r += (j % 2 == 0 ? 1 : -1) * binomial(order, j) * x[i - (std::size_t) j];
    return r;
}

struct BitWriter
{
    std::vector<std::uint8_t> bytes;
    std::size_t bit = 0;
    void put(std::int64_t value, int width)
    {
        if (value < -(std::int64_t(1) << (width - 1)) || value >= (std::int64_t(1) << (width - 1)))
            throw std::logic_error("residual does not fit its width");
        for (int i = width - 1; i >= 0; --i, ++bit)
        {
            if (bytes.size() * 8 <= bit)
                bytes.push_back(0);
            if (((std::uint64_t) value >> i) & 1u)
                bytes[bit / 8] |= (std::uint8_t) (0x80u >> (bit % 8));
        }
    }
};

// mode 0: 3-byte headers; 1: 4-byte headers; 2: 4-byte headers, residuals split by channel.
inline EncodedStream encodeStream(int mode, const std::vector<std::vector<std::int32_t>>& source, const std::vector<StreamBlock>& blocks,
                                  bool terminate = true)
{
    const int channels = (int) source.size();
    const std::size_t hl = mode == 0 ? 3 : 4;
    EncodedStream out;
    std::vector<std::size_t> next(source.size(), 0);
    std::uint32_t written = 0;
    for (const auto& b : blocks)
    {
        if (b.width < 1 || b.width > 16 || b.order < 0 || b.order > 7 || b.n > 0x3FFF)
            throw std::logic_error("block header field out of range");
        const std::uint32_t h = b.n | ((std::uint32_t) b.order << 14) | ((std::uint32_t) (b.width - 1) << 19) | (b.mark ? 1u << 23 : 0u);
        if (b.mark)
            out.marks.emplace_back((std::uint32_t) (out.bytes.size() / hl), written);
        for (std::size_t i = hl; i-- > 0;)
            out.bytes.push_back((std::uint8_t) (h >> (8 * i)));
        written += b.n;
        if (mode != 2)
        {
            BitWriter w;
            for (std::uint32_t i = 0; i < b.n; ++i)
            {
                const auto c = (std::size_t) ((written - b.n + i) % (std::uint32_t) channels);
                w.put(backwardDifference(source[c], next[c], b.order), b.width);
                ++next[c];
            }
            w.bytes.resize((w.bytes.size() + hl - 1) / hl * hl, 0);
            out.bytes.insert(out.bytes.end(), w.bytes.begin(), w.bytes.end());
            continue;
        }
        const auto share = b.n / (std::uint32_t) channels;
        const auto words = ((std::size_t) share * (std::size_t) b.width + 31) / 32;
        std::vector<std::vector<std::uint8_t>> perChannel;
        for (int c = 0; c < channels; ++c)
        {
            auto count = c == channels - 1 ? b.n - share * (std::uint32_t) (channels - 1) : share;
            count = std::min<std::uint32_t>(count, (std::uint32_t) (words * 32 / (std::size_t) b.width));
            BitWriter w;
            for (std::uint32_t i = 0; i < count; ++i, ++next[(std::size_t) c])
                w.put(backwardDifference(source[(std::size_t) c], next[(std::size_t) c], b.order), b.width);
            w.bytes.resize(words * 4, 0);
            perChannel.push_back(w.bytes);
        }
        for (std::size_t k = 0; k < words; ++k)
            for (int c = 0; c < channels; ++c)
                out.bytes.insert(out.bytes.end(), perChannel[(std::size_t) c].begin() + (long) (4 * k),
                                 perChannel[(std::size_t) c].begin() + (long) (4 * k + 4));
    }
    if (terminate && mode != 2)
        out.bytes.insert(out.bytes.end(), hl, 0); // order 0, width 1: the end
    return out;
}

struct StkChunk
{
    std::uint32_t streamId = 7;
    std::uint8_t rootKey = 60;
    std::uint16_t rate = 44100;
    std::uint8_t hint = 1;
    std::uint32_t mantissa = 0;
    std::uint8_t exponent = 0;
    std::uint32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    std::int32_t loopValue = 0;
    float levelDb = 0.0f;
    std::size_t streamOffset = 96;

    std::vector<std::uint8_t> data(const std::vector<std::uint8_t>& stream) const
    {
        std::vector<std::uint8_t> d(streamOffset, 0);
        put(d, 0, streamId, 4);
        d[5] = rootKey;
        put(d, 6, rate, 2);
        d[8] = hint;
        put(d, 9, mantissa, 3);
        d[12] = exponent;
        put(d, 18, m1, 4);
        put(d, 27, m2, 4);
        put(d, 36, m3, 4);
        put(d, 40, (std::uint32_t) loopValue & 0xFFFFFFu, 3);
        put(d, 45, m4, 4);
        std::uint32_t bits;
        std::memcpy(&bits, &levelDb, 4);
        put(d, 57, bits, 4);
        d.insert(d.end(), stream.begin(), stream.end());
        return d;
    }

    static void put(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            d[at + (std::size_t) i] = (std::uint8_t) (v >> (8 * (n - 1 - i)));
    }
};
} // namespace nordtest
