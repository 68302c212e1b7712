/*
 * Builds small Stage 4 files in memory, changes single bits or bytes and checks what the container
 * parser reports: ok, the error text, the file kind and the decoded fields. The parser walks a
 * 48-byte header and then blocks that begin with a length byte; fields are decoded only if that
 * walk succeeds. Some tests follow the steps after decoding, where a section switch can turn a
 * layer on and shared effects are copied from a source layer. The oscillator number conversion is
 * tested at the end, without a file, and changes its two arguments in place.
 */
#include "nord/engine/formats/OscillatorNumbering.h"
#include "nord/engine/formats/Stage4Container.h"

#include "Stage4TestWriter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tavreldaw::nord;
using nordtest::ProgramFile;

namespace
{
// The caller owns error, so one string serves several parses and has to be compared before the
// next one.
Stage4Program parse(const std::vector<std::uint8_t>& b, const juce::String& name, juce::String& error)
{
    return parseStage4Container(b.data(), b.size(), name, &error);
}
} // namespace

TEST(Stage4Container, RefusesBrokenContainersWithTheirTexts)
{
    juce::String error;
    std::vector<std::uint8_t> shortOne(47, 0);
    EXPECT_FALSE(parse(shortOne, "x", error).ok);
    EXPECT_EQ(error, "Stage 4 container shorter than 48-byte CBIN header");

    auto noMagic = ProgramFile().bytes();
    noMagic[0] = 'X';
    EXPECT_FALSE(parse(noMagic, "x", error).ok);
    EXPECT_EQ(error, "Invalid CBIN magic in Stage 4 container");

    auto headerOnly = ProgramFile().bytes();
    // Cutting to 48 bytes leaves a whole header and no length byte, so the walk stops at block 0.
    headerOnly.resize(48);
    EXPECT_FALSE(parse(headerOnly, "x", error).ok);
    EXPECT_EQ(error, "Truncated block table at block 0");

    // Block 5 announces 200 bytes with 10 left.
    auto f = ProgramFile::withBlocks({ 3, 3, 3, 3, 3 }, "ns4p");
    auto b = f.bytes();
    b.push_back(200);
    b.insert(b.end(), 10, 0);
    const auto p = parse(b, "x", error);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(error, "Block payload exceeds file size at block 5");
    // Counts the blocks passed before the failure: 0 to 4 are good and block 5 is left out.
    EXPECT_EQ(p.blockCount, 5u);
    EXPECT_EQ(p.tempo, 120); // nothing decoded

    EXPECT_FALSE(parse(ProgramFile::withBlocks({ 1 }, "nsmp").bytes(), "x", error).ok);
    EXPECT_EQ(error, "Unsupported Stage 4 CBIN typeTag: nsmp");
}

TEST(Stage4Container, SystemSettingsNeed124Bytes)
{
    juce::String error;
    for (std::size_t size : { 123u, 124u, 300u })
    {
        // System settings are a payload of fixed size: 300 bytes parse like 124 and parsedEnd
        // stays 124, while 123 bytes fail with parsedEnd at the end of the data. The kind is set
        // even on failure.
        auto b = ProgramFile::withBlocks({}, "ns4t").bytes();
        b.resize(size, 0);
        const auto p = parse(b, "Sys.ns4t", error);
        EXPECT_EQ(p.ok, size >= 124) << size;
        EXPECT_EQ(p.parsedEnd, size < 124 ? size : 124u);
        EXPECT_EQ(p.kind, NordFileKind::SystemSettings);
    }
    auto b = ProgramFile::withBlocks({}, "ns4t").bytes();
    b.resize(123);
    parse(b, "x", error);
    EXPECT_EQ(error, "Truncated .ns4t system settings payload");
}

