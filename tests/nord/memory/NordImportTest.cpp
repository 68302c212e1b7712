// The program memory's side of importing backups and bundles: a package's own
// bank, the bank menu's texts and counts, the replace-or-join question and the
// memory list it leads to, and damaged files refused before the memory changes.
#include "MemoryTestSupport.h"

#include "nord/memory/NordImport.h"
#include "nord/memory/NordProgramMemory.h"

#include <gtest/gtest.h>

using memorytest::DataFolder;
using memorytest::PackageEntry;

namespace
{
// The bank in the path and the bank in the program's header are set separately, so a case can make
// them disagree and show which one counts.
PackageEntry importProgram(const juce::String& path, int bank, int position, const char* tag = "ns4p")
{
    return { path, memorytest::block(memorytest::programBytes(bank, position, tag)) };
}

// Gives the file names of the memory list in their stored order, or one fixed entry when there is
// no list file. An existing but empty list gives an empty array, so the two states stay distinct.
juce::StringArray importMemoryList(const DataFolder& d)
{
    juce::StringArray lines;
    const auto f = d.nord().getChildFile(NordProgramMemory::programListName);
    if (!f.existsAsFile())
        return { "(automático)" };
    NordProgramMemory model;
    NordProgramMemory::load(model);
    for (const auto& p : model.paths)
        lines.add(p.getFileName());
    return lines;
}
} // namespace

TEST(NordImport, APackageHasABankOnlyWhenAllItsProgramsShareOne)
{
    DataFolder d;
    struct Case
    {
        const char* why;
        std::vector<PackageEntry> entries;
        int bank;
    };
    // A bank folder in the path beats the header: headers 0 and 5 under "Bank C" still give 2.
    // Without such a folder the header counts and wraps at eight banks, so 12 becomes 12 - 8 = 4
    // and agrees with 4. A bank of -1 means there is no common one.
    const Case cases[] = {
        { "all in the third bank's folder",
          { importProgram("Program/Bank C/Um.ns4p", 0, 1), importProgram("Program/Bank C/Dois.ns4p", 5, 2) },
          2 },
        { "two bank folders",
          { importProgram("Program/Bank C/Um.ns4p", 0, 1), importProgram("Program/Bank D/Dois.ns4p", 0, 2) },
          -1 },
        { "header banks agree", { importProgram("Um.ns4p", 4, 1), importProgram("x/Dois.ns4p", 12, 2) }, 4 },
        { "header 0 and below is A", { importProgram("Um.ns4p", 0, 1) }, 0 },
        { "a folder that is not a bank name", { importProgram("Bank CC/Um.ns4p", 6, 1) }, 6 },
        { "live programs do not count", { importProgram("Live/Vivo.ns4l", 3, 1, "ns4l") }, -1 },
        { "no programs", { { "Samp Lib/Pad.txt", memorytest::block({ 1, 2, 3 }) } }, -1 },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // Each case gets a package of its own (p0.ns4b, p1.ns4b and so on), so no answer can come
        // from an earlier case's file.
        const auto file = memorytest::writePackage(d.outside("p" + juce::String(n++) + ".ns4b"), c.entries);
        EXPECT_EQ(NordImport::bundleProgramBank(file), c.bank) << c.why;
    }
}

// The menu of a backup whose programs lie in bank C, with 12 other programs
// in bank E (3 at positions the backup uses) and none elsewhere.
TEST(NordImport, TheBankMenuNamesThePackageBankAndCountsWhatIsThere)
{
    DataFolder d;
    const auto nord = d.nord();
    // The first three programs take positions 0, 10 and 20, the other nine 43 to 51. The backup
    // uses 0, 10 and 20, which gives the "12 programas, 3 nas mesmas posições" expected below.
    for (int i = 0; i < 12; ++i)
        memorytest::writeProgram(nord.getChildFile("Bank E/P" + juce::String(i) + ".ns4p"), 4, i < 3 ? i * 10 : 40 + i);
    // Four programs but three positions, as "Dois" and "Dois b" both sit at 10.
    const auto backup = memorytest::writePackage(
        d.outside("Culto.ns4b"),
        { importProgram("Program/Bank C/Um.ns4p", 2, 0), importProgram("Program/Bank C/Dois.ns4p", 2, 10),
          importProgram("Program/Bank C/Dois b.ns4p", 2, 10), importProgram("Program/Bank C/Tres.ns4p", 2, 20) });
    // The calls below pass 2 as the package's own bank, so they only make sense if this holds.
    ASSERT_EQ(NordImport::bundleProgramBank(backup), 2);
    const auto menu = NordImport::describeBankMenu(backup, 2, false);
    EXPECT_EQ(menu.header(), "Importar para qual banco? (3 programas)") << "two programs at one position count once";
    // itemText counts banks from 0, so 2 is bank C. The package's own bank is marked in its text,
    // and the bank's current content follows.
    EXPECT_EQ(menu.itemText(2), juce::String::fromUTF8("Banco C  (o do pacote)  ·  vazio"));
    EXPECT_EQ(menu.itemText(4), juce::String::fromUTF8("Banco E  ·  12 programas, 3 nas mesmas posições"));
    EXPECT_EQ(menu.itemText(0), juce::String::fromUTF8("Banco A  ·  vazio"));
    EXPECT_EQ(menu.chosenBank, 2) << "no choice stored: the package's own bank is ticked";
    // bankForItem counts menu items from 1, unlike itemText: item 3 is bank C and item 5 is bank
    // E, index 4. The package's own bank comes back as -1 rather than 2, the value that
    // commitToMemory takes as "no choice of its own".
    EXPECT_EQ(menu.bankForItem(3), -1) << "the package's own bank";
    EXPECT_EQ(menu.bankForItem(5), 4);

    // A choice stored for this package takes the tick away from its own bank, although 2 is still
    // passed in.
    ASSERT_TRUE(NordProgramMemory::setPackageBank(backup, 6));
    EXPECT_EQ(NordImport::describeBankMenu(backup, 2, false).chosenBank, 6);
}

