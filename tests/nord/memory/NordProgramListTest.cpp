// Banks A to H from fixture trees: placement by bank folder, header and chosen
// package bank, the claims that reduce same-named programs, removals, and the
// memory list in force.
#include "MemoryTestSupport.h"

#include "nord/memory/NordProgramMemory.h"

#include <gtest/gtest.h>

using memorytest::DataFolder;
using memorytest::PackageEntry;

namespace
{
// The outcome of one build. "listed" is true when a memory list is in force and false in automatic
// mode.
struct Listed
{
    std::vector<NordProgramEntry> banks, live;
    bool listed = false;
};

// Starts from empty vectors and reads the data folder as it is now. A test that changes a setting
// has to build again, because an earlier result doesn't follow.
Listed build()
{
    Listed l;
    l.listed = NordProgramMemory::buildProgramList(l.banks, l.live);
    return l;
}

// "label name" of each entry, in list order.
juce::StringArray describe(const std::vector<NordProgramEntry>& list)
{
    // A program without a label shows as "-", so a missing position stands out in the expected
    // text. Live programs from packages are listed that way.
    juce::StringArray out;
    for (const auto& e : list)
        out.add((e.label.isEmpty() ? juce::String("-") : e.label) + " " + e.name);
    return out;
}

// The path can name one bank and the header another; the tests use this to see which one decides.
PackageEntry program(const juce::String& path, int bank, int position, const char* tag = "ns4p")
{
    return { path, memorytest::block(memorytest::programBytes(bank, position, tag)) };
}
} // namespace

TEST(NordProgramList, PositionLabels)
{
    struct Case
    {
        int bank, position;
        const char* label;
    };
    // Positions count in rows of eight with both digits starting at 1: 25 is 3 * 8 + 1, so "42".
    // Banks wrap, with 8 giving A and -1 giving H. Positions past 63 stay at "88", as for 64 and
    // 200, but 256 gives "11" because its low byte is 0.
    for (const auto& c : { Case { 0, 0, "A:11" }, Case { 7, 63, "H:88" }, Case { 1, 9, "B:22" }, Case { 4, 25, "E:42" },
                           Case { 8, 0, "A:11" }, Case { -1, 0, "H:11" }, Case { 0, 64, "A:88" },
                           Case { 0, 200, "A:88" }, Case { 2, 256, "C:11" } })
        EXPECT_EQ(NordProgramMemory::positionLabel(c.bank, c.position), c.label) << c.bank << "/" << c.position;
}

TEST(NordProgramList, TheBankComesFromABankFolderElseFromTheHeader)
{
    DataFolder d; // no chosen package banks
    struct Case
    {
        const char* file;
        const char* entry;
        int header, bank;
    };
    // An empty entry means a single file, whose own folder is looked at; otherwise the path inside
    // the package is. Case and outer spaces don't matter, but the name must be "Bank" and one
    // letter from A to H, so "Bank DD", "Banco D" and "Bank I" fall back to the header. There 9
    // wraps to 1, while -3 becomes 0.
    for (const auto& c : { Case { "/x/Bank E/a.ns4p", "", 0, 4 }, Case { "/x/bank d/a.ns4p", "", 0, 3 },
                           Case { "/x/ Bank H /a.ns4p", "", 0, 7 }, Case { "/x/Bank DD/a.ns4p", "", 2, 2 },
                           Case { "/x/Banco D/a.ns4p", "", 0, 0 }, Case { "/x/Bank I/a.ns4p", "", 1, 1 },
                           Case { "/x/y/a.ns4p", "", 9, 1 }, Case { "/x/y/a.ns4p", "", -3, 0 },
                           Case { "/p.ns4b", "Program/Bank E/Hino.ns4p", 0, 4 }, Case { "/p.ns4b", "Hino.ns4p", 3, 3 },
                           Case { "/p.ns4b", "Program/Bank I/Hino.ns4p", 2, 2 } })
        EXPECT_EQ(NordProgramMemory::programBank(juce::File(c.file), c.entry, c.header), c.bank)
            << c.file << " " << c.entry;
}

