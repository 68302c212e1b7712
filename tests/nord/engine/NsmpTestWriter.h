#pragma once

// Makes coded sample streams and "stk" chunks for the tests from source
// integers, written from the stream layout alone: each block's residuals are
// the order-th backward differences of each channel's samples (zeros before
// the first), packed most significant bit first.

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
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
        if (d.size() >= 61) // the old generation's streams may start before the level field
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

namespace nordtest
{
// A sample file: CBIN header, generation marker and chunks.
struct SampleFile
{
    enum Generation { Old, Gen3, Gen4 };
    struct RawChunk
    {
        std::string id;
        std::uint32_t version;
        std::vector<std::uint8_t> data;
    };

    Generation generation = Gen4;
    std::uint16_t version = 400;
    char tag[5] = "nsmp";
    std::vector<RawChunk> chunks;

    SampleFile& add(const std::string& id, std::uint32_t chunkVersion, std::vector<std::uint8_t> data)
    {
        chunks.push_back({ id, chunkVersion, std::move(data) });
        return *this;
    }

    std::vector<std::uint8_t> bytes() const
    {
        // Generation 4: "NSMP" at 44, chunks at 44 + 16; generation 3: "NSMP" at 24, chunks at 24 + 16;
        // old: chunks at 44 + 4 with 9-byte headers.
        std::vector<std::uint8_t> b(generation == Gen3 ? 40 : generation == Gen4 ? 60 : 48, 0);
        std::memcpy(b.data(), "CBIN", 4);
        b[4] = 1;
        std::memcpy(b.data() + 8, tag, 4);
        b[20] = (std::uint8_t) version;
        b[21] = (std::uint8_t) (version >> 8);
        if (generation == Gen4)
            std::memcpy(b.data() + 44, "NSMP", 4);
        if (generation == Gen3)
            std::memcpy(b.data() + 24, "NSMP", 4);
        const bool old = generation == Old;
        for (const auto& c : chunks)
        {
            std::uint8_t id[4] {};
            std::memcpy(id, c.id.data(), std::min<std::size_t>(c.id.size(), 4));
            b.insert(b.end(), id, id + (old ? 3 : 4));
            const auto put = [&b](std::uint32_t v, int n) {
                for (int i = n - 1; i >= 0; --i)
                    b.push_back((std::uint8_t) (v >> (8 * i)));
            };
            put(c.version, old ? 2 : 4);
            put((std::uint32_t) c.data.size(), 4);
            b.insert(b.end(), c.data.begin(), c.data.end());
        }
        return b;
    }
};

// A newest-layout map (version 21): zone entries of 16 bytes.
struct MapZone
{
    std::uint8_t root, keyLow, keyHigh, velocityLow, velocityHigh;
    std::uint32_t streamId;
    std::uint8_t byte5 = 0, byte7 = 1, byte13 = 1;
};

inline std::vector<std::uint8_t> newestMap(const std::vector<MapZone>& zones, std::uint32_t levelMultiplier = 0,
                                           std::uint32_t keyLevelValue = 0)
{
    std::vector<std::uint8_t> d(1318 + 16 * zones.size(), 0);
    StkChunk::put(d, 0, levelMultiplier, 3);
    for (int k = 0; k < 128; ++k)
    {
        StkChunk::put(d, 6 + 10 * (std::size_t) k, keyLevelValue, 3);
        for (int j = 0; j < 4; ++j)
            d[12 + 10 * (std::size_t) k + (std::size_t) j] = (std::uint8_t) k;
    }
    d[1317] = (std::uint8_t) zones.size();
    for (std::size_t i = 0; i < zones.size(); ++i)
    {
        auto* e = d.data() + 1318 + 16 * i;
        const auto& z = zones[i];
        e[0] = z.root, e[1] = z.keyHigh, e[2] = z.keyLow, e[5] = z.byte5, e[7] = z.byte7, e[13] = z.byte13;
        e[8] = (std::uint8_t) (z.streamId >> 24), e[9] = (std::uint8_t) (z.streamId >> 16), e[10] = (std::uint8_t) (z.streamId >> 8),
        e[11] = (std::uint8_t) z.streamId;
        e[14] = z.velocityHigh, e[15] = z.velocityLow;
    }
    return d;
}

// An old-generation version-10 map: (stream identifier, top key) entries.
inline std::vector<std::uint8_t> oldMap(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& pairs)
{
    std::vector<std::uint8_t> d(786 + 10 * pairs.size(), 0);
    StkChunk::put(d, 783, (std::uint32_t) pairs.size(), 3);
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        StkChunk::put(d, 786 + 10 * i, pairs[i].first, 3);
        d[786 + 10 * i + 9] = pairs[i].second;
    }
    return d;
}
} // namespace nordtest

