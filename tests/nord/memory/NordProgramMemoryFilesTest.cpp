// The program memory's four text files: what load() makes of them, the exact
// bytes the writers leave, and the user folders.
#include "MemoryTestSupport.h"

#include "library/LibraryFolders.h"
#include "nord/memory/NordProgramMemory.h"

#include <gtest/gtest.h>

using memorytest::DataFolder;

namespace
{
const char* const kListHeader = "# TavrelDAW: backups e programas Nord nos bancos A-H";
const char* const kRemovedHeader = "# TavrelDAW: programas tirados dos bancos A-H (o arquivo continua no disco)";
const char* const kBanksHeader =
    "# TavrelDAW: banco escolhido para cada pacote importado (o arquivo do pacote nao muda)";

NordProgramMemory loaded()
{
    NordProgramMemory m;
    NordProgramMemory::load(m);
    return m;
}

juce::File listFile(const DataFolder& d)
{
    return d.nord().getChildFile("nord_memoria_programas.txt");
}
juce::File removedFile(const DataFolder& d)
{
    return d.nord().getChildFile("nord_memoria_removidos.txt");
}
juce::File banksFile(const DataFolder& d)
{
    return d.nord().getChildFile("nord_memoria_bancos.txt");
}
juce::File foldersFile(const DataFolder& d)
{
    return d.nord().getChildFile("nord_user_folders.txt");
}
} // namespace

TEST(NordProgramMemoryFiles, TheNordFolderIsTheDataFoldersNordChildAndIsCreated)
{
    DataFolder d;
    EXPECT_FALSE(d.nord().exists());
    EXPECT_EQ(NordProgramMemory::nordFolder(), d.nord());
    EXPECT_TRUE(d.nord().isDirectory());
    // A set override wins; clearing it gives the data folder's back.
    const auto other = d.dir.file().getChildFile("Outro Nord");
    NordProgramMemory::setNordFolderOverride(other.getFullPathName());
    EXPECT_EQ(NordProgramMemory::nordFolder(), other);
    EXPECT_TRUE(NordProgramMemory::hasNordFolderOverride());
    NordProgramMemory::setNordFolderOverride({});
    EXPECT_EQ(NordProgramMemory::nordFolder(), d.nord());
}

TEST(NordProgramMemoryFiles, KeysJoinThePathAndTheLowerCasedEntryPath)
{
    const juce::File package("/musica/Culto.ns4b");
    EXPECT_EQ(NordProgramMemory::entryKey(package, "Program\\Bank A\\Hino.NS4P"),
              "/musica/Culto.ns4b|program/bank a/hino.ns4p");
    EXPECT_EQ(NordProgramMemory::entryKey(juce::File("/musica/Solo.ns4p"), {}), "/musica/Solo.ns4p|");
}

TEST(NordProgramMemoryFiles, TheFourFilesRoundTripWithTheirExactBytes)
{
    DataFolder d;
    const auto a = d.nord().getChildFile("Backups/culto.ns4b");
    const auto b = d.outside("Hino.ns4p");
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ a, b }));
    EXPECT_EQ(memorytest::textOf(listFile(d)),
              juce::String(kListHeader) + "\n" + a.getFullPathName() + "\n" + b.getFullPathName() + "\n");

    const auto keyA = NordProgramMemory::entryKey(a, "Program/Bank A/X.ns4p");
    const auto keyB = NordProgramMemory::entryKey(b, {});
    ASSERT_TRUE(NordProgramMemory::saveRemoved({ keyA, keyB }));
    // Set order: plain code-point order of the keys.
    const auto first = keyA < keyB ? keyA : keyB, second = keyA < keyB ? keyB : keyA;
    EXPECT_EQ(memorytest::textOf(removedFile(d)), juce::String(kRemovedHeader) + "\n" + first + "\n" + second + "\n");

    ASSERT_TRUE(NordProgramMemory::setPackageBank(a, 2));
    EXPECT_EQ(memorytest::textOf(banksFile(d)),
              juce::String(kBanksHeader) + "\nC|" + NordProgramMemory::entryKey(a, {}) + "\n");

    const auto m = loaded();
    EXPECT_TRUE(m.listExists);
    ASSERT_EQ(m.paths.size(), 2);
    EXPECT_EQ(m.paths[0], a);
    EXPECT_EQ(m.paths[1], b);
    EXPECT_EQ(m.removed, (std::set<juce::String> { keyA, keyB }));
    EXPECT_EQ(NordProgramMemory::bankOfPackage(m, a, 5), 2);
    EXPECT_EQ(NordProgramMemory::bankOfPackage(b, 5), 5);

    // No byte-order mark, UTF-8 text, LF line ends.
    juce::MemoryBlock raw;
    listFile(d).loadFileAsData(raw);
    EXPECT_EQ(static_cast<const char*>(raw.getData())[0], '#');
    EXPECT_FALSE(raw.toString().contains("\r"));
}