// The replace-or-join question and the memory list each answer leaves.
TEST(NordImport, ReplacingOrJoiningGivesTheMemoryList)
{
    struct Case
    {
        const char* why;
        bool listBefore; // a memory list naming "Antigo.ns4b" and "Solto.ns4p" is in force
        bool otherFiles; // the Nord folder holds other programs
        // Whether the question is due is checked apart from the answer: "replace" is handed to
        // commitToMemory even in the case that asks nothing.
        bool asks;
        bool replace;
        juce::StringArray list;
    };
    const Case cases[] = {
        { "empty memory: no question, automatic mode stays", false, false, false, false, { "(automático)" } },
        { "automatic mode with other programs: asks; Somar keeps automatic",
          false,
          true,
          true,
          false,
          { "(automático)" } },
        { "automatic mode, Substituir: only the backup", false, true, true, true, { "Culto.ns4b" } },
        { "list in force, Somar: the backup joins",
          true,
          true,
          true,
          false,
          { "Antigo.ns4b", "Solto.ns4p", "Culto.ns4b" } },
        { "list in force, Substituir: only the backup", true, true, true, true, { "Culto.ns4b" } },
    };
    for (const auto& c : cases)
    {
        // Made inside the loop so that a list or program left by one case is not in force in the
        // next.
        DataFolder d;
        const auto nord = d.nord();
        nord.createDirectory();
        if (c.otherFiles)
        {
            memorytest::writePackage(nord.getChildFile("Antigo.ns4b"), { importProgram("Bank A/Velho.ns4p", 0, 3) });
            memorytest::writeProgram(nord.getChildFile("Solto.ns4p"), 1, 4);
        }
        // The list names files that exist only when otherFiles is set, so a case with listBefore
        // needs both flags.
        if (c.listBefore)
        {
            ASSERT_TRUE(NordProgramMemory::saveProgramList(
                { nord.getChildFile("Antigo.ns4b"), nord.getChildFile("Solto.ns4p") }));
        }
        const auto backup =
            memorytest::writePackage(d.outside("Culto.ns4b"), { importProgram("Program/Bank B/Hino.ns4p", 1, 0) });
        // Has to be asked before the commit, because the commit may change the very memory the
        // answer depends on.
        EXPECT_EQ(NordImport::asksReplaceOrJoin(backup), c.asks) << c.why;
        NordImportRequest request;
        request.file = backup;
        const auto done = NordImport::commitToMemory(request, c.replace);
        EXPECT_TRUE(done.ok) << c.why;
        // The comparison minds order: a backup that joins goes to the end of the list, after the
        // files already there.
        EXPECT_EQ(importMemoryList(d), c.list) << c.why;
    }
}

TEST(NordImport, ASingleProgramIsNeverAskedAbout)
{
    DataFolder d;
    // Gives the memory another program, so it is not an empty memory that keeps the question away
    // but the kind of file being imported.
    memorytest::writeProgram(d.nord().getChildFile("Outro.ns4p"), 0, 1);
    const auto single = memorytest::writeProgram(d.outside("Hino.ns4p"), 0, 2);
    EXPECT_FALSE(NordImport::asksReplaceOrJoin(single));
    // A single program is not a package and so has no package bank, although its header names bank
    // 0.
    EXPECT_EQ(NordImport::bundleProgramBank(single), -1);
    EXPECT_TRUE(NordImport::refusalReason(single).isEmpty());
}