namespace nordtest
{
// A generation-4 sample file of one mono sine zone, for playing through the
// synth voices. The library indexes the file under `libraryId` (its header's
// length word). With `loopFrom` > 0 the sample loops from that frame to its
// end (a marked block starts there), each pass scaled by |loopValue| × 2^-23
// (0: no decay). A non-zero level mantissa makes the sample take the map's
// per-key levels: K = 2^20 and every key's value `keyLevel`, except the keys
// listed in `keyLevels`.
struct SineSampleSpec
{
    std::uint32_t libraryId = 0x5A3E1;
    double hz = 441.0;
    std::uint16_t rate = 44100;
    std::size_t frames = 44100;
    double amplitude = 16000.0;
    std::uint8_t root = 69, keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;
    std::size_t loopFrom = 0;
    std::int32_t loopValue = 0;
    std::uint32_t mantissa = 0;
    std::uint8_t exponent = 0;
    std::uint32_t keyLevel = 0;
    std::vector<std::pair<int, std::uint32_t>> keyLevels;
    // A stored style chunk ("sty", version 17) when not empty.
    std::vector<std::uint8_t> style;
};

// A version-17 style chunk of 90 bytes: voice mode at byte 2, velocity row at
// byte 3, vibrato mode at byte 5, three spans of three big-endian 32-bit
// values from byte 43 and the curve choice at byte 89.
struct StyleChunk
{
    std::uint8_t voiceMode = 0, velocityRow = 1, vibratoMode = 0, curve = 0;
    std::int32_t spans[3][3] {};

    std::vector<std::uint8_t> data() const
    {
        std::vector<std::uint8_t> d(90, 0);
        d[2] = voiceMode;
        d[3] = velocityRow;
        d[5] = vibratoMode;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int b = 0; b < 4; ++b)
                    d[43 + 12 * (std::size_t) i + 4 * (std::size_t) j + (std::size_t) b] =
                        (std::uint8_t) ((std::uint32_t) spans[i][j] >> (8 * (3 - b)));
        d[89] = curve;
        return d;
    }
};

// The integers the sine sample's stream codes.
inline std::vector<std::int32_t> sineSampleSource(const SineSampleSpec& s)
{
    std::vector<std::int32_t> v(s.frames);
    for (std::size_t i = 0; i < s.frames; ++i)
        v[i] = (std::int32_t) std::lround(s.amplitude * std::sin(2.0 * 3.14159265358979323846 * s.hz * (double) i / s.rate));
    return v;
}

inline std::vector<std::uint8_t> sineSampleFile(const SineSampleSpec& s)
{
    const auto source = sineSampleSource(s);
    std::vector<StreamBlock> blocks;
    for (std::size_t at = 0; at < s.frames;)
    {
        std::size_t end = std::min(s.frames, at + 12000);
        if (s.loopFrom > at && s.loopFrom < end)
            end = s.loopFrom;
        blocks.push_back({ (std::uint32_t) (end - at), 2, 16, s.loopFrom > 0 && at == s.loopFrom });
        at = end;
    }
    const auto stream = encodeStream(2, { source }, blocks);
    StkChunk c;
    c.streamId = 1;
    c.rootKey = s.root;
    c.rate = s.rate;
    c.mantissa = s.mantissa;
    c.exponent = s.exponent;
    if (s.loopFrom > 0)
    {
        // M4 far away, so the loop start falls back to M3 - M1, the marked block.
        c.m1 = c.m2 = 10;
        c.m3 = 10 + stream.marks.at(0).first;
        c.m4 = 0xFFFFFF00u;
        c.loopValue = s.loopValue;
    }
    auto map = newestMap({ { s.root, s.keyLow, s.keyHigh, s.velocityLow, s.velocityHigh, 1 } },
                         s.mantissa != 0 ? 1u << 20 : 0u, s.keyLevel);
    for (const auto& [key, value] : s.keyLevels)
        StkChunk::put(map, 6 + 10 * (std::size_t) key, value, 3);
    SampleFile f;
    f.add("hdr", 1, { 0, 'S', 'i', 'n', 'e', 0 });
    f.add("map", 21, map);
    f.add("stk", 11, c.data(stream.bytes));
    if (!s.style.empty())
        f.add("sty", 17, s.style);
    auto bytes = f.bytes();
    for (int i = 0; i < 4; ++i)
        bytes[24 + (std::size_t) i] = (std::uint8_t) (s.libraryId >> (8 * i));
    return bytes;
}
} // namespace nordtest
