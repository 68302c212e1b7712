/*
 * Converts the program-wide block between packed bits and a Stage4Program, in both directions.
 * Scalar members go through a row table; arrays, section switches and the panel bit are handled in
 * code, with bit positions computed from the index. The writer compares the edited program with a
 * reference and stores the differences, so bits of unedited values stay as they were. Array
 * positions appear in both functions, so a position changed in one must change in the other.
 */
#include "nord/engine/formats/Stage4Payloads.h"

#include "nord/engine/formats/detail/Stage4FieldTable.h"

namespace tavreldaw::nord
{
namespace
{
using detail::Coding;
using P = Stage4Program;

// The members that are not arrays; the arrays follow in code below.
const detail::Field<P> programFields[] = {
    TAVREL_NORD_FIELD(P, splitOn, 0, 1),
    TAVREL_NORD_FIELD(P, transposeOn, 22, 1),
    TAVREL_NORD_FIELD(P, transpose, 23, 4, Coding::Signed, -6, 6),
    TAVREL_NORD_FIELD(P, tempo, 27, 8, Coding::Plus, 30, 285),
    TAVREL_NORD_FIELD(P, programOption, 35, 2, Coding::Max, 2),
    // Which section's effects are shared is taken as stored: it is never written.
    TAVREL_NORD_FIELD(P, sharedFxSource, 37, 2, Coding::Max, 2, 0, false),
};

// Section switches, panel A then panel B, organ, piano, synth.
constexpr int kSectionSwitchBit = 276;
constexpr int kActivePanelBit = 282;

// The index is also the offset from kSectionSwitchBit, so i = 4 is the piano on panel B at bit
// 280. i must be 0..5.
std::uint8_t* sectionSwitch(P& p, int i)
{
    std::uint8_t* switches[] = { &p.organ.sectionOnPanelA, &p.piano.sectionOnPanelA, &p.synth.sectionOnPanelA,
                                 &p.organ.sectionOnPanelB, &p.piano.sectionOnPanelB, &p.synth.sectionOnPanelB };
    return switches[i];
}

// The cast only lets both overloads share one order of switches; the value is read and returned as
// a copy.
std::uint8_t sectionSwitch(const P& p, int i) { return *sectionSwitch(const_cast<P&>(p), i); }
} // namespace

void decodeStage4ProgramBlock(const Stage4BlockSpan& b, Stage4Program& p)
{
    detail::decodeFields(programFields, b, p);
    for (int i = 0; i < 3; ++i)
    {
        p.splitPointOn[(size_t) i] = (std::uint8_t) readProgramBits(b, 1 + i, 1);
        // Four bits per split point from bit 4: index 2 starts at 4 + 4 * 2 = 12 and ends at 15,
        // just before the fades at 16.
        p.splitPoint[(size_t) i] = (std::int32_t) readProgramBits(b, 4 + 4 * i, 4);
        p.splitFade[(size_t) i] = (std::int32_t) readProgramBits(b, 16 + 2 * i, 2);
        p.shareFxGroup[(size_t) i] = (std::uint8_t) readProgramBits(b, 39 + i, 1);
        p.synthSectionWord[(size_t) i] = readProgramBits(b, 172 + 32 * i, 32);
    }
    for (int i = 0; i < 2; ++i)
        p.pianoSectionWord[(size_t) i] = readProgramBits(b, 94 + 32 * i, 32);
    for (int i = 0; i < 6; ++i)
        *sectionSwitch(p, i) = (std::uint8_t) readProgramBits(b, kSectionSwitchBit + i, 1);
    p.activePanel = (std::int32_t) readProgramBits(b, kActivePanelBit, 1);
}

void writeStage4ProgramBlock(Stage4BlockWriter& w, const Stage4Program& e, const Stage4Program& r)
{
    // Writes go to block 0. The callers mask the value to its width before passing it.
    const auto put = [&w](bool differs, int bit, int width, std::uint32_t value) {
        if (differs)
            writeProgramBits(w, 0, bit, width, value);
    };
    // Compares row by row; sharedFxSource is skipped here even when edited, because its row is
    // marked as not written.
    detail::writeFields(programFields, w, 0, e, r);
    for (size_t i = 0; i < 3; ++i)
    {
        const int n = (int) i;
        put(e.splitPointOn[i] != r.splitPointOn[i], 1 + n, 1, e.splitPointOn[i] & 1u);
        put(e.splitPoint[i] != r.splitPoint[i], 4 + 4 * n, 4, (std::uint32_t) e.splitPoint[i] & 0xFu);
        put(e.splitFade[i] != r.splitFade[i], 16 + 2 * n, 2, (std::uint32_t) e.splitFade[i] & 3u);
        put(e.shareFxGroup[i] != r.shareFxGroup[i], 39 + n, 1, e.shareFxGroup[i] & 1u);
    }
    for (size_t i = 0; i < 2; ++i)
        put(e.pianoSectionWord[i] != r.pianoSectionWord[i], 94 + 32 * (int) i, 32, e.pianoSectionWord[i]);
    for (size_t i = 0; i < 3; ++i)
        put(e.synthSectionWord[i] != r.synthSectionWord[i], 172 + 32 * (int) i, 32, e.synthSectionWord[i]);
    for (int i = 0; i < 6; ++i)
        put(sectionSwitch(e, i) != sectionSwitch(r, i), kSectionSwitchBit + i, 1, sectionSwitch(e, i) & 1u);
    // The panel bit changes only between panel A and panel B.
    put((e.activePanel == 1) != (r.activePanel == 1), kActivePanelBit, 1, e.activePanel == 1 ? 1u : 0u);
}
} // namespace tavreldaw::nord