TEST(NordProgramList, SingleFilesArePlacedByFolderAndHeader)
{
    DataFolder d;
    const auto nord = d.nord();
    // Not a program by its content, yet it is listed at A:11: the scan doesn't drop a file whose
    // header can't be read.
    memorytest::writeFile(nord.getChildFile("Solto.ns4p"), { 'n', 'a', 'o', ' ', 'c', 'b', 'i', 'n' });
    // The header says bank 2, but the folder makes it D. Position 10 is 1 * 8 + 2, hence "D:23".
    memorytest::writeProgram(nord.getChildFile("bank d/Hino D.ns4p"), 2, 10);
    memorytest::writeProgram(nord.getChildFile("Bank DD/Dois D.ns4p"), 1, 0);
    memorytest::writeProgram(nord.getChildFile("Banco D/Banco.ns4p"), 0, 5);
    memorytest::writeProgram(nord.getChildFile("Longe.ns4p"), 0, 200);
    memorytest::writeProgram(nord.getChildFile("Ao Vivo.ns4l"), 0, 3, "ns4l");
    // This file and the next never reach the list: one is an unfinished import, the other lies in
    // a skipped folder.
    memorytest::writeProgram(nord.getChildFile("Culto (importando).ns4p"), 0, 1);
    memorytest::writeProgram(nord.getChildFile(".git/Escondido.ns4p"), 0, 2);
    const auto l = build();
    EXPECT_FALSE(l.listed);
    EXPECT_EQ(describe(l.banks),
              (juce::StringArray { "A:11 Solto", "A:16 Banco", "A:88 Longe", "B:11 Dois D", "D:23 Hino D" }));
    EXPECT_EQ(describe(l.live), juce::StringArray { "A:14 Ao Vivo" });
}

TEST(NordProgramList, PackageProgramsTakeTheirBankFolderUnlessThePackageHasAChosenBank)
{
    DataFolder d;
    // Both bank programs have header bank 0, so only the folder can put Hino in B. The piano entry
    // is no program and is passed over.
    const auto culto = memorytest::writePackage(d.nord().getChildFile("Backups/culto.ns4b"),
                                                { program("Program/Bank B/Hino.ns4p", 0, 3),
                                                  program("Program/Bank A/Gloria.ns4p", 0, 0),
                                                  program("Live/Ao Vivo.ns4l", 0, 2, "ns4l"),
                                                  { "Piano/Grand.npno", juce::MemoryBlock("x", 1) } });
    auto l = build();
    EXPECT_EQ(describe(l.banks), (juce::StringArray { "A:11 Gloria", "B:14 Hino" }));
    // A live program in a package has no label, though its position is still kept in the entry, as
    // checked below.
    EXPECT_EQ(describe(l.live), juce::StringArray { "- Ao Vivo" });
    // Guards the indexing that follows, which would read past the end of a shorter vector.
    ASSERT_EQ(l.banks.size(), 2u);
    EXPECT_EQ(l.banks[1].file, culto);
    EXPECT_EQ(l.banks[1].entryPath, "Program/Bank B/Hino.ns4p");
    EXPECT_EQ(l.live[0].position, 2);

    // The chosen bank overrides both bank folders and moves the whole package to E. The positions
    // stay: 0 is still "11" and 3 is still "14".
    ASSERT_TRUE(NordProgramMemory::setPackageBank(culto, 4));
    l = build();
    EXPECT_EQ(describe(l.banks), (juce::StringArray { "E:11 Gloria", "E:14 Hino" }));
}

TEST(NordProgramList, ClaimsKeepDifferentProgramsAndReduceTheSameOne)
{
    DataFolder d;
    const auto nord = d.nord();
    // Two different programs at E:34 are both listed, sorted by name.
    memorytest::writeProgram(nord.getChildFile("Bank E/Beta.ns4p"), 0, 19);
    // Position 19 is 2 * 8 + 3, so "34". Alfa is written after Beta, so the expected order can't
    // come from the order of writing.
    memorytest::writeProgram(nord.getChildFile("Bank E/Alfa.ns4p"), 0, 19);
    // The same name at F:11 in two packages: the first package's only.
    memorytest::writePackage(nord.getChildFile("a.ns4b"), { program("Program/Bank F/Hino.ns4p", 0, 0) });
    // Loses both its programs: Hino to a.ns4b, which comes first, and Alfa to the single file of
    // that name.
    memorytest::writePackage(nord.getChildFile("b.ns4b"),
                             { program("Program/Bank F/Hino.ns4p", 0, 0), program("Program/Bank E/Alfa.ns4p", 0, 19) });
    const auto l = build();
    EXPECT_EQ(describe(l.banks), (juce::StringArray { "E:34 Alfa", "E:34 Beta", "F:11 Hino" }));
    ASSERT_EQ(l.banks.size(), 3u);
    EXPECT_EQ(l.banks[0].entryPath, ""); // the single file hides the package's Alfa at E:34
    EXPECT_EQ(l.banks[2].file, nord.getChildFile("a.ns4b"));
}