TEST(NordProgramMemoryFiles, AMemoryListOfOnlyItsHeaderIsInForceAndEmpty)
{
    DataFolder d;
    EXPECT_FALSE(loaded().listExists);
    ASSERT_TRUE(NordProgramMemory::saveProgramList({}));
    EXPECT_EQ(memorytest::textOf(listFile(d)), juce::String(kListHeader) + "\n");
    const auto m = loaded();
    EXPECT_TRUE(m.listExists);
    EXPECT_TRUE(m.paths.isEmpty());
}

TEST(NordProgramMemoryFiles, TheReadersSkipWhatIsNotTheirSyntax)
{
    DataFolder d;
    d.nord().createDirectory();
    const auto inside = d.nord().getChildFile("Backups/culto.ns4b");
    const auto abs = d.outside("x.ns4p");
    listFile(d).replaceWithText("# cabecalho\r\n\r\n  Backups/culto.ns4b  \r$ ignorada\n" + abs.getFullPathName() + "\n"
                                + abs.getFullPathName() + "\n");
    removedFile(d).replaceWithText("# c\nsem barra\n" + abs.getFullPathName().toUpperCase()
                                   + "|A\nBackups/culto.ns4b|Program\\Bank B\\Y.ns4p\n");
    banksFile(d).replaceWithText("# c\nb|" + NordProgramMemory::entryKey(inside, {})
                                 + "\nI|/x.ns4b|\nA|x\nc|/y.ns4b|\nH|/y.ns4b|\n");
    const auto m = loaded();
    ASSERT_EQ(m.paths.size(), 2);
    EXPECT_EQ(m.paths[0], inside);
    EXPECT_EQ(m.paths[1], abs);
    // The absolute line is kept as written (so it matches no lower-case key on
    // a platform that ignores case); the relative one becomes the program's key.
    EXPECT_EQ(m.removed, (std::set<juce::String> { abs.getFullPathName().toUpperCase() + "|A",
                                                   NordProgramMemory::entryKey(inside, "Program/Bank B/Y.ns4p") }));
    EXPECT_EQ(m.packageBanks.size(), 2u);
    EXPECT_EQ(NordProgramMemory::bankOfPackage(m, inside, -1), 1);
    EXPECT_EQ(m.packageBanks.at("/y.ns4b|"), 7); // a later line wins
}

// Lines are read trimmed, so a listed path whose last name would end in
// blanks ("e /" names ".../e ") is the file its trimmed path names: the list
// reads the same after the program writes it back.
TEST(NordProgramMemoryFiles, AListedPathEndingInBlanksSurvivesItsOwnSave)
{
    DataFolder d;
    d.nord().createDirectory();
    listFile(d).replaceWithText("e /\nph\n" + d.outside("a \t/").getFullPathName() + "\n");
    const auto m = loaded();
    ASSERT_EQ(m.paths.size(), 3);
    EXPECT_EQ(m.paths[0], d.nord().getChildFile("e"));
    EXPECT_EQ(m.paths[1], d.nord().getChildFile("ph"));
    EXPECT_EQ(m.paths[2].getFullPathName(), d.outside("a").getFullPathName());
    ASSERT_TRUE(NordProgramMemory::saveProgramList(m.paths));
    const auto again = loaded();
    EXPECT_TRUE(again.listExists);
    EXPECT_EQ(again.paths, m.paths);
}

// A line the program wrote as a name below the stage-keyboard folder stays
// there when it begins with "~": the list and the removed list never name
// the home folder or another user's.
TEST(NordProgramMemoryFiles, ALineBeginningWithATildeIsANameInTheNordFolder)
{
    DataFolder d;
    d.nord().createDirectory();
    listFile(d).replaceWithText("# c\n~/Culto.ns4b\n~root/x.ns4p\n~Hino.ns4p\n");
    removedFile(d).replaceWithText("# c\n~Hino.ns4p|Program/A.ns4p\n");
    const auto m = loaded();
    const auto nord = d.nord().getFullPathName();
    ASSERT_EQ(m.paths.size(), 3);
    EXPECT_EQ(m.paths[0].getFullPathName(), nord + "/~/Culto.ns4b");
    EXPECT_EQ(m.paths[1].getFullPathName(), nord + "/~root/x.ns4p");
    EXPECT_EQ(m.paths[2].getFullPathName(), nord + "/~Hino.ns4p");
    EXPECT_EQ(m.removed, (std::set<juce::String> { nord + "/~Hino.ns4p|program/a.ns4p" }));
}