TEST(Stage4Container, ProgramBlockValues)
{
    ProgramFile f;
    f.formatVersion = 309;
    f.wordA = 2, f.wordB = 5;
    f.set(0, 27, 8, 90);     // tempo 120
    // Four signed bits: 9 - 16 = -7, then limited to -6.
    f.set(0, 23, 4, 0b1001); // transpose -7, read as -6
    f.set(0, 22, 1, 1);
    f.set(0, 4, 4, 9).set(0, 8, 4, 1).set(0, 12, 4, 10); // split points
    f.set(0, 16, 2, 2).set(0, 1, 1, 1).set(0, 0, 1, 1);
    f.set(0, 35, 2, 3);                   // program option: 3 reads as 2
    f.set(0, 37, 2, 3);                   // shared effects source: 3 reads as 2
    // These words start at bits 94 and 236, off the byte boundaries, so a 32-bit read touches five
    // bytes.
    f.set(0, 94, 32, 0xDEADBEEF).set(0, 236, 32, 0x01020304);
    f.set(0, 282, 1, 1);
    // Bytes after the last block count in fileSize but not in parsedEnd, hence the b.size() - 3
    // below.
    f.tail = { 1, 2, 3 };
    juce::String error;
    const auto b = f.bytes();
    const auto p = parse(b, "C:\\Nord\\Strings.ns4p", error);
    ASSERT_TRUE(p.ok) << error;
    EXPECT_EQ(p.kind, NordFileKind::Program);
    EXPECT_EQ(p.formatVersion, 309u);
    EXPECT_EQ(p.name, "Strings");
    EXPECT_EQ(p.blockCount, 24u);
    EXPECT_EQ(p.fileSize, b.size());
    EXPECT_EQ(p.parsedEnd, b.size() - 3);
    EXPECT_EQ(p.tempo, 120);
    EXPECT_EQ(p.transpose, -6);
    EXPECT_EQ(p.transposeOn, 1);
    EXPECT_EQ(p.splitOn, 1);
    EXPECT_EQ(p.splitPointOn[0], 1);
    EXPECT_EQ(p.splitPoint[0], 9);
    EXPECT_EQ(p.splitPoint[1], 1);
    EXPECT_EQ(p.splitPoint[2], 10);
    EXPECT_EQ(p.splitFade[0], 2);
    EXPECT_EQ(p.programOption, 2);
    EXPECT_EQ(p.sharedFxSource, 2);
    EXPECT_EQ(p.pianoSectionWord[0], 0xDEADBEEFu);
    EXPECT_EQ(p.synthSectionWord[2], 0x01020304u);
    EXPECT_EQ(p.activePanel, 1);
    EXPECT_EQ(p.header.wordA, 2);
}

TEST(Stage4Container, Names)
{
    juce::String error;
    ProgramFile f;
    f.wordB = 11;
    EXPECT_EQ(parse(f.bytes(), "dir/Strings.ns4p", error).name, "Strings");
    EXPECT_EQ(parse(f.bytes(), "dir\\Strings.ns4p", error).name, "Strings");
    // A name of spaces counts as empty. The fallback adds one to wordB, so 11 gives 12.
    EXPECT_EQ(parse(f.bytes(), "   ", error).name, "NS4P 12");
    EXPECT_EQ(parse(f.bytes(), {}, error).name, "NS4P 12");
}

TEST(Stage4Container, SectionOnKeepsALayerOn)
{
    ProgramFile f;
    f.set(0, 278, 1, 1); // synth on in panel A, every synth layer off
    f.set(0, 280, 1, 1); // piano on in panel B, piano B on there
    f.set(9, 4, 1, 1);
    juce::String error;
    const auto p = parse(f.bytes(), "x", error);
    ASSERT_TRUE(p.ok);
    // No synth layer is on in panel A, so the section switch turns on the first one. In panel B
    // piano B is on already, so piano A stays off.
    EXPECT_EQ(p.synth.layers[0].onPanelA, 1);
    EXPECT_EQ(p.synth.layers[1].onPanelA, 0);
    EXPECT_EQ(p.piano.layers[0].onPanelB, 0);
    EXPECT_EQ(p.piano.layers[1].onPanelB, 1);
    EXPECT_TRUE(p.isSynthLayerActive(0));
    EXPECT_FALSE(p.isSynthLayerActive(1));
    // Index 3 lies past the third synth layer and must give false.
    EXPECT_FALSE(p.isSynthLayerActive(3));
    EXPECT_FALSE(p.isPianoLayerActive(1)); // panel A is active
    EXPECT_FALSE(p.isOrganLayerActive(0));
}

