#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// A small writer of stage-keyboard program files for the tests, written from
// the file layout (header bytes, big-endian version at 44, length-prefixed
// blocks from 48, bits counted from the most significant bit of a block's first
// byte) and kept apart from the library's reader and writer. The checksum comes
// from zlib.
namespace nordtest
{
// Block lengths of a program as the tests lay it out: long enough for every
// field the layout names (the effects blocks at their 52 bytes).
inline std::vector<std::size_t> programBlockLengths()
{
    return { 36, 17, 2, 22, 1, 2, 22, 1, 52, 9, 9, 9, 52, 52, 26, 47, 47, 47, 44, 44, 44, 52, 52, 52 };
}

struct ProgramFile
{
    std::string tag = "ns4p";
    std::uint8_t variant = 1;
    std::uint16_t wordA = 0, wordB = 0;
    std::uint32_t formatVersion = 313;
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<std::uint8_t> tail; // bytes after the last block

    ProgramFile()
    {
        for (auto n : programBlockLengths())
            blocks.emplace_back(n, 0);
    }

    static ProgramFile withBlocks(const std::vector<std::size_t>& lengths, const char* tag)
    {
        ProgramFile f;
        f.tag = tag;
        f.blocks.clear();
        for (auto n : lengths)
            f.blocks.emplace_back(n, 0);
        return f;
    }

    // Fills every block with reproducible noise, so untouched bits are tested too.
    ProgramFile& noise(unsigned seed)
    {
        std::mt19937 gen(seed);
        for (auto& b : blocks)
            for (auto& x : b)
                x = (std::uint8_t) (gen() & 0xFF);
        return *this;
    }

    // Field of width bits at bit position pos (bit 0: most significant bit of byte 0).
    ProgramFile& set(int block, int pos, int width, std::uint64_t value)
    {
        auto& b = blocks[(std::size_t) block];
        for (int i = 0; i < width; ++i)
        {
            const int bit = pos + i;
            const bool one = ((value >> (width - 1 - i)) & 1u) != 0;
            const std::uint8_t mask = (std::uint8_t) (0x80u >> (bit % 8));
            b[(std::size_t) (bit / 8)] = one ? (std::uint8_t) (b[(std::size_t) (bit / 8)] | mask)
                                             : (std::uint8_t) (b[(std::size_t) (bit / 8)] & ~mask);
        }
        return *this;
    }

    // Three fields of width bits, each the amount minus offset (offset negative).
    ProgramFile& triple(int block, int pos, int width, int offset, int a, int b, int c)
    {
        set(block, pos, width, (std::uint64_t) (a - offset));
        set(block, pos + width, width, (std::uint64_t) (b - offset));
        return set(block, pos + 2 * width, width, (std::uint64_t) (c - offset));
    }

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out(48, 0);
        std::memcpy(out.data(), "CBIN", 4);
        out[4] = variant;
        std::memcpy(out.data() + 8, tag.data(), tag.size() < 4 ? tag.size() : 4);
        out[12] = (std::uint8_t) wordA, out[13] = (std::uint8_t) (wordA >> 8);
        out[14] = (std::uint8_t) wordB, out[15] = (std::uint8_t) (wordB >> 8);
        for (int i = 0; i < 4; ++i)
            out[(std::size_t) (44 + i)] = (std::uint8_t) (formatVersion >> (24 - 8 * i));
        for (const auto& b : blocks)
        {
            out.push_back((std::uint8_t) b.size());
            out.insert(out.end(), b.begin(), b.end());
        }
        out.insert(out.end(), tail.begin(), tail.end());
        if (variant != 0)
            storeCrc(out);
        return out;
    }

    // zlib's CRC-32 of bytes 44 to the end, little-endian at 24.
    static std::uint32_t crcOf(const std::vector<std::uint8_t>& file)
    {
        return (std::uint32_t) crc32(0L, file.data() + 44, (uInt) (file.size() - 44));
    }
    static void storeCrc(std::vector<std::uint8_t>& file)
    {
        const auto c = crcOf(file);
        for (int i = 0; i < 4; ++i)
            file[(std::size_t) (24 + i)] = (std::uint8_t) (c >> (8 * i));
    }

    // Where block n's payload starts in bytes().
    std::size_t payloadOffset(int block) const
    {
        std::size_t pos = 48;
        for (int i = 0; i < block; ++i)
            pos += 1 + blocks[(std::size_t) i].size();
        return pos + 1;
    }
};

// The bits (block, position) in which two files of the same layout differ,
// outside the checksum bytes 24..27.
struct BitChange
{
    int block, bit;
    bool operator==(const BitChange& o) const { return block == o.block && bit == o.bit; }
};

inline std::vector<BitChange> changedBits(const ProgramFile& layout, const std::vector<std::uint8_t>& a,
                                          const std::vector<std::uint8_t>& b)
{
    std::vector<BitChange> out;
    for (int n = 0; n < (int) layout.blocks.size(); ++n)
    {
        const auto off = layout.payloadOffset(n);
        for (std::size_t i = 0; i < layout.blocks[(std::size_t) n].size(); ++i)
            for (int k = 0; k < 8; ++k)
                if (((a[off + i] ^ b[off + i]) >> (7 - k)) & 1)
                    out.push_back({ n, (int) i * 8 + k });
    }
    return out;
}

// The field at pos of block n of a file laid out like layout.
inline std::uint64_t fieldOf(const ProgramFile& layout, const std::vector<std::uint8_t>& file, int block, int pos, int width)
{
    const auto off = layout.payloadOffset(block);
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
    {
        const int bit = pos + i;
        v = (v << 1) | ((file[off + (std::size_t) (bit / 8)] >> (7 - bit % 8)) & 1u);
    }
    return v;
}
} // namespace nordtest

namespace nordtest
{
// A program whose one layer is synth A in panel A on the sample oscillator,
// naming a sample file by its identifier, over the whole keyboard, its
// amplifier holding while a key is down and its effects off.
inline ProgramFile sampleSynthProgram(std::uint32_t sampleId)
{
    ProgramFile f;
    f.set(0, 278, 1, 1);                                       // the synth section of panel A
    f.set(14, 4, 1, 1).set(14, 10, 7, 100);                    // synth A on panel A, its level
    f.set(15, 0, 1, 0).set(15, 18, 32, sampleId);              // the sample oscillator and its file
    f.set(15, 50, 4, 5).set(18, 194, 7, 127).set(21, 0, 1, 0); // whole keyboard, held amplifier, effects off
    return f;
}

// Synth A in panel A with the analog saw (the first group) over the whole
// keyboard, its amplifier holding while a key is down and its effects off.
inline ProgramFile heldSawProgram()
{
    ProgramFile f;
    f.set(0, 278, 1, 1);                                   // the synth section of panel A
    f.set(14, 4, 1, 1).set(14, 10, 7, 100);                // synth A, its level
    f.set(15, 0, 1, 1).set(15, 50, 4, 5);                  // an oscillator, the whole keyboard
    f.set(18, 0, 4, 0).set(18, 4, 6, 0).set(18, 10, 7, 2); // analog, the first group, its saw
    f.set(18, 194, 7, 127);                                // the amplifier holds while the key is down
    f.set(21, 0, 1, 0);                                    // its effects off
    return f;
}
} // namespace nordtest
