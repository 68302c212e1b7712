/*
 * Turns a description of a piano, a PianoFile holding PianoStrokes, into the bytes of a file.
 * bytes() codes the strokes first, because the stroke table needs each one's size and block count,
 * then fills the chunk's tables, appends the coded blocks and puts the header in front. Chunk
 * numbers are stored high byte first, while the header's version and identifier are stored low
 * byte first. Callers set fields freely before calling bytes(), which changes nothing in the
 * object and can be called again after another edit.
 */
#pragma once

// Makes piano files for the tests from source integers, written from the
// file layout alone (not from the reader): a CBIN header, the "CNSP" chunk with
// its tables, the stroke table and each stroke coded block by block with the
// fixed predictors and the narrowest residual width that holds the block.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace nordtest
{
struct PianoStroke
{
    int sampleKey = 60;
    std::uint8_t kind = 0;
    std::uint8_t velocity = 64;
    std::vector<std::int32_t> samples[2]; // channel 2 only in stereo files
    std::int16_t warmUp[2][4] {};         // oldest first
    std::uint32_t loopStart = 0, loopLength = 0, loopGainRaw = 0;
    std::uint8_t recordedNote = 60, counterpart = 0;
    std::int16_t level = 0;
    std::uint8_t damp = 0, dampAlt = 0;
    int order = -1; // -1: each block takes the next order, 0..4 in turn
    // When not negative, this goes into the table in place of the sample count. The coded blocks
    // still hold the real samples, so table and data can be made to disagree.
    std::int64_t lengthOverride = -1;
};

// Residual of x against the order's prediction from h (most recent first), wrapped to 32 bits.
inline std::int32_t predictionResidual(int order, const std::int32_t h[4], std::int32_t x)
{
    // Row n holds the weights of order n. With order 2 and h = {10, 7}, x = 14 is predicted as 2 x
    // 10 - 7 = 13 and leaves 1. The sum is unsigned so that overflow wraps instead of being
    // undefined.
    static const std::int64_t c[5][4] = { { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 2, -1, 0, 0 }, { 3, -3, 1, 0 }, { 4, -6, 4, -1 } };
    std::uint32_t p = 0;
    for (int i = 0; i < 4; ++i)
        p += (std::uint32_t) (c[order][i] * (std::int64_t) h[i]);
    return (std::int32_t) ((std::uint32_t) x - p);
}

struct PianoFile
{
    char tag[5] = "npno";
    std::uint16_t headerVersion = 0;
    std::uint8_t familyCode = 0;
    std::uint32_t identifier = 0x1234567u;
    // Must be at least 28, since the header is exactly this long and the identifier takes bytes 24
    // to 27.
    std::size_t chunkOffset = 32;
    std::uint8_t modelType = 5, modelCode2 = 0;
    std::string storedName = "Test Grand";
    std::uint16_t formatVersion = 1124;
    std::uint16_t channels = 2;
    int blockWords = 0; // 0: channels x 511
    // Played key to sampled key; the constructor maps each key to itself.
    std::int8_t keyMap[128] {};
    std::uint8_t chunkBytes[2048] {}; // raw chunk bytes 0..1841 to poke at; the tables above overwrite them
    std::vector<PianoStroke> strokes;
    std::size_t padTo = 2048;

    PianoFile()
    {
        for (int k = 0; k < 128; ++k)
            keyMap[k] = (std::int8_t) k;
    }

    std::vector<std::uint8_t> bytes() const
    {
        // Words are 16 bits wide: a stereo file has 1022 words, or 2044 bytes, to a block. Every
        // block is full size, so the division below gives an exact count.
        const int words = blockWords != 0 ? blockWords : channels * 511;
        const std::size_t blockBytes = 2 * (std::size_t) words;
        std::vector<std::vector<std::uint8_t>> coded;
        std::vector<std::uint16_t> blockCounts;
        for (const auto& s : strokes)
        {
            coded.push_back(encode(s, words));
            blockCounts.push_back((std::uint16_t) (coded.back().size() / blockBytes));
        }

        std::vector<std::uint8_t> chunk(1842 + 118 * strokes.size(), 0);
        std::memcpy(chunk.data(), chunkBytes, 1842);
        std::memcpy(chunk.data(), "CNSP", 4);
        chunk[24] = modelType;
        chunk[26] = modelCode2;
        // The field is cleared first so that a short name ends in zeros. A name of 96 bytes or
        // more fills it and has no terminator.
        std::memset(chunk.data() + 28, 0, 96);
        std::memcpy(chunk.data() + 28, storedName.data(), std::min<std::size_t>(storedName.size(), 96));
        for (int k = 0; k < 128; ++k)
            chunk[140 + k] = (std::uint8_t) keyMap[k];
        put16(chunk, 1564, formatVersion);
        put16(chunk, 1566, channels);
        put16(chunk, 1568, (std::uint16_t) strokes.size());
        std::uint16_t counts[128] {};
        int lastKey = -1;
        for (const auto& s : strokes)
        {
            // A table entry does not carry its sampleKey; only the counts per key do. The order of
            // the strokes is therefore what ties each to its key. Keys must lie in 0..127, as they
            // index the counts.
            if (s.sampleKey < lastKey)
                throw std::logic_error("strokes must come in key order");
            lastKey = s.sampleKey;
            ++counts[s.sampleKey];
        }
        for (int k = 0; k < 128; ++k)
            put16(chunk, 1570 + 2 * (std::size_t) k, counts[k]);

        // Offsets count from the start of the chunk, not of the file. With one stroke the data
        // starts at 1842 + 118 = 1960; each later stroke starts where the one before it ends.
        std::size_t offset = chunk.size();
        for (std::size_t i = 0; i < strokes.size(); ++i)
        {
            const auto& s = strokes[i];
            const std::size_t e = 1842 + 118 * i;
            put32(chunk, e, (std::uint32_t) offset);
            chunk[e + 4] = s.kind;
            chunk[e + 5] = s.velocity;
            put32(chunk, e + 6, s.lengthOverride >= 0 ? (std::uint32_t) s.lengthOverride : (std::uint32_t) s.samples[0].size());
            put16(chunk, e + 10, blockCounts[i]);
            for (int j = 0; j < 4; ++j)
            {
                put16(chunk, e + 12 + 2 * (std::size_t) j, (std::uint16_t) s.warmUp[0][j]);
                put16(chunk, e + 20 + 2 * (std::size_t) j, (std::uint16_t) s.warmUp[1][j]);
            }
            put32(chunk, e + 28, s.loopStart);
            put32(chunk, e + 32, s.loopLength);
            put32(chunk, e + 46, s.loopGainRaw);
            chunk[e + 50] = s.recordedNote;
            chunk[e + 51] = s.counterpart;
            put16(chunk, e + 52, (std::uint16_t) s.level);
            chunk[e + 114] = s.damp;
            chunk[e + 115] = s.dampAlt;
            offset += coded[i].size();
        }
        for (const auto& c : coded)
            chunk.insert(chunk.end(), c.begin(), c.end());

        std::vector<std::uint8_t> file(chunkOffset, 0);
        std::memcpy(file.data(), "CBIN", 4);
        file[4] = 1; // the header carries the identifier at 24
        std::memcpy(file.data() + 8, tag, 4);
        file[12] = familyCode;
        file[20] = (std::uint8_t) headerVersion;
        file[21] = (std::uint8_t) (headerVersion >> 8);
        for (int b = 0; b < 4; ++b)
            file[24 + (std::size_t) b] = (std::uint8_t) (identifier >> (8 * b));
        file.insert(file.end(), chunk.begin(), chunk.end());
        if (file.size() < padTo)
            file.resize(padTo, 0);
        return file;
    }

    // Frames per block at a residual width, as the block layout allows.
    int framesPerBlock(int width) const
    {
        // One word goes to the block header and 64 frames are held back. A stereo block of 1022
        // words has 16336 bits left: width 16 gives 16336 / 32 = 510, less 64, so 446 frames, and
        // width 1 gives 8104.
        const int words = blockWords != 0 ? blockWords : channels * 511;
        return (16 * words - 16) / (channels * width) - 64;
    }

private:
    static void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
    {
        b[at] = (std::uint8_t) (v >> 8);
        b[at + 1] = (std::uint8_t) v;
    }
    static void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
    {
        put16(b, at, (std::uint16_t) (v >> 16));
        put16(b, at + 2, (std::uint16_t) v);
    }

    std::vector<std::uint8_t> encode(const PianoStroke& s, int words) const
    {
        const std::size_t blockBytes = 2 * (std::size_t) words;
        std::vector<std::uint8_t> out;
        std::int32_t history[2][4];
        // The warm-up is stored oldest first, but prediction wants the most recent value first,
        // hence the reversal.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4; ++i)
                history[c][i] = s.warmUp[c][3 - i];
        const std::size_t total = s.samples[0].size();
        std::size_t at = 0;
        for (int block = 0; at < total; ++block)
        {
            const int order = s.order >= 0 ? s.order : block % 5;
            // The narrowest width whose frames all fit.
            int width = 1;
            std::vector<std::int32_t> residuals;
            // A narrower width holds more frames, so each try covers a different stretch of
            // samples and must compute its residuals afresh. It works on a copy of the history, so
            // a failed try leaves nothing behind. In stereo, channel 2 needs at least as many
            // samples as channel 1, whose length drives the loop.
            for (; width <= 31; ++width)
            {
                const int frames = framesPerBlock(width);
                if (frames < 1)
                    throw std::logic_error("block too small for this width");
                residuals.clear();
                std::int32_t h[2][4];
                std::memcpy(h, history, sizeof h);
                bool fits = true;
                for (std::size_t f = at; f < std::min(total, at + (std::size_t) frames) && fits; ++f)
                    for (int c = 0; c < channels; ++c)
                    {
                        const auto x = s.samples[c][f];
                        const auto r = predictionResidual(order, h[c], x);
                        // Signed range of the width: 3 bits hold -4 to 3.
                        fits = fits && (std::int64_t) r >= -(std::int64_t(1) << (width - 1)) && (std::int64_t) r < (std::int64_t(1) << (width - 1));
                        residuals.push_back(r);
                        std::memmove(h[c] + 1, h[c], 3 * sizeof(std::int32_t));
                        h[c][0] = x;
                    }
                if (fits)
                {
                    // Prediction runs on across blocks, so the next block starts from the last
                    // four samples of this one.
                    std::memcpy(history, h, sizeof h);
                    at = std::min(total, at + (std::size_t) frames);
                    break;
                }
            }
            if (width > 31)
                throw std::logic_error("residuals wider than 31 bits");
            std::vector<std::uint16_t> w(words, 0);
            // Width fills the low 5 bits, which is why it stops at 31. Order 2 at width 12 gives
            // 64 + 12 = 76.
            w[0] = (std::uint16_t) ((order << 5) | width);
            std::size_t bit = 0;
            for (const auto r : residuals)
            {
                // Residuals are packed low bit first and may cross a word boundary. At width 3 the
                // sixth one takes bits 15 to 17: the top bit of the first data word and the two
                // lowest of the next. Negative values keep their low bits in two's complement.
                for (int i = 0; i < width; ++i, ++bit)
                    if (((std::uint32_t) r >> i) & 1u)
                        w[1 + bit / 16] |= (std::uint16_t) (1u << (bit % 16));
            }
            for (const auto v : w)
            {
                out.push_back((std::uint8_t) (v >> 8));
                out.push_back((std::uint8_t) v);
            }
            (void) blockBytes;
        }
        return out;
    }
};

// Stroke rate of the piano voices' strokes: 373 cents below their internal rate.
inline double pianoStrokeRate()
{
    // About 34,990 Hz.
    return 43402.34375 * std::exp2(-373.0 / 1200.0);
}

// A piano whose one sampled key (60) every key plays transposed: a stereo sine
// at C4 (261.6 Hz), `seconds` long, of the given amplitude (stroke units, 4096
// = full scale) and stroke level. The header fields stay to be set.
inline PianoFile sineKeyPiano(const std::string& storedName, double amplitude, double seconds, std::int16_t level = 0)
{
    PianoFile f;
    f.storedName = storedName;
    for (auto& k : f.keyMap)
        k = 60;
    PianoStroke s;
    s.sampleKey = 60;
    s.velocity = 100;
    s.level = level;
    // A fixed order keeps the blocks from stepping through all five predictors.
    s.order = 2;
    const double rate = pianoStrokeRate(), hz = 440.0 * std::exp2(-9.0 / 12.0);
    for (int i = 0; i < (int) (seconds * rate); ++i)
    {
        const auto x = (std::int32_t) std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
        s.samples[0].push_back(x);
        s.samples[1].push_back(x);
    }
    f.strokes.push_back(s);
    return f;
}

inline std::vector<std::uint8_t> sineKeyPianoFile(std::uint32_t identifier, double amplitude, double seconds,
                                                  std::int16_t level = 0)
{
    auto f = sineKeyPiano("Sine Grand", amplitude, seconds, level);
    f.identifier = identifier;
    return f.bytes();
}
} // namespace nordtest
