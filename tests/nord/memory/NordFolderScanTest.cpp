// The bounded folder scan and the names of import copies.
#include "MemoryTestSupport.h"

#include "nord/memory/NordProgramMemory.h"

#include <gtest/gtest.h>

namespace
{
// The parent folder is made first because replaceWithText creates a file but not the folders above
// it. A path such as "1/2/3/d.ns4p" therefore needs no other setup. The same File is handed back
// so a caller can write and keep it in one step.
juce::File touch(const juce::File& f, const juce::String& text = "x")
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText(text);
    return f;
}

// Returns what the scan found as paths relative to the scanned folder, so expectations don't
// depend on where the temporary folder lies.
juce::StringArray namesFound(const juce::File& folder, int depth, int limit = 1000)
{
    juce::StringArray result;
    NordProgramMemory::scanFolderTree(folder, depth, "*.ns4p", limit, result);
    juce::StringArray names;
    for (const auto& p : result)
        names.add(juce::File(p).getRelativePathFrom(folder));
    // The sort minds case and makes the comparison independent of the order in which the file
    // system lists a folder. It compares character by character, so "1/2/3/d.ns4p" comes before
    // "1/2/c.ns4p" ('3' before 'c') and names starting with '.' come first.
    names.sort(false);
    return names;
}
} // namespace

TEST(NordFolderScan, TheSkipTestKeepsDevelopmentAndSystemFoldersOut)
{
    tavreltest::TempDir dir;
    struct Case
    {
        const char* folder;
        bool entered;
    };
    // None of these folders is created, so the name alone decides here. The pairs mark the edges
    // of the rule: "Build-2" is refused while "Builds" is entered, and "program files" is refused
    // although it is written in lower case.
    for (const auto& c :
         { Case { ".git", false }, Case { "$RECYCLE.BIN", false }, Case { "Build-2", false },
           Case { "cmake-build-debug", false }, Case { "__MACOSX", false }, Case { "node_modules", false },
           Case { "program files", false }, Case { "WhatsApp", false }, Case { "Meu Brovantel", false },
           Case { "Builds", true }, Case { "Telegram", true }, Case { "Musicas", true } })
        EXPECT_EQ(NordProgramMemory::isScannableFolder(dir.file().getChildFile(c.folder)), c.entered) << c.folder;

    // "Checkout" and "Repo" are harmless names. What refuses them is their content: a
    // CMakeLists.txt, or a .git entry that may be a plain file, as it is in a git worktree or
    // submodule.
    touch(dir.file().getChildFile("Checkout/CMakeLists.txt"));
    touch(dir.file().getChildFile("Repo/.git"));
    EXPECT_FALSE(NordProgramMemory::isScannableFolder(dir.file().getChildFile("Checkout")));
    EXPECT_FALSE(NordProgramMemory::isScannableFolder(dir.file().getChildFile("Repo")));
}

TEST(NordFolderScan, DepthLimitAndSkippedNames)
{
    tavreltest::TempDir dir;
    // Five of the files below must stay out of a depth 3 scan: the import copy, the interrupted
    // write, e.ns4p at four levels, the one in .git and the one in Checkout.
    const auto root = dir.file();
    touch(root.getChildFile("a.ns4p"));
    touch(root.getChildFile("Hino (importando).ns4p"));
    touch(root.getChildFile(".Hino_temp1a2b3c.ns4p")); // half of an interrupted write
    touch(root.getChildFile(".Escondido.ns4p"));       // a hidden file of the user's is still a program
    touch(root.getChildFile("1/b.ns4p"));
    touch(root.getChildFile("1/2/c.ns4p"));
    touch(root.getChildFile("1/2/3/d.ns4p"));
    touch(root.getChildFile("1/2/3/4/e.ns4p"));
    touch(root.getChildFile(".git/f.ns4p"));
    touch(root.getChildFile("Checkout/CMakeLists.txt"));
    touch(root.getChildFile("Checkout/g.ns4p"));
    // Depth 3: files up to three folder levels below the scanned folder.
    EXPECT_EQ(namesFound(root, 3),
              (juce::StringArray { ".Escondido.ns4p", "1/2/3/d.ns4p", "1/2/c.ns4p", "1/b.ns4p", "a.ns4p" }));
    // Depth 0 reads the folder itself and enters no subfolder.
    EXPECT_EQ(namesFound(root, 0), (juce::StringArray { ".Escondido.ns4p", "a.ns4p" }));
    // The folder handed in is never put through the skip test.
    EXPECT_EQ(namesFound(root.getChildFile("Checkout"), 0), juce::StringArray { "g.ns4p" });
}