TEST(Stage4Container, PresetsFillTheirSection)
{
    juce::String error;
    auto organ = ProgramFile::withBlocks({ 17, 2, 22, 1, 2, 22, 1, 52 }, "ns4o");
    // A preset has no program block, so its block 0 is laid out like block 1 of a program: bits
    // 6..12 hold organ A's level.
    organ.set(0, 6, 7, 90);
    const auto o = parse(organ.bytes(), "Organ.ns4o", error);
    ASSERT_TRUE(o.ok) << error;
    EXPECT_EQ(o.kind, NordFileKind::OrganPreset);
    // The file sets no bit for the section or a layer. The section is on in both panels because
    // this is an organ preset, and that in turn puts organ A on.
    EXPECT_EQ(o.organ.sectionOnPanelA, 1);
    EXPECT_EQ(o.organ.sectionOnPanelB, 1);
    EXPECT_EQ(o.organ.layers[0].onPanelA, 1);
    EXPECT_EQ(o.organ.layers[0].level, 90);
    EXPECT_EQ(o.tempo, 120);
    EXPECT_EQ(o.activePanel, 0);
    EXPECT_EQ(o.piano.sectionOnPanelA, 0);

    // A synth preset before 207 is read as format 307: a stored vibrato delay of
    // 0 takes its class from bits 67..68.
    auto synth = ProgramFile::withBlocks({ 26, 47, 47, 47, 44, 44, 44, 52, 52, 52 }, "ns4y");
    synth.formatVersion = 206;
    synth.set(1, 67, 2, 3);
    // With B on, the section has a layer already, so A is not turned on for it.
    synth.set(0, 3, 1, 1); // layer B on in panel A
    const auto s = parse(synth.bytes(), "Lead.ns4y", error);
    ASSERT_TRUE(s.ok) << error;
    EXPECT_EQ(s.synth.layers[0].vibratoDelay, 20);
    EXPECT_EQ(s.synth.layers[0].onPanelA, 0);
    EXPECT_EQ(s.synth.layers[1].onPanelA, 1);
    // At 208 the class bits are ignored and the stored 0 gives 0 + 1 = 1.
    synth.formatVersion = 208;
    EXPECT_EQ(parse(synth.bytes(), "Lead.ns4y", error).synth.layers[0].vibratoDelay, 1);

    auto piano = ProgramFile::withBlocks({ 9, 9, 9, 52, 52 }, "ns4n");
    // Block 1 is piano A's own block, which is block 10 in a program.
    piano.set(1, 20, 32, 0x12345678);
    const auto n = parse(piano.bytes(), "P.ns4n", error);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.piano.layers[0].pianoId, 0x12345678u);
    EXPECT_EQ(n.piano.layers[0].onPanelA, 1);
}

TEST(Stage4Container, SharedEffectsComeFromTheSourceAndGoBack)
{
    ProgramFile f;
    f.set(0, 37, 2, 1);  // piano is the source
    f.set(0, 40, 1, 1);  // delay shared
    f.set(0, 277, 1, 1); // piano on in panel A, piano B on
    // Piano B is the piano layer that is on in the active panel, so the shared delay is taken from
    // it, and piano A's record is overwritten like the others.
    f.set(9, 1, 1, 1);
    f.set(13, 232, 1, 1).set(13, 328, 7, 77); // piano B: delay on, mix 77
    f.set(13, 223, 1, 1);                     // its compressor is not shared
    f.set(8, 363, 1, 1);                      // the organ's reverb stays its own
    juce::String error;
    auto p = parse(f.bytes(), "x", error);
    ASSERT_TRUE(p.ok);
    for (auto* fx : p.fxRecords())
    {
        EXPECT_EQ(fx->delayOn, 1);
        EXPECT_EQ(fx->delayMix, 77);
    }
    EXPECT_EQ(p.organ.fx.compOn, 0);
    EXPECT_EQ(p.organ.fx.reverbOn, 1);
    EXPECT_EQ(p.synth.layers[2].fx.reverbOn, 0);
    // Sharing off: each section has its own effects again.
    p.shareFxGroup[1] = 0;
    // The sharing flags take effect through this call, so it has to follow a change to them. The
    // organ's delay goes back to 0, which means its own values must outlive the copying; piano B
    // keeps 77 because that was its own.
    p.selectActivePanel();
    EXPECT_EQ(p.organ.fx.delayOn, 0);
    EXPECT_EQ(p.piano.layers[1].fx.delayMix, 77);
}