TEST(NordProgramMemoryFiles, AFileThatIsAFolderCountsAsAbsent)
{
    DataFolder d;
    listFile(d).createDirectory();
    removedFile(d).createDirectory();
    EXPECT_FALSE(loaded().listExists);
    EXPECT_TRUE(loaded().removed.empty());
}

TEST(NordProgramMemoryFiles, PackageBanksAreSetForgottenAndTheEmptyFileDeleted)
{
    DataFolder d;
    const auto p = d.outside("Culto.ns4b");
    ASSERT_TRUE(NordProgramMemory::setPackageBank(p, 7));
    EXPECT_EQ(NordProgramMemory::bankOfPackage(p, 0), 7);
    ASSERT_TRUE(NordProgramMemory::setPackageBank(p, 8)); // out of range: forget it
    EXPECT_EQ(NordProgramMemory::bankOfPackage(p, 3), 3);
    EXPECT_FALSE(banksFile(d).exists());
}

TEST(NordProgramMemoryFiles, SetRemovedAlwaysRewritesAndAnEmptySetDeletes)
{
    DataFolder d;
    ASSERT_TRUE(NordProgramMemory::setRemoved({ "/a.ns4p|", "/b.ns4b|x.ns4p" }, true));
    EXPECT_EQ(loaded().removed.size(), 2u);
    removedFile(d).setLastModificationTime(juce::Time(2001, 0, 1, 0, 0));
    ASSERT_TRUE(NordProgramMemory::setRemoved({ "/nada|" }, false)); // not in the set: written anyway
    EXPECT_GT(removedFile(d).getLastModificationTime().getYear(), 2001);
    ASSERT_TRUE(NordProgramMemory::setRemoved({ "/a.ns4p|", "/b.ns4b|x.ns4p" }, false));
    EXPECT_FALSE(removedFile(d).exists());
}

TEST(NordProgramMemoryFiles, AddToMemoryInTheThreeStates)
{
    DataFolder d;
    const auto file = d.outside("Culto.ns4b");
    const auto other = d.outside("Outro.ns4b");
    const auto own = NordProgramMemory::entryKey(file, "Program/Bank A/X.ns4p");
    const auto foreign = NordProgramMemory::entryKey(other, "Program/Bank A/Y.ns4p");

    // Automatic mode: only the file's own removals are forgotten; no list appears.
    ASSERT_TRUE(NordProgramMemory::saveRemoved({ own, foreign }));
    ASSERT_TRUE(NordProgramMemory::addToMemory(file, false));
    EXPECT_FALSE(listFile(d).exists());
    EXPECT_EQ(loaded().removed, (std::set<juce::String> { foreign }));

    // A list that names the file already: only the removals change.
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ file }));
    const auto before = memorytest::textOf(listFile(d));
    ASSERT_TRUE(NordProgramMemory::addToMemory(file, false));
    EXPECT_EQ(memorytest::textOf(listFile(d)), before);

    // A list without it: appended.
    ASSERT_TRUE(NordProgramMemory::addToMemory(other, false));
    EXPECT_EQ(loaded().paths, (juce::Array<juce::File> { file, other }));

    // Replacing: exactly this one file and no removals file.
    ASSERT_TRUE(NordProgramMemory::addToMemory(file, true));
    EXPECT_EQ(loaded().paths, (juce::Array<juce::File> { file }));
    EXPECT_FALSE(removedFile(d).exists());
}