// The bank choice is stored for the package: the package's own bank (-1)
// forgets an earlier choice.
TEST(NordImport, TheBankChoiceIsStoredOrForgotten)
{
    DataFolder d;
    const auto backup =
        memorytest::writePackage(d.outside("Culto.ns4b"), { importProgram("Program/Bank C/Um.ns4p", 2, 0) });
    NordImportRequest request;
    request.file = backup;
    request.bank = 4;
    ASSERT_TRUE(NordImport::commitToMemory(request, false).ok);
    // The second argument is the answer when nothing is stored. With 4 stored it is ignored; after
    // the choice is forgotten, the same call gives it back as 2.
    EXPECT_EQ(NordProgramMemory::bankOfPackage(backup, 2), 4);
    request.bank = -1;
    ASSERT_TRUE(NordImport::commitToMemory(request, false).ok);
    EXPECT_EQ(NordProgramMemory::bankOfPackage(backup, 2), 2);
}

// An import copy (a name with the in-progress marker in the Nord folder)
// takes its final name; the file it replaces is kept in ".anteriores".
TEST(NordImport, AnImportCopyTakesItsFinalName)
{
    DataFolder d;
    const auto nord = d.nord();
    nord.createDirectory();
    // Taken before the copy is written. A file counts as an import copy only if it wasn't in the
    // folder at that moment, so a list made later would contain the copy itself.
    const auto names = NordImport::fileNamesIn(nord);
    const auto copy = memorytest::writePackage(nord.getChildFile("Culto (importando).ns4b"),
                                               { importProgram("Program/Bank B/Hino.ns4p", 1, 0) });
    // Occupies the final name. Its three bytes are no package, which doesn't matter because the
    // file being replaced is only moved aside.
    memorytest::writeFile(nord.getChildFile("Culto.ns4b"), { 1, 2, 3 });
    EXPECT_TRUE(NordImport::isImportCopy(copy, nord, names));
    // Gets a list of its own because "names" was taken before Culto.ns4b was written. This stands
    // for a file that was already in the folder when the import began.
    EXPECT_FALSE(NordImport::isImportCopy(nord.getChildFile("Culto.ns4b"), nord, { "Culto.ns4b" }));
    EXPECT_FALSE(NordImport::isImportCopy(d.outside("Culto.ns4b"), nord, names));
    NordImportRequest request;
    request.file = copy;
    request.isImportCopy = true;
    const auto done = NordImport::commitToMemory(request, true);
    ASSERT_TRUE(done.ok);
    // The result carries the final name. A caller has to go on with done.file, since the path in
    // the request no longer exists.
    EXPECT_EQ(done.file, nord.getChildFile("Culto.ns4b"));
    EXPECT_FALSE(copy.exists());
    EXPECT_TRUE(nord.getChildFile(".anteriores/Culto.ns4b").existsAsFile());
    // The list is written with the final name, so the rename has to come before the list is saved.
    EXPECT_EQ(importMemoryList(d), juce::StringArray { "Culto.ns4b" });
}

TEST(NordImport, OsUpdatesAreKnownByTheirName)
{
    // The files don't exist; the name decides, whatever its case. Sharing the leading words of the
    // instrument's name is not enough, as the manual shows.
    for (const auto& [name, update] :
         { std::pair { "Update Nord Stage 4 OS v1.40.zip", true }, std::pair { "nord stage 4 os.bin", true },
           std::pair { "Nord Stage 4 Manual.pdf", false }, std::pair { "Culto.ns4b", false } })
        EXPECT_EQ(NordImport::isOsUpdate(juce::File("/tmp/x").getChildFile(name)), update) << name;
}