TEST(NordFolderScan, TheLimitCountsOverAllFolders)
{
    tavreltest::TempDir dir;
    // Five files in "um" use up the limit of 5 exactly, so nothing is left for "dois". A limit
    // counted per folder would give six files.
    for (int i = 0; i < 5; ++i)
        touch(dir.file().getChildFile("um/p" + juce::String(i) + ".ns4p"));
    touch(dir.file().getChildFile("dois/q.ns4p"));
    const auto files = NordProgramMemory::mapNameList(
        { dir.file().getChildFile("um"), dir.file().getChildFile("dois") }, "*.ns4p", 3, 5);
    EXPECT_EQ(files.size(), 5);
    // The folders are read in the order they are handed in, so it is the later folder that loses
    // its files when the limit is reached.
    for (const auto& f : files)
        EXPECT_EQ(f.getParentDirectory().getFileName(), "um");
    // Sorted in natural order, ignoring case.
    const auto sorted = NordProgramMemory::mapNameList({ dir.file() }, "*.ns4p", 3, 100);
    // Stops here on a wrong count, because getFirst on an empty array would only give a default
    // File. The six are the five in "um" and the one in "dois".
    ASSERT_EQ(sorted.size(), 6);
    // The order follows the whole path: "dois/q.ns4p" precedes "um/p0.ns4p". By file name alone p0
    // would come first.
    EXPECT_EQ(sorted.getFirst().getFileName(), "q.ns4p");
}

TEST(NordFolderScan, ImportTargetNames)
{
    // The folder need not exist, since the target is worked out from the name. The marker goes
    // together with the space before it, and the extension stays.
    const juce::File folder("/musica");
    EXPECT_EQ(NordProgramMemory::importTargetFile(folder.getChildFile("Culto (importando).ns4b")),
              folder.getChildFile("Culto.ns4b"));
    EXPECT_EQ(NordProgramMemory::importTargetFile(folder.getChildFile("Culto.ns4b")),
              folder.getChildFile("Culto.ns4b"));
}

TEST(NordFolderScan, CommittingAnImportNeverLosesAFile)
{
    // The steps below share one folder and build on each other: each commit finds the Hino.ns4p
    // left by the one before, so their order matters.
    tavreltest::TempDir dir;
    const auto final = dir.file().getChildFile("Hino.ns4p");
    const auto import = touch(dir.file().getChildFile("Hino (importando).ns4p"), "novo");

    // Without a file of that name: renamed.
    EXPECT_EQ(NordProgramMemory::commitImportedFile(import), final);
    EXPECT_EQ(final.loadFileAsString(), "novo");

    // With one: the earlier file goes to ".anteriores", replacing an older keep.
    touch(dir.file().getChildFile(".anteriores/Hino.ns4p"), "velho demais");
    // Hino.ns4p still holds "novo" at this point. After the commit "mais novo" is in place, "novo"
    // is the kept copy and "velho demais" is gone, so one earlier version is kept per name.
    const auto second = touch(dir.file().getChildFile("Hino (importando).ns4p"), "mais novo");
    EXPECT_EQ(NordProgramMemory::commitImportedFile(second), final);
    EXPECT_EQ(final.loadFileAsString(), "mais novo");
    EXPECT_EQ(dir.file().getChildFile(".anteriores/Hino.ns4p").loadFileAsString(), "novo");

    // ".anteriores" cannot be made: the import keeps its temporary name, the file stays.
    dir.file().getChildFile(".anteriores").deleteRecursively();
    // A plain file under the folder's name blocks its creation. The real folder has to be deleted
    // first, or this write could not take its place.
    touch(dir.file().getChildFile(".anteriores"), "um arquivo no caminho");
    const auto third = touch(dir.file().getChildFile("Hino (importando).ns4p"), "terceiro");
    // Getting the import's own path back means no rename took place. A file without the marker
    // gives the same answer, so the result alone doesn't tell a failure from nothing to do.
    EXPECT_EQ(NordProgramMemory::commitImportedFile(third), third);
    EXPECT_EQ(final.loadFileAsString(), "mais novo");
    EXPECT_EQ(third.loadFileAsString(), "terceiro");

    // A file without the marker, or one that is not there, is given back unchanged.
    EXPECT_EQ(NordProgramMemory::commitImportedFile(final), final);
    // This name does carry the marker, yet the result is the name as given and not "Outro.ns4p",
    // since there is no file to rename.
    const auto missing = dir.file().getChildFile("Outro (importando).ns4p");
    EXPECT_EQ(NordProgramMemory::commitImportedFile(missing), missing);
}

TEST(NordFolderScan, StaleImportFilesAreRemoved)
{
    tavreltest::TempDir dir;
    const auto keep = touch(dir.file().getChildFile("Hino.ns4p"));
    // Lacks the leading dot of ".import_1234.TMP" below, so it counts as the user's own file and
    // stays. The upper-case extension of the other one doesn't save it.
    const auto keepTmp = touch(dir.file().getChildFile("import_x.tmp"));
    touch(dir.file().getChildFile("Culto (importando).ns4b"));
    touch(dir.file().getChildFile(".import_1234.TMP"));
    const auto deep = touch(dir.file().getChildFile("sub/Deep (importando).ns4p"));
    NordProgramMemory::removeStaleImportFiles(dir.file());
    // Lists the top folder only, so the two files left are Hino.ns4p and import_x.tmp. The one in
    // "sub" is checked by itself.
    const auto left = dir.file().findChildFiles(juce::File::findFiles, false, "*");
    EXPECT_EQ(left.size(), 2);
    EXPECT_TRUE(keep.existsAsFile());
    EXPECT_TRUE(keepTmp.existsAsFile());
    EXPECT_TRUE(deep.existsAsFile()); // not recursive
}
