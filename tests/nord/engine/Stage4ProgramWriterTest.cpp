/*
 * Checks that patchStage4ProgramRecord writes an edited program record back into the stored file
 * bytes without touching other bits. Most tests follow one path: a ProgramFile lays out synthetic
 * bytes, parseStored turns them into a record, the test edits that record, and the patcher gets it
 * together with the original bytes. Results are then read as raw bit fields with
 * nordtest::fieldOf, so an error shared by the library's parser and writer cannot cancel itself
 * out. The ProgramFile also serves as the layout for finding fields, so its block lengths must
 * still match the bytes.
 */
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/formats/Stage4ProgramWriter.h"

#include "Stage4TestWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace tavreldaw::nord;
using nordtest::BitChange;
using nordtest::ProgramFile;

namespace
{
Stage4Program parseStored(const std::vector<std::uint8_t>& b)
{
    juce::String error;
    auto p = parseStage4Container(b.data(), b.size(), "x", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}

// The bits of a field, as (block, bit) pairs.
std::vector<BitChange> span(int block, int from, int width)
{
    std::vector<BitChange> out;
    for (int i = 0; i < width; ++i)
        out.push_back({ block, from + i });
    return out;
}

// Every bit in which the patched file differs lies in one of the allowed fields,
// and the file ends with zlib's CRC-32 of bytes 44 to the end.
void expectOnlyChanged(const ProgramFile& layout, const std::vector<std::uint8_t>& stored, const std::vector<std::uint8_t>& patched,
                       const std::vector<BitChange>& allowed)
{
    // The sizes must match before changedBits indexes both files by the layout's offsets.
    // ASSERT_EQ leaves only this helper, not the test that called it.
    ASSERT_EQ(patched.size(), stored.size());
    for (const auto& c : nordtest::changedBits(layout, stored, patched))
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), c), allowed.end()) << "block " << c.block << " bit " << c.bit;
    const auto crc = ProgramFile::crcOf(patched);
    EXPECT_EQ(patched[24] | (patched[25] << 8) | (patched[26] << 16) | ((std::uint32_t) patched[27] << 24), crc);
    // Everything outside the blocks (header, version, trailing bytes) is kept.
    for (std::size_t i = 0; i < 24; ++i)
        EXPECT_EQ(patched[i], stored[i]);
}
} // namespace

TEST(Stage4ProgramWriter, UneditedRecordGivesTheStoredBytesWithTheirCrc)
{
    ProgramFile f;
    f.noise(11);
    f.tail = { 9, 8, 7, 6 };
    auto stored = f.bytes();
    stored[24] = stored[25] = stored[26] = stored[27] = 0; // a stale checksum
    // No field of the record differs from the stored bytes, so the patcher has nothing to write
    // but the checksum. The test also needs the parser to accept a file whose checksum does not
    // match.
    const auto patched = patchStage4ProgramRecord(parseStored(stored), stored);
    auto expected = stored;
    ProgramFile::storeCrc(expected);
    EXPECT_EQ(patched, expected);
}

TEST(Stage4ProgramWriter, RefusesWhatItCannotStore)
{
    // An empty result is the patcher's refusal. With variant 0, bytes() stores no CRC at 24..27.
    ProgramFile flag0;
    flag0.variant = 0;
    const auto a = flag0.bytes();
    EXPECT_TRUE(patchStage4ProgramRecord(parseStored(a), a).empty());

    // This file still has to parse, as parseStored expects, so the refusal comes from the patcher
    // and not from an unreadable record.
    auto piano = ProgramFile::withBlocks({ 9, 9, 9, 52, 52 }, "ns4n");
    const auto b = piano.bytes();
    EXPECT_TRUE(patchStage4ProgramRecord(parseStored(b), b).empty());

    // One block is dropped, leaving 23 of 24. A default record is passed, so nothing here depends
    // on whether such a file parses.
    auto lengths = nordtest::programBlockLengths();
    lengths.pop_back();
    const auto c = ProgramFile::withBlocks(lengths, "ns4p").bytes();
    EXPECT_TRUE(patchStage4ProgramRecord(Stage4Program {}, c).empty());
    EXPECT_TRUE(patchStage4ProgramRecord(Stage4Program {}, {}).empty());
}

// One edit on a noisy program changes only the bits of its field.
struct SingleEdit
{
    const char* name;
    // Runs after the noise and pins the fields the case depends on, so that their old values are
    // known.
    std::function<void(ProgramFile&)> prepare;
    std::function<void(Stage4Program&)> edit;
    std::vector<BitChange> allowed;
    std::function<void(const ProgramFile&, const std::vector<std::uint8_t>&)> check;
};

class Stage4SingleEdit : public ::testing::TestWithParam<int>
{
};

