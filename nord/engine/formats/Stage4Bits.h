#pragma once

#include "nord/engine/NordMorphAmounts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Bit fields of the Stage 4 program blocks, read and written. Bit n of a block
// is bit (7 - n mod 8) of payload byte n div 8: bit 0 is the most significant
// bit of the first byte, and a field is read most significant bit first. Bits
// beyond a block's end read as 0 and are never written.
//
// Thread contract: pure functions; any thread.
namespace tavreldaw::nord
{
// One payload block: the byte after its length byte and its length. A null
// pointer stands for an absent block.
struct Stage4BlockSpan
{
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
};

constexpr int kStage4Blocks = 24;
using Stage4BlockTable = std::array<Stage4BlockSpan, kStage4Blocks>;

std::uint32_t readProgramBits(const Stage4BlockSpan& span, int bitPos, int width) noexcept;

// Width-bit two's-complement field, sign-extended, then clamped to lo..hi.
std::int32_t readSignedBits(const Stage4BlockSpan& span, int bitPos, int width, std::int32_t lo, std::int32_t hi) noexcept;

// Whether a block writes its morph triples with the zero code: true as soon as
// one of the three 8-bit raw values of a listed triple equals zeroCode.
bool detectOffsetMorphEncoding(const Stage4BlockSpan& span, const int* positions, int count, std::uint32_t zeroCode) noexcept;

// Three raw fields of width bits at bitPos, +width, +2 width; offset is negative
// (-127 for 8-bit triples, -16383 for 15-bit ones).
NordMorphAmounts readMorphTriple(const Stage4BlockSpan& span, int bitPos, int width, int offset, bool offsetEncoded) noexcept;

// 8-bit triple without the offset-encoding test: each raw r gives r - 127, 0 for 0.
NordMorphAmounts readMorphTriple8(const Stage4BlockSpan& span, int bitPos) noexcept;

// A field an edit could not be stored in: it does not fit in its block.
struct Stage4SkippedField
{
    int block = 0, bit = 0, width = 0;
    bool operator==(const Stage4SkippedField& o) const noexcept { return block == o.block && bit == o.bit && width == o.width; }
};

// A writable copy of a program file with the position of each block, and the
// edited fields that did not fit (so a store can say so instead of succeeding).
struct Stage4BlockWriter
{
    std::vector<std::uint8_t> bytes;
    std::array<std::size_t, kStage4Blocks> offset {}; // first payload byte of each block
    std::array<std::size_t, kStage4Blocks> length {};
    std::vector<Stage4SkippedField> skipped;
};

// Writes the width low bits of value; nothing at all when the field does not
// fit entirely inside the block (the field is then noted in writer.skipped).
void writeProgramBits(Stage4BlockWriter& writer, int blockNumber, int bitPos, int width, std::uint32_t value) noexcept;

// Nothing when the amounts equal the old ones; else each amount minus offset,
// clamped to the field, written (each field skipped alone when it does not fit).
void writeMorphTriple(Stage4BlockWriter& writer, int blockNumber, int bitPos, int width, int offset,
                      const NordMorphAmounts& newAmounts, const NordMorphAmounts& oldAmounts) noexcept;

// The span of a writer's block (for reading back what was written).
Stage4BlockSpan spanOf(const Stage4BlockWriter& writer, int blockNumber) noexcept;
} // namespace tavreldaw::nord
