/*
 * Checks the bit reader, the bit writer and the morph triple helpers on arrays of two to six
 * bytes, small enough to work a result out by hand. Reads go through a span; writes go through a
 * block writer that keeps the bytes together with an offset and a length per block.
 */
#include "nord/engine/formats/Stage4Bits.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavreldaw::nord;

namespace
{
Stage4BlockWriter writerOver(std::vector<std::uint8_t> block)
{
    Stage4BlockWriter w;
    w.bytes = std::move(block);
    w.offset[3] = 0;
    w.length[3] = w.bytes.size();
    return w;
}
} // namespace

TEST(Stage4Bits, ReadsMostSignificantFirstAndZeroBeyondTheEnd)
{
    const std::uint8_t b[] = { 0xA5, 0x0F };
    const Stage4BlockSpan span { b, 2 };
    EXPECT_EQ(readProgramBits(span, 0, 1), 1u);
    EXPECT_EQ(readProgramBits(span, 1, 1), 0u);
    EXPECT_EQ(readProgramBits(span, 0, 8), 0xA5u);
    EXPECT_EQ(readProgramBits(span, 4, 8), 0x50u);
    // Only bits 12..15 exist: they keep their places, the missing low bits are 0.
    EXPECT_EQ(readProgramBits(span, 12, 8), 0xF0u);
    EXPECT_EQ(readProgramBits(span, 0, 0), 0u);
    EXPECT_EQ(readProgramBits(span, 0, 33), 0u);
    EXPECT_EQ(readProgramBits({}, 0, 8), 0u);
    // Bits 8..11 hold 0; bits 12..15 hold 15, which as a signed 4-bit number is 15 - 16 = -1.
    EXPECT_EQ(readSignedBits(span, 8, 4, -6, 6), 0);
    EXPECT_EQ(readSignedBits(span, 12, 4, -6, 6), -1);
}

TEST(Stage4Bits, MorphTriplesAndTheirZeroCode)
{
    const std::uint8_t plain[] = { 0, 5, 0 };
    const Stage4BlockSpan span { plain, 3 };
    EXPECT_EQ(readMorphTriple(span, 0, 8, -127, false), (NordMorphAmounts { 0, -122, 0 }));
    EXPECT_EQ(readMorphTriple(span, 0, 8, -127, true), (NordMorphAmounts { -127, -122, -127 }));
    const std::uint8_t zero[] = { 0, 0, 0 };
    EXPECT_EQ(readMorphTriple({ zero, 3 }, 0, 8, -127, true), (NordMorphAmounts {}));
    EXPECT_EQ(readMorphTriple8(span, 0), (NordMorphAmounts { 0, -122, 0 }));

    const std::uint8_t coded[] = { 1, 2, 3, 4, 127, 6 };
    // Bit 24 starts the triple 4, 127, 6, which holds the code; bit 0 starts 1, 2, 3, which does
    // not.
    const int hit[] = { 24 }, miss[] = { 0 };
    EXPECT_TRUE(detectOffsetMorphEncoding({ coded, 6 }, hit, 1, 127));
    EXPECT_FALSE(detectOffsetMorphEncoding({ coded, 6 }, miss, 1, 127));
    EXPECT_FALSE(detectOffsetMorphEncoding({}, hit, 1, 127));
}

TEST(Stage4Bits, WritesOnlyWhatFitsAndChanged)
{
    auto w = writerOver({ 0xFF, 0xFF, 0x00 });
    writeProgramBits(w, 3, 4, 8, 0x5A);
    EXPECT_EQ(w.bytes, (std::vector<std::uint8_t> { 0xF5, 0xAF, 0x00 }));
    // A field ending one bit beyond the block writes nothing at all.
    writeProgramBits(w, 3, 17, 8, 0xFF);
    EXPECT_EQ(w.bytes[2], 0x00);
    writeProgramBits(w, 7, 0, 8, 0xFF); // an absent block
    EXPECT_EQ(w.bytes, (std::vector<std::uint8_t> { 0xF5, 0xAF, 0x00 }));

    auto t = writerOver({ 9, 9, 9 });
    // Old and new amounts are equal, so the 9s survive.
    writeMorphTriple(t, 3, 0, 8, -127, {}, {});
    EXPECT_EQ(t.bytes, (std::vector<std::uint8_t> { 9, 9, 9 }));
    // The last argument is the old value: one changed amount rewrites all three, and 0 is stored
    // as 127.
    writeMorphTriple(t, 3, 0, 8, -127, {}, { 1, 0, 0 });
    EXPECT_EQ(t.bytes, (std::vector<std::uint8_t> { 127, 127, 127 }));
    // Stored numbers are limited to the field: -200 + 127 = -73 becomes 0, and 200 + 127 = 327
    // becomes 255.
    writeMorphTriple(t, 3, 0, 8, -127, { -200, 200, 5 }, {});
    EXPECT_EQ(t.bytes, (std::vector<std::uint8_t> { 0, 255, 132 }));
    // A triple partly beyond the block writes the fields that fit.
    auto s = writerOver({ 0, 0 });
    writeMorphTriple(s, 3, 0, 8, -127, { 1, 2, 3 }, {});
    EXPECT_EQ(s.bytes, (std::vector<std::uint8_t> { 128, 129 }));
}