TEST(NordProgramMemoryFiles, AFailedWriteLeavesTheTargetAndNoTemporaryFile)
{
    DataFolder d;
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ d.outside("a.ns4b") }));
    const auto before = memorytest::textOf(listFile(d));
    // A target that a file cannot replace (a folder of that name, not empty).
    const auto blocked = d.nord().getChildFile("bloqueado.txt");
    blocked.createDirectory();
    blocked.getChildFile("dentro").replaceWithText("x");
    EXPECT_FALSE(NordProgramMemory::writeTextFile(blocked, "x", 1));
    EXPECT_TRUE(blocked.isDirectory());
    // A parent that cannot be a folder: the writers report it, the list stays.
    const auto parentIsFile = d.nord().getChildFile("arquivo");
    parentIsFile.replaceWithText("x");
    EXPECT_FALSE(NordProgramMemory::writeTextFile(parentIsFile.getChildFile("lista.txt"), "x", 1));
    EXPECT_EQ(memorytest::textOf(listFile(d)), before);
    for (const auto& f : d.nord().findChildFiles(juce::File::findFiles, false, "*"))
        EXPECT_FALSE(f.getFileName().contains("_temp")) << f.getFileName();
}

TEST(NordProgramMemoryFiles, UserFoldersAreAbsoluteUniqueAndOutsideTheNordFolder)
{
    DataFolder d;
    const auto songs = d.outside("Musicas");
    songs.createDirectory();
    EXPECT_TRUE(NordProgramMemory::saveUserFolders(songs));
    memorytest::writeProgram(songs.getChildFile("x.ns4p"), 0, 0);
    EXPECT_TRUE(NordProgramMemory::saveUserFolders(songs.getChildFile("x.ns4p"))); // a file: its folder, already listed
    EXPECT_FALSE(NordProgramMemory::saveUserFolders(songs.getChildFile("nada.ns4p"))); // not there: no folder
    EXPECT_EQ(memorytest::textOf(foldersFile(d)), songs.getFullPathName());            // no final line feed
    EXPECT_EQ(NordProgramMemory::loadUserFolders(), juce::StringArray { songs.getFullPathName() });

    // Inside the Nord folder, or the Nord folder itself: refused, nothing written.
    const auto inside = d.nord().getChildFile("Sub");
    inside.createDirectory();
    EXPECT_FALSE(NordProgramMemory::saveUserFolders(inside));
    EXPECT_FALSE(NordProgramMemory::saveUserFolders(d.nord()));
    EXPECT_FALSE(NordProgramMemory::saveUserFolders(juce::File()));
    EXPECT_EQ(memorytest::textOf(foldersFile(d)), songs.getFullPathName());

    // The reader skips comments, relative lines and repeats.
    foldersFile(d).replaceWithText("# x\nrelativo/pasta\n" + songs.getFullPathName() + "\n\n" + songs.getFullPathName()
                                   + "\n/outra");
    EXPECT_EQ(NordProgramMemory::loadUserFolders(), (juce::StringArray { songs.getFullPathName(), "/outra" }));
}

TEST(NordProgramMemoryFiles, ResolveNordPathClimbsToTheRootOfANordTree)
{
    DataFolder d;
    const auto backup = d.outside("Backup");
    const auto bankA = backup.getChildFile("Program/Bank A");
    bankA.createDirectory();
    backup.getChildFile("Piano").createDirectory();
    const auto program = memorytest::writeProgram(bankA.getChildFile("x.ns4p"), 0, 0);
    // Program holds the file's bank folder; Backup holds Program and Piano.
    EXPECT_EQ(NordProgramMemory::resolveNordPath(program), backup);
    EXPECT_EQ(NordProgramMemory::resolveNordPath(bankA), backup);

    // Only one content folder beside it: the highest content folder reached.
    const auto lone = d.outside("Solto/Programs/Bank C");
    lone.createDirectory();
    EXPECT_EQ(NordProgramMemory::resolveNordPath(lone), d.outside("Solto/Programs"));
    // No content folder at all: the start folder; a path that is not there: itself.
    EXPECT_EQ(NordProgramMemory::resolveNordPath(d.outside("Solto")), d.outside("Solto"));
    EXPECT_EQ(NordProgramMemory::resolveNordPath(d.outside("nada/aqui")), d.outside("nada/aqui"));
    EXPECT_EQ(NordProgramMemory::resolveNordPath(juce::File()), juce::File());
}

TEST(NordProgramMemoryFiles, TheLibrarysFolderListHoldsTheNordFolderAndTheUserFolders)
{
    DataFolder d;
    const auto songs = d.outside("Musicas");
    songs.createDirectory();
    ASSERT_TRUE(NordProgramMemory::saveUserFolders(songs));
    const auto folders = findNordProgramFolders();
    ASSERT_GE(folders.size(), 2);
    EXPECT_EQ(folders[0], d.nord());
    EXPECT_TRUE(folders.contains(songs));
}