TEST(Stage4Container, ReadsFiles)
{
    tavreltest::TempDir dir;
    juce::String error;
    const auto missing = dir / "None.ns4p";
    EXPECT_FALSE(readStage4ProgramFile(missing, &error).ok);
    EXPECT_EQ(error, "File not found: " + missing.getFullPathName());
    // Stored 100 means 100 + 30 = 130, which differs from the default of 120 and so shows that the
    // bits came from the file.
    const auto b = ProgramFile().set(0, 27, 8, 100).bytes();
    const auto file = dir / "Brass.ns4p";
    ASSERT_TRUE(file.replaceWithData(b.data(), b.size()));
    const auto p = readStage4ProgramFile(file, &error);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.name, "Brass");
    EXPECT_EQ(p.tempo, 130);
}

// The numbers form a pair (w, i). For example (3, 5) becomes (5, 6), with i moved up by one, (7,
// 0) becomes (0, 6), and (0, 3) and (8, 3) pass unchanged.
TEST(OscillatorNumbering, StepsBothWays)
{
    struct Case { int w, i, cw, ci; };
    for (const auto& c : { Case { 1, 4, 3, 4 }, Case { 2, 0, 4, 0 }, Case { 3, 5, 5, 6 }, Case { 4, 1, 6, 1 }, Case { 5, 2, 2, 2 },
                           Case { 6, 9, 7, 2 }, Case { 7, 3, 7, 2 }, Case { 7, 0, 0, 6 }, Case { 0, 3, 0, 3 }, Case { 8, 3, 8, 3 } })
    {
        int w = c.w, i = c.i;
        convertOscillatorToCurrent(w, i);
        EXPECT_EQ(w, c.cw) << c.w << "," << c.i;
        EXPECT_EQ(i, c.ci) << c.w << "," << c.i;
    }
    // Older then current gives the pair back, except (7, i > 2) which comes back as (7, 2).
    for (int w = 0; w <= 8; ++w)
        for (int i = 0; i <= 8; ++i)
        {
            int ow = w, oi = i;
            const bool has = convertOscillatorToOlder(ow, oi);
            // These pairs have no older form: the call returns false and leaves both numbers as
            // they were. Since (3, i) turns into (5, i + 1), going back from (5, 0) would need an
            // i of -1.
            EXPECT_EQ(has, !(w == 1 || (w == 5 && i == 0) || w > 7)) << w << "," << i;
            if (!has)
            {
                EXPECT_EQ(ow, w);
                EXPECT_EQ(oi, i);
                continue;
            }
            convertOscillatorToCurrent(ow, oi);
            EXPECT_EQ(ow, w) << w << "," << i;
            EXPECT_EQ(oi, w == 7 && i > 2 ? 2 : i) << w << "," << i;
        }
    // Edited records may hold any number: no overflow at the ends of the range.
    int w = 5, i = INT_MIN;
    // One step down from INT_MIN would overflow, so the pair is refused and kept.
    EXPECT_FALSE(convertOscillatorToOlder(w, i));
    EXPECT_EQ(i, INT_MIN);
    // Here the step up stops at INT_MAX, while w still changes from 3 to 5.
    w = 3, i = INT_MAX;
    convertOscillatorToCurrent(w, i);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(i, INT_MAX);
}