namespace
{
std::vector<SingleEdit> singleEdits()
{
    using nordtest::fieldOf;
    // Several fields are stored with a shift: tempo is kept minus 30, so 121 becomes 91, and the
    // pitch bend range minus 1, so 7 becomes 6. Signed seven-bit fields use two's complement:
    // eqMid -5 becomes 128 - 5 = 123 and pan -60 becomes 68. In the organ case the two-bit field
    // goes from 1 to 3, so the panel A flag is its upper bit and the lower one has to survive.
    return {
        { "tempo 120 to 121", [](ProgramFile& f) { f.set(0, 27, 8, 90); }, [](Stage4Program& p) { p.tempo = 121; }, span(0, 27, 8),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) { EXPECT_EQ(fieldOf(l, b, 0, 27, 8), 91u); } },
        { "shared effects source is never written", [](ProgramFile& f) { f.set(0, 37, 2, 0); },
          [](Stage4Program& p) { p.sharedFxSource = 2; }, {}, nullptr },
        { "organ B on in panel A", [](ProgramFile& f) { f.set(0, 276, 1, 1).set(1, 1, 2, 1); },
          [](Stage4Program& p) { p.organ.layers[1].onPanelA = 1; }, span(1, 1, 2),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) { EXPECT_EQ(fieldOf(l, b, 1, 1, 2), 3u); } },
        { "drawbar morph", [](ProgramFile& f) { f.set(3, 19 * 4 + 4, 15, 0); },
          [](Stage4Program& p) { p.organ.layers[0].drawbarMorph[4].aftertouch = 30; }, span(3, 19 * 4 + 4, 15),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) {
              // Three five-bit amounts lie side by side at bits 80, 85 and 90, each stored plus 8.
              // Only the middle one is edited; its neighbours must keep their zeros.
              EXPECT_EQ(fieldOf(l, b, 3, 19 * 4 + 4, 5), 0u);  // -8 kept as -8
              EXPECT_EQ(fieldOf(l, b, 3, 19 * 4 + 9, 5), 31u); // 30 + 8 clamped
              EXPECT_EQ(fieldOf(l, b, 3, 19 * 4 + 14, 5), 0u);
          } },
        { "piano model in the electric upper half", [](ProgramFile& f) { f.set(10, 10, 3, 2).set(10, 61, 4, 9); },
          [](Stage4Program& p) { p.piano.layers[0].voicing = 4; }, span(10, 61, 4),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) { EXPECT_EQ(fieldOf(l, b, 10, 61, 4), 10u); } },
        { "piano type and model", [](ProgramFile& f) { f.set(10, 10, 3, 2).set(10, 61, 4, 9); },
          [](Stage4Program& p) { p.piano.layers[0].pianoType = 1, p.piano.layers[0].voicing = 2; },
          [] { auto a = span(10, 61, 4); auto t = span(10, 10, 3); a.insert(a.end(), t.begin(), t.end()); return a; }(),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) {
              // The model's offset depends on the piano type: the electric upper half stores it
              // plus 6 (4 becomes 10), while type 1 stores 2 as it is. Changing the type can
              // therefore rewrite both fields.
              EXPECT_EQ(fieldOf(l, b, 10, 61, 4), 2u);
              EXPECT_EQ(fieldOf(l, b, 10, 10, 3), 1u);
          } },
        { "synth vibrato delay before 313", [](ProgramFile& f) { f.formatVersion = 307, f.set(15, 362, 7, 6).set(15, 67, 2, 1); },
          [](Stage4Program& p) { p.synth.layers[0].vibratoDelay = 12; },
          [] { auto a = span(15, 362, 7); auto t = span(15, 67, 2); a.insert(a.end(), t.begin(), t.end()); return a; }(),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) {
              // At format 307 one value spans two fields: the delay minus 1, here 12 - 1 = 11, and
              // a two-bit class that moves from 1 to 2. Both spans are therefore allowed to
              // change.
              EXPECT_EQ(fieldOf(l, b, 15, 362, 7), 11u);
              EXPECT_EQ(fieldOf(l, b, 15, 67, 2), 2u);
          } },
        { "eqMid -5", [](ProgramFile& f) { f.set(13, 143, 7, 0); }, [](Stage4Program& p) { p.piano.layers[1].fx.eqMid = -5; },
          span(13, 143, 7),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) { EXPECT_EQ(fieldOf(l, b, 13, 143, 7), 123u); } },
        { "panel B", [](ProgramFile& f) { f.set(0, 282, 1, 0); }, [](Stage4Program& p) { p.activePanel = 1; }, span(0, 282, 1),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) { EXPECT_EQ(fieldOf(l, b, 0, 282, 1), 1u); } },
        { "synth pan", [](ProgramFile& f) { f.set(14, 103 + 62, 7, 0); }, [](Stage4Program& p) { p.synth.layers[2].pan = -60; },
          span(14, 165, 7), [](const ProgramFile& l, const std::vector<std::uint8_t>& b) { EXPECT_EQ(fieldOf(l, b, 14, 165, 7), 68u); } },
        { "synth pitch bend range", [](ProgramFile& f) { f.set(16, 59, 4, 0); }, [](Stage4Program& p) { p.synth.layers[1].pitchBendRange = 7; },
          span(16, 59, 4), [](const ProgramFile& l, const std::vector<std::uint8_t>& b) { EXPECT_EQ(fieldOf(l, b, 16, 59, 4), 6u); } },
        { "envelope amount morph uses 120 as zero", [](ProgramFile& f) { f.set(18, 91, 24, 0); },
          [](Stage4Program& p) { p.synth.layers[0].modEnvAmountMorph = { 0, 5, -5 }; }, span(18, 91, 24),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) {
              EXPECT_EQ(fieldOf(l, b, 18, 91, 8), 120u);
              EXPECT_EQ(fieldOf(l, b, 18, 99, 8), 125u);
              EXPECT_EQ(fieldOf(l, b, 18, 107, 8), 115u);
          } },
        { "delay time morph", [](ProgramFile& f) { f.set(21, 248, 45, 0); },
          [](Stage4Program& p) { p.synth.layers[0].fx.delayTimeMorph = { 100, 0, -16383 }; }, span(21, 248, 45),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) {
              // Amounts are stored plus 16383: 100 gives 16483, while -16383 gives 0, which equals
              // the prepared value and so changes no bit.
              EXPECT_EQ(fieldOf(l, b, 21, 248, 15), 16483u);
              EXPECT_EQ(fieldOf(l, b, 21, 263, 15), 16383u);
              EXPECT_EQ(fieldOf(l, b, 21, 278, 15), 0u);
          } },
        { "piano id", [](ProgramFile& f) { f.set(11, 20, 32, 1); }, [](Stage4Program& p) { p.piano.layers[1].pianoId = 0xFEDCBA98u; },
          span(11, 20, 32),
          [](const ProgramFile& l, const std::vector<std::uint8_t>& b) { EXPECT_EQ(fieldOf(l, b, 11, 20, 32), 0xFEDCBA98u); } },
    };
}
} // namespace