TEST(NordProgramList, ARemovedSingleFileStillHidesPackageProgramsOfItsName)
{
    DataFolder d;
    const auto nord = d.nord();
    const auto single = memorytest::writeProgram(nord.getChildFile("Hino.ns4p"), 0, 4);
    // Two entries share the name Hino, one of them a live program at another position. "Outro"
    // shows that the package is still read.
    memorytest::writePackage(nord.getChildFile("p.ns4b"),
                             { program("Program/Bank A/Hino.ns4p", 0, 4), program("Live/Hino.ns4l", 0, 1, "ns4l"),
                               program("Program/Bank A/Outro.ns4p", 0, 5) });
    // The key of a single file has an empty entry path. Removal takes the file off the list but
    // leaves its claim on the name, otherwise the package's Hino would appear in place of the one
    // just removed.
    ASSERT_TRUE(NordProgramMemory::setRemoved({ NordProgramMemory::entryKey(single, {}) }, true));
    const auto l = build();
    EXPECT_EQ(describe(l.banks), juce::StringArray { "A:16 Outro" });
    EXPECT_TRUE(l.live.empty());
}

TEST(NordProgramList, ACopyInTheNordFolderHidesTheSameFileOutside)
{
    DataFolder d;
    const auto songs = d.outside("Musicas");
    memorytest::writeProgram(songs.getChildFile("Hino.ns4p"), 1, 2);
    memorytest::writeProgram(songs.getChildFile("Outro.ns4p"), 1, 3);
    // Same name, bank and position as the file in the user's folder. It lies in a subfolder, so
    // the match doesn't depend on where in the Nord folder the copy is.
    const auto copy = memorytest::writeProgram(d.nord().getChildFile("Copias/Hino.ns4p"), 1, 2);
    ASSERT_TRUE(NordProgramMemory::saveUserFolders(songs));
    const auto l = build();
    EXPECT_EQ(describe(l.banks), (juce::StringArray { "B:13 Hino", "B:14 Outro" }));
    ASSERT_EQ(l.banks.size(), 2u);
    EXPECT_EQ(l.banks[0].file, copy);
}

TEST(NordProgramList, TheMemoryListInForceShowsExactlyItsFiles)
{
    DataFolder d;
    const auto nord = d.nord();
    const auto a = memorytest::writeProgram(nord.getChildFile("A.ns4p"), 0, 0);
    memorytest::writeProgram(nord.getChildFile("B.ns4p"), 0, 1);
    const auto p = memorytest::writePackage(d.outside("culto.ns4b"), { program("Program/Bank C/Hino.ns4p", 0, 7) });

    // An empty list is still a list in force. The memory is then empty, and the two programs in
    // the Nord folder don't come back through the automatic scan.
    ASSERT_TRUE(NordProgramMemory::saveProgramList({}));
    auto l = build();
    EXPECT_TRUE(l.listed);
    EXPECT_TRUE(l.banks.empty());
    EXPECT_TRUE(l.live.empty());

    // A path that is gone is left out without a word.
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ a, p, nord.getChildFile("Sumiu.ns4p"), d.outside("nada.txt") }));
    l = build();
    EXPECT_TRUE(l.listed);
    // B.ns4p lies in the Nord folder but is not on the list, so it is missing here. Position 7 is
    // the last of the first row, hence "C:18".
    EXPECT_EQ(describe(l.banks), (juce::StringArray { "A:11 A", "C:18 Hino" }));

    juce::Array<juce::File> programs, packages;
    // Returns true because a list is in force, the same meaning as the result of buildProgramList.
    EXPECT_TRUE(NordProgramMemory::listMemoryFiles(programs, packages, 1, 1)); // limits do not apply to a list
    EXPECT_EQ(programs, juce::Array<juce::File> { a });
    EXPECT_EQ(packages, juce::Array<juce::File> { p });
}

TEST(NordProgramList, TheAutomaticScanStopsAtItsLimits)
{
    DataFolder d;
    for (int i = 0; i < 5; ++i)
        memorytest::writeProgram(d.nord().getChildFile("P" + juce::String(i) + ".ns4p"), 0, i);
    memorytest::writeProgram(d.nord().getChildFile("a/b/c/Fundo3.ns4p"), 0, 0);   // three levels below: found
    memorytest::writeProgram(d.nord().getChildFile("a/b/c/d/Fundo4.ns4p"), 0, 0); // four: not
    juce::Array<juce::File> programs, packages;
    EXPECT_FALSE(NordProgramMemory::listMemoryFiles(programs, packages, 100, 100));
    // Five programs at the top and Fundo3; Fundo4 lies one level too deep.
    EXPECT_EQ(programs.size(), 6);
    EXPECT_TRUE(programs.contains(d.nord().getChildFile("a/b/c/Fundo3.ns4p")));
    // The same arrays are passed again on purpose. Ending with three programs instead of the
    // earlier six shows that the call empties them before it fills them.
    EXPECT_FALSE(NordProgramMemory::listMemoryFiles(programs, packages, 3, 100));
    EXPECT_EQ(programs.size(), 3);
}