// Damaged packages and programs are refused, whatever the damage; sound ones pass.
TEST(NordImport, DamagedFilesAreRefusedWithAReason)
{
    DataFolder d;
    // The damaged versions below start from these bytes. They are shown to pass first, so a
    // refusal later comes from the damage and not from the way the package was built.
    const auto good = memorytest::bytesOf(
        memorytest::writePackage(d.outside("bom.ns4b"), { importProgram("Program/Bank A/Um.ns4p", 0, 0),
                                                          importProgram("Program/Bank A/Dois.ns4p", 0, 1) }));
    ASSERT_TRUE(NordImport::refusalReason(d.outside("bom.ns4b")).isEmpty());

    auto truncated = good;
    // A ZIP file keeps its directory at the end, so half the file has lost it.
    truncated.resize(good.size() / 2);
    auto wrongMagic = good;
    // Overwrites the "PK" signature at the start and leaves the directory at the end intact.
    wrongMagic[0] = 'X';
    wrongMagic[1] = 'Y';
    // Every "PK\1\2" record's uncompressed size (offset 24) claims 1.9 GB.
    auto hostile = good;
    // The fixed part of a directory record is 46 bytes long, so the bound keeps offsets up to i +
    // 27 inside the data. Adding to i, rather than subtracting from size(), avoids wrapping below
    // zero on very small data.
    for (size_t i = 0; i + 46 < hostile.size(); ++i)
        if (hostile[i] == 'P' && hostile[i + 1] == 'K' && hostile[i + 2] == 1 && hostile[i + 3] == 2)
        {
            // ZIP numbers are stored lowest byte first, so these four bytes read 0x72000000, which
            // is 1,912,602,752 bytes. The stored data itself stays small; only the claim is
            // changed.
            hostile[i + 24] = 0x00;
            hostile[i + 25] = 0x00;
            hostile[i + 26] = 0x00;
            hostile[i + 27] = 0x72;
        }
    auto spoiltProgram = memorytest::programBytes(0, 0);
    // Flipping all bits changes the byte whatever its value was.
    spoiltProgram[0] ^= 0xFF;
    auto shortProgram = memorytest::programBytes(0, 0);
    // The start stays intact here, so this program has to be refused for its length.
    shortProgram.resize(30);

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        { "cortado.ns4b", truncated },
        { "outro.ns4b", wrongMagic },
        { "enorme.ns4b", hostile },
        { "vazio.ns4b", {} },
        { "texto.ns4pbundle", { 'o', 'l', 'a' } },
        { "programa.ns4p", spoiltProgram },
        { "curto.ns4p", shortProgram },
    };
    for (const auto& c : cases)
    {
        const auto file = memorytest::writeFile(d.outside(c.name), c.bytes);
        const auto reason = NordImport::refusalReason(file);
        // The wording of the reason is left free. What is fixed is the end of the message built
        // from it, which tells the user that the memory is unchanged.
        EXPECT_TRUE(reason.isNotEmpty()) << c.name;
        EXPECT_TRUE(NordImport::refusalMessage(file, reason)
                        .endsWith(juce::String::fromUTF8("Nada mudou: o que já estava na memória continua igual.")));
    }
    // The package itself is well formed and its first program is sound, so the check has to read
    // on through the other programs. The reason then names the one at fault.
    const auto damagedInside = memorytest::writePackage(
        d.outside("dentro.ns4b"), { importProgram("Program/Bank A/Um.ns4p", 0, 0),
                                    { "Program/Bank A/Ruim.ns4p", memorytest::block(spoiltProgram) } });
    EXPECT_TRUE(NordImport::refusalReason(damagedInside).contains("Ruim.ns4p"));
}

// An import copy that cannot take its final name (the file it would replace
// cannot be kept aside): the copy goes, the memory's files stay as they were
// and the message says nothing changed.
TEST(NordImport, ACopyThatCannotBeRenamedChangesNothing)
{
    DataFolder d;
    const auto nord = d.nord();
    nord.createDirectory();
    const auto kept =
        memorytest::writePackage(nord.getChildFile("Culto.ns4b"), { importProgram("Bank A/Um.ns4p", 0, 0) });
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ kept }));
    memorytest::writeFile(nord.getChildFile(".anteriores"), { 1 }); // a file where the folder would go
    // Both snapshots are taken after the setup and just before the commit, so any byte that
    // differs later was changed by the commit.
    const auto listBefore = memorytest::bytesOf(nord.getChildFile(NordProgramMemory::programListName));
    const auto keptBefore = memorytest::bytesOf(kept);
    const auto copy = memorytest::writePackage(nord.getChildFile("Culto (importando).ns4b"),
                                               { importProgram("Program/Bank B/Hino.ns4p", 1, 0) });
    NordImportRequest request;
    request.file = copy;
    request.isImportCopy = true;
    // A bank is chosen, and the commit below is told to replace, so that a commit storing either
    // one before the rename succeeded would leave a trace.
    request.bank = 3;
    const auto done = NordImport::commitToMemory(request, true);
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.message, juce::String::fromUTF8("Não consegui trocar o arquivo (falta espaço?). Nada mudou: o que "
                                                   "já estava na memória continua igual."));
    // commitImportedFile alone leaves a file it cannot rename under its temporary name. On this
    // path the copy is removed as well, so no unfinished import stays in the Nord folder.
    EXPECT_FALSE(copy.exists());
    EXPECT_EQ(memorytest::bytesOf(nord.getChildFile(NordProgramMemory::programListName)), listBefore);
    EXPECT_EQ(memorytest::bytesOf(kept), keptBefore);
    EXPECT_FALSE(nord.getChildFile(NordProgramMemory::packageBanksName).exists()) << "no bank stored";
}