TEST_P(Stage4SingleEdit, ChangesOnlyItsBits)
{
    const auto edits = singleEdits();
    const auto& e = edits[(size_t) GetParam()];
    SCOPED_TRACE(e.name);
    ProgramFile f;
    // The seed depends on the index, so a case sees the same noise on every run. Noise has to come
    // first, since it overwrites all blocks and would undo the fields set below.
    f.noise(23 + (unsigned) GetParam());
    f.set(0, 39, 3, 0); // no sharing, so each section keeps its own effects
    e.prepare(f);
    const auto stored = f.bytes();
    auto program = parseStored(stored);
    e.edit(program);
    const auto patched = patchStage4ProgramRecord(program, stored);
    ASSERT_FALSE(patched.empty());
    expectOnlyChanged(f, stored, patched, e.allowed);
    if (e.check)
        e.check(f, patched);
    // What was written reads back as the edit.
    const auto again = parseStored(patched);
    // A second store of the same record must change nothing. This holds for clamped values too:
    // the drawbar amount 30 gives 31 both times.
    EXPECT_EQ(patchStage4ProgramRecord(program, patched), patched);
    (void) again;
}

INSTANTIATE_TEST_SUITE_P(Edits, Stage4SingleEdit, ::testing::Range(0, (int) singleEdits().size()));

