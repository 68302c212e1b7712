// Library folders: the user's root list, lookups by name and depth, installed packs.
// The user settings folder follows the home folder (the framework reads HOME,
// not XDG_CONFIG_HOME), so HOME is pointed at a temporary folder; the data
// folder moves through TAVRELDAW_QA_DATA_DIR.
#include "library/LibraryFolders.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Declaration order matters here: root is read from temp, and both environment values are built
// from root, so neither temp nor root may move below them.
struct Sandbox
{
    tavreltest::TempDir temp;
    juce::File root = temp.file();
    tavreltest::ScopedEnv home { "HOME", root.getChildFile("home").getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", root.getChildFile("data").getFullPathName() };

    // Makes the folders but no root list file, so a test that has not called writeRoots() sees the
    // library with no list at all.
    Sandbox()
    {
        root.getChildFile("home/.config").createDirectory();
        root.getChildFile("data").createDirectory();
    }

    juce::File dir(const juce::String& path)
    {
        auto f = root.getChildFile(path);
        f.createDirectory();
        return f;
    }
    // Replaces the whole file, so a second call in one test drops the roots of the first. The
    // settings folder is created beforehand because the constructor makes only its parent.
    void writeRoots(const juce::String& text)
    {
        tavrel::library::userSettingsFolder().createDirectory();
        tavrel::library::userSettingsFolder().getChildFile("library_root.txt").replaceWithText(text);
    }
};
} // namespace

TEST(LibraryFolders, RootListSkipsBlankCommentAndMissing)
{
    Sandbox box;
    EXPECT_TRUE(libraryRootFolders().isEmpty());
    const auto a = box.dir("libA");
    // Four kinds of line go in: a blank one, an indented comment, a folder that does not exist,
    // and libA padded with spaces. Only libA may come out, which needs the padding trimmed before
    // the comment mark and the path are looked at.
    box.writeRoots("\n   # comment\n" + box.root.getChildFile("missing").getFullPathName() + "\n   "
                   + a.getFullPathName() + "  \n");
    const auto roots = libraryRootFolders();
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots[0], a);
    EXPECT_EQ(firstLibraryRootFolder(), a);
}

// A line of the root list beginning with "~" is no folder: the framework would
// read it as the home folder, and the library never leaves for it.
TEST(LibraryFolders, RootListLineWithTildeNeverNamesTheHomeFolder)
{
    Sandbox box;
    // This folder really exists below HOME, so an expanded "~/Timbres" would pass the
    // existing-folder check and make the list longer than one.
    box.dir("home/Timbres");
    const auto a = box.dir("libA");
    box.writeRoots("~/Timbres\n~\n" + a.getFullPathName() + "\n");
    const auto roots = libraryRootFolders();
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots[0], a);
}

TEST(LibraryFolders, ByNamesAndDeep)
{
    Sandbox box;
    const auto samples = box.dir("Samples");
    // A competing match below the root: its name differs from the root's only in case.
    box.dir("Samples/SAMPLES");
    const auto other = box.dir("other");
    box.dir("other/a/b/SAMPLES");
    box.dir("other/x/y/z/Deep");
    box.writeRoots(samples.getFullPathName() + "\n" + other.getFullPathName() + "\n");
    EXPECT_EQ(findFolderByNames({ "Samples" }), samples); // the root's own name comes first

    // Samples is no longer a root from here on, so the deep lookups can match only below other.
    box.writeRoots(other.getFullPathName() + "\n");
    // Depth counts the matched folder itself: a is 1, b is 2, SAMPLES is 3. Deep sits at level 4
    // (x, y, z, Deep), so limit 3 gives an empty File and limit 4 finds it.
    EXPECT_EQ(findFolderByNamesDeep({ "SAMPLES" }, 3), other.getChildFile("a/b/SAMPLES"));
    EXPECT_EQ(findFolderByNamesDeep({ "Deep" }, 3), juce::File());
    EXPECT_EQ(findFolderByNamesDeep({ "Deep" }, 4), other.getChildFile("x/y/z/Deep"));
}

TEST(LibraryFolders, LiveLibraryAndPacks)
{
    Sandbox box;
    const auto live = box.dir("data/Libraries/TavrelLive");
    EXPECT_EQ(findLiveLibraryFolder(), live);

    auto pack = [&](const char* folder, const char* json) {
        auto f = box.dir(juce::String("data/Libraries/") + folder);
        f.getChildFile(".tavreldaw-library.json").replaceWithText(json);
        return f;
    };
    // The spaces around the name are trimmed, so this pack is looked up below as "Coros".
    const auto good = pack("good", R"({"id":"good","version":2,"name":" Coros "})");
    // A version written as text still counts, and a marker without a name falls back to the
    // folder's name.
    const auto unnamed = pack("unnamed", R"({"id":"u","version":"3"})");
    // The next four must be left out: version 0, a blank id, cut-off JSON, and a valid marker in a
    // folder whose name starts with a dot.
    pack("zero", R"({"id":"z","version":0})");
    pack("noid", R"({"id":"  ","version":1})");
    pack("broken", R"({"id":)");
    pack(".hidden", R"({"id":"h","version":1})");
    const auto roots = scanLibraryRoots();
    std::map<juce::String, juce::File> byName;
    for (auto& r : roots)
        byName[r.name] = r.folder;
    EXPECT_EQ(byName["Tavrel Live"], live);
    EXPECT_EQ(byName["Coros"], good);
    EXPECT_EQ(byName["unnamed"], unnamed);
    // Checked last because operator[] inserts a missing name: a rejected pack that slipped
    // through, or an extra key from the lookups, would push the size above 3.
    EXPECT_EQ(byName.size(), 3u);
}

TEST(LibraryFolders, PackInstallFolderAndNames)
{
    Sandbox box;
    const auto continuo = box.dir("data/Libraries/pad-continuo");
    const auto pack = [](const char* id, const char* folder) {
        TavrelDAWServices::LibraryPack p;
        p.id = id;
        p.install_folder = folder;
        return p;
    };
    // The id and folder end in "s" but the folder on disk does not, and the existing folder wins.
    // With nothing on disk, as for "other-1", the path is built from install_folder, not from the
    // id.
    EXPECT_EQ(packInstallFolder(pack("pad-continuos", "pad-continuos")), continuo);
    EXPECT_EQ(packInstallFolder(pack("other", "other-1")), box.root.getChildFile("data/Libraries/other-1"));
    EXPECT_TRUE(isNordProgramFolderName(" samp lib "));
    EXPECT_FALSE(isNordProgramFolderName("Drums"));
}

TEST(LibraryFolders, StoredSamplePathFoundUpToThreeLevels)
{
    Sandbox box;
    const auto nord = box.dir("data/Nord");
    box.dir("data/Nord/a/b/c");
    box.dir("data/Nord/d/e/f/g");
    nord.getChildFile("a/b/c/Found.ns3p").replaceWithText("x");
    nord.getChildFile("d/e/f/g/Deep.ns3p").replaceWithText("x");
    // The stored path does not exist, so only its file name can lead to the copy under Nord.
    const juce::File gone("/nowhere/Found.ns3p");
    EXPECT_EQ(resolveStoredSamplePath(gone), nord.getChildFile("a/b/c/Found.ns3p"));
    // Deep.ns3p lies four folders down (d, e, f, g), one too many. A failed search hands back the
    // path it was given, not an empty File.
    EXPECT_EQ(resolveStoredSamplePath(juce::File("/nowhere/Deep.ns3p")), juce::File("/nowhere/Deep.ns3p"));
}
