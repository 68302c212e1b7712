/*
 * Reads and writes bit fields inside program blocks, and turns groups of three fields into morph
 * amounts and back. All reads go through readProgramBits and all writes through writeProgramBits,
 * so the bounds rules live in those two. Reads past the end yield zeros, while a write that does
 * not fit is left out whole and recorded in the writer.
 */
#include "nord/engine/formats/Stage4Bits.h"

namespace tavreldaw::nord
{
std::uint32_t readProgramBits(const Stage4BlockSpan& span, int bitPos, int width) noexcept
{
    if (span.data == nullptr || width < 1 || width > 32 || bitPos < 0)
        return 0;
    const auto totalBits = (std::int64_t) span.length * 8;
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
    {
        // Bytes 0x03 0x80 read at bit 6 with width 4 give 1, 1, 1, 0, so 14. The position is
        // 64-bit because bitPos + i could overflow an int.
        const std::int64_t p = (std::int64_t) bitPos + i;
        // A field partly beyond the end keeps its existing bits in place; the
        // missing low-order places are 0.
        const std::uint32_t bit = p < totalBits ? (span.data[p >> 3] >> (7 - (p & 7))) & 1u : 0u;
        value = (value << 1) | bit;
    }
    return value;
}

std::int32_t readSignedBits(const Stage4BlockSpan& span, int bitPos, int width, std::int32_t lo, std::int32_t hi) noexcept
{
    const auto raw = readProgramBits(span, bitPos, width);
    std::int64_t v = raw;
    // Width 7 and raw 100 has its top bit set, so the value is 100 - 128 = -28. The 64-bit type is
    // needed for width 32, where 2^32 is subtracted.
    if (width > 0 && width <= 32 && (raw >> (width - 1)) & 1u)
        v -= (std::int64_t) 1 << width;
    return (std::int32_t) (v < lo ? lo : (v > hi ? hi : v));
}

bool detectOffsetMorphEncoding(const Stage4BlockSpan& span, const int* positions, int count, std::uint32_t zeroCode) noexcept
{
    if (span.data == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            if (readProgramBits(span, positions[i] + 8 * k, 8) == zeroCode)
                return true;
    return false;
}

NordMorphAmounts readMorphTriple(const Stage4BlockSpan& span, int bitPos, int width, int offset, bool offsetEncoded) noexcept
{
    std::uint32_t raw[3];
    for (int k = 0; k < 3; ++k)
        raw[k] = readProgramBits(span, bitPos + k * width, width);
    NordMorphAmounts m;
    // An all-zero triple means no morph in either encoding; without this exit an offset-encoded
    // one would give the offset three times.
    if (raw[0] == 0 && raw[1] == 0 && raw[2] == 0)
        return m;
    // With offset -127, raws 0, 127, 200 give -127, 0, 73 when offset-encoded, but 0, 0, 73
    // otherwise, where a raw 0 stands for no amount.
    for (int k = 0; k < 3; ++k)
        m[k] = (offsetEncoded || raw[k] != 0) ? (std::int32_t) raw[k] + offset : 0;
    return m;
}

NordMorphAmounts readMorphTriple8(const Stage4BlockSpan& span, int bitPos) noexcept
{
    NordMorphAmounts m;
    for (int k = 0; k < 3; ++k)
    {
        const auto r = readProgramBits(span, bitPos + 8 * k, 8);
        m[k] = r != 0 ? (std::int32_t) r - 127 : 0;
    }
    return m;
}

void writeProgramBits(Stage4BlockWriter& writer, int blockNumber, int bitPos, int width, std::uint32_t value) noexcept
{
    if (blockNumber < 0 || blockNumber >= kStage4Blocks || width < 1 || width > 32 || bitPos < 0)
        return;
    const auto offset = writer.offset[(std::size_t) blockNumber];
    const auto length = writer.length[(std::size_t) blockNumber];
    if ((std::int64_t) length * 8 < (std::int64_t) bitPos + width || offset + length > writer.bytes.size())
    {
        writer.skipped.push_back({ blockNumber, bitPos, width });
        return;
    }
    auto* block = writer.bytes.data() + offset;
    for (int i = 0; i < width; ++i)
    {
        const int p = bitPos + i;
        const auto mask = (std::uint8_t) (1u << (7 - (p & 7)));
        // Zeros are cleared as well as ones set, one bit at a time, so neighbouring fields in the
        // same bytes keep their values.
        if ((value >> (width - 1 - i)) & 1u)
            block[p >> 3] = (std::uint8_t) (block[p >> 3] | mask);
        else
            block[p >> 3] = (std::uint8_t) (block[p >> 3] & ~mask);
    }
}

void writeMorphTriple(Stage4BlockWriter& writer, int blockNumber, int bitPos, int width, int offset,
                      const NordMorphAmounts& newAmounts, const NordMorphAmounts& oldAmounts) noexcept
{
    // An unchanged triple keeps its stored bits exactly, including which encoding its zeros use.
    if (newAmounts == oldAmounts || width < 1 || width > 31)
        return;
    const std::int64_t top = ((std::int64_t) 1 << width) - 1;
    for (int k = 0; k < 3; ++k)
    {
        // With offset -127 and width 8, amount 10 is stored as 137 and 200 is cut from 327 to 255.
        // Amount 0 is stored as 127, which reads back as 0 in both encodings.
        std::int64_t raw = (std::int64_t) newAmounts[k] - offset;
        raw = raw < 0 ? 0 : (raw > top ? top : raw);
        writeProgramBits(writer, blockNumber, bitPos + k * width, width, (std::uint32_t) raw);
    }
}

Stage4BlockSpan spanOf(const Stage4BlockWriter& writer, int blockNumber) noexcept
{
    if (blockNumber < 0 || blockNumber >= kStage4Blocks)
        return {};
    const auto offset = writer.offset[(std::size_t) blockNumber];
    const auto length = writer.length[(std::size_t) blockNumber];
    if (offset + length > writer.bytes.size())
        return {};
    // The span points into the writer's own bytes, so it is valid only until that vector is
    // resized or destroyed.
    return { writer.bytes.data() + offset, length };
}
} // namespace tavreldaw::nord