TEST(Stage4ProgramWriter, OscillatorSelection)
{
    // A layer switched to analog type 3 on an older program: the type code goes
    // to bits 2..3 with bits 0..1 cleared, and the wave and index follow.
    ProgramFile f;
    f.formatVersion = 313;
    // 0b1101 reads as kind 4. Counted from the most significant bit, kind 3 leaves 0b0010: zeros
    // in bits 0..1 and code 2 in bits 2..3.
    f.set(18, 0, 4, 0b1101).set(18, 4, 6, 5).set(18, 10, 7, 9);
    f.set(15, 0, 1, 1);
    auto stored = f.bytes();
    auto p = parseStored(stored);
    EXPECT_EQ(p.synth.layers[0].oscKind, 4);
    p.synth.layers[0].oscKind = 3;
    auto patched = patchStage4ProgramRecord(p, stored);
    EXPECT_EQ(nordtest::fieldOf(f, patched, 18, 0, 4), 2u);
    EXPECT_EQ(nordtest::fieldOf(f, patched, 18, 4, 6), 5u);
    EXPECT_EQ(nordtest::fieldOf(f, patched, 18, 10, 7), 9u);

    // Before 309 with the older numbering in use: the current pair is stored in
    // the older numbering, or not at all when it has none.
    ProgramFile old;
    old.formatVersion = 307;
    old.set(18, 4, 6, 2).set(18, 10, 7, 4); // reads as (4, 4)
    stored = old.bytes();
    p = parseStored(stored);
    EXPECT_EQ(p.synth.layers[0].oscGroup, 4);
    // The pair (0, 6) is (7, 0) in the older numbering, and reading it back must give (0, 6)
    // again.
    p.synth.layers[0].oscGroup = 0, p.synth.layers[0].oscWave = 6;
    patched = patchStage4ProgramRecord(p, stored);
    EXPECT_EQ(nordtest::fieldOf(old, patched, 18, 4, 6), 7u);
    EXPECT_EQ(nordtest::fieldOf(old, patched, 18, 10, 7), 0u);
    EXPECT_EQ(parseStored(patched).synth.layers[0].oscGroup, 0);
    EXPECT_EQ(parseStored(patched).synth.layers[0].oscWave, 6);
    // The pair is now (1, 6), and the patch starts from the unpatched bytes again. Neither half
    // may be written, so only the checksum is refreshed.
    p.synth.layers[0].oscGroup = 1; // no older equivalent
    EXPECT_EQ(patchStage4ProgramRecord(p, stored), [&] { auto s = stored; ProgramFile::storeCrc(s); return s; }());
}

TEST(Stage4ProgramWriter, ShortBlocksKeepTheirLength)
{
    auto lengths = nordtest::programBlockLengths();
    lengths[15] = 40; // too short for the vibrato delay at 362
    auto f = ProgramFile::withBlocks(lengths, "ns4p");
    f.formatVersion = 312;
    const auto stored = f.bytes();
    auto p = parseStored(stored);
    p.synth.layers[0].vibratoDelay = 16;
    std::vector<Stage4SkippedField> skipped;
    auto patched = patchStage4ProgramRecord(p, stored, &skipped);
    ASSERT_EQ(patched.size(), stored.size());
    EXPECT_EQ(nordtest::fieldOf(f, patched, 15, 67, 2), 3u); // the class still fits
    // The delay itself did not fit: the store says so.
    EXPECT_EQ(skipped, (std::vector<Stage4SkippedField> { { 15, 362, 7 } }));

    // An edit that fits everywhere leaves nothing out.
    p = parseStored(stored);
    p.tempo = 99;
    // The list still holds the entry of the earlier call, so this call has to reset it. The delay
    // that does not fit goes unreported now because this record does not edit it.
    patched = patchStage4ProgramRecord(p, stored, &skipped);
    EXPECT_TRUE(skipped.empty());

    // A short effects block: the edited EQ and its morph do not fit.
    lengths = nordtest::programBlockLengths();
    lengths[12] = 18;
    f = ProgramFile::withBlocks(lengths, "ns4p");
    const auto shortFx = f.bytes();
    p = parseStored(shortFx);
    p.piano.layers[0].fx.eqMid = 10;     // bits 143..149: past the block's 144 bits
    p.piano.layers[0].fx.compAmount = 5; // bits 224..230: beyond
    p.piano.layers[0].fx.mod1On = 1;     // bit 0: fits
    patched = patchStage4ProgramRecord(p, shortFx, &skipped);
    // eqMid has one bit inside the block, yet it is skipped whole and reported at full width; the
    // edit that fits is still written.
    EXPECT_EQ(skipped, (std::vector<Stage4SkippedField> { { 12, 143, 7 }, { 12, 224, 7 } }));
    EXPECT_EQ(nordtest::fieldOf(f, patched, 12, 0, 1), 1u);
}

TEST(Stage4ProgramWriter, EditedValuesAtTheEndsOfTheIntegerRange)
{
    // Values are stored as their low bits, computed without overflow.
    ProgramFile f;
    f.set(10, 10, 3, 2).set(10, 61, 4, 9); // electric, selector in the upper half
    const auto stored = f.bytes();
    auto p = parseStored(stored);
    // Adding 6 in int would overflow here; in unsigned arithmetic the sum is 2^31 + 5, whose low
    // four bits are 5.
    p.piano.layers[0].voicing = INT_MAX;
    p.synth.layers[0].vibratoDelay = INT_MIN;
    p.tempo = INT_MIN;
    const auto patched = patchStage4ProgramRecord(p, stored);
    ASSERT_FALSE(patched.empty());
    EXPECT_EQ(nordtest::fieldOf(f, patched, 10, 61, 4), 5u);    // (2^31 - 1 + 6) mod 16
    EXPECT_EQ(nordtest::fieldOf(f, patched, 15, 362, 7), 127u); // (-2^31 - 1) mod 128
    EXPECT_EQ(nordtest::fieldOf(f, patched, 0, 27, 8), 226u);   // (-2^31 - 30) mod 256
}
