// Installed-library detection: markers read strictly, temporary folders
// skipped, piano files recognised by their signature, and walks that end on
// link cycles and stop at their item cap.
#include "PackFixtures.h"

#include "library/LibraryServices.h"
#include "library/services/LibraryDetection.h"
#include "library/services/detail/FolderWalk.h"

#include <gtest/gtest.h>

using namespace TavrelDAWServices;

namespace librarydetectiontest
{
// Builds small folder trees in a sandbox and asks the detection code what it finds there. A
// library needs a valid marker and a non-empty sample together, while a piano file counts by its
// content alone, so the tests take away one condition at a time. scanInstalledLibraries gives a
// single yes or no for everything it can see, so each find must be removed before the next
// negative check. The last tests cover the folder walk and the size texts.
void writeMarker(const juce::File& folder, const juce::String& json)
{
    folder.createDirectory();
    folder.getChildFile(".tavreldaw-library.json").replaceWithText(json);
}

// The head is followed by zeros up to size, or cut when size is shorter. "CBIN" with 160 gives 4
// signature bytes and 156 zeros, "FORM" with 1 gives just F, and size 0 gives an empty file.
void writeBytes(const juce::File& f, const juce::String& head, int size)
{
    f.getParentDirectory().createDirectory();
    juce::MemoryBlock block((size_t) size, true);
    block.copyFrom(head.toRawUTF8(), 0, (size_t) juce::jmin(size, (int) head.getNumBytesAsUTF8()));
    f.replaceWithData(block.getData(), block.getSize());
}
} // namespace librarydetectiontest

using namespace librarydetectiontest;

TEST(LibraryDetection, MarkerVersions)
{
    servicetest::Sandbox sandbox;
    const auto folder = sandbox.root.getChildFile("pack");
    // A nested folder and an upper-case extension: both must count, or every version below would
    // read 0.
    writeBytes(folder.getChildFile("sub/A.WAV"), "RIFF", 10);
    // 0 means no usable install. The id must match exactly, so a leading blank or a capital letter
    // is enough to lose it, and a version must be a whole number above zero.
    const struct
    {
        const char* marker;
        int version;
    } cases[] = { { "{\"id\":\"coral\",\"version\":3}", 3 },
                  { "{\"id\":\"coral\",\"version\":0}", 0 },
                  { "{\"id\":\"coral\",\"version\":1.5}", 0 },
                  { "{\"id\":\"coral\",\"version\":\"2\"}", 0 },
                  { "{\"version\":2}", 0 },
                  { "{\"id\":\" coral\",\"version\":2}", 0 },
                  { "{\"id\":\"Coral\",\"version\":2}", 0 },
                  { "{\"id\":\"other\",\"version\":2}", 0 },
                  { "[1]", 0 },
                  { "not json", 0 } };
    for (const auto& c : cases)
    {
        writeMarker(folder, c.marker);
        EXPECT_EQ(readInstalledLibraryVersion(folder, "coral"), c.version) << c.marker;
    }
    writeMarker(folder, "{\"id\":\"coral\",\"version\":3}");
    // The requested id is checked too: one with a slash gives 0 whatever the marker says.
    EXPECT_EQ(readInstalledLibraryVersion(folder, "a/b"), 0);
    folder.getChildFile("sub/A.WAV").replaceWithText(""); // an empty sample does not count
    EXPECT_EQ(readInstalledLibraryVersion(folder, "coral"), 0);
    EXPECT_FALSE(hasLibrarySampleFiles(folder));
    // One byte is enough: the extension, in any case, and a size above zero decide, not the
    // content.
    writeBytes(folder.getChildFile("x.Aiff"), "FORM", 1);
    EXPECT_EQ(readInstalledLibraryVersion(folder, "coral"), 3);
}

TEST(LibraryDetection, ScanSkipsTemporaryFoldersAndFindsPianoFiles)
{
    servicetest::Sandbox sandbox;
    const auto libs = packtest::libraries();
    const auto data = libs.getParentDirectory();
    // Marker and sample are valid in all three, so only the folder name can keep them out.
    for (const auto* name : { "installing-coral", "Backup-coral", ".coral" })
    {
        writeMarker(libs.getChildFile(name), "{\"id\":\"coral\",\"version\":2}");
        writeBytes(libs.getChildFile(name).getChildFile("a.wav"), "RIFF", 44);
    }
    writeMarker(libs.getChildFile("blank"), "{\"id\":\"\",\"version\":2}");
    writeBytes(libs.getChildFile("blank/a.wav"), "RIFF", 44);
    // One check covers the three temporary folders and the blank id, as a single accepted folder
    // would turn it true.
    EXPECT_FALSE(scanInstalledLibraries());

    // Piano files: the signature and at least 160 bytes.
    const auto piano = data.getChildFile("Nord/grand.npno");
    // One byte short of the minimum with the right signature; the next write has the right size
    // with a wrong signature.
    writeBytes(piano, "CBIN", 159);
    EXPECT_FALSE(scanInstalledLibraries());
    writeBytes(piano, "CBIX", 160);
    EXPECT_FALSE(scanInstalledLibraries());
    writeBytes(piano, "CBIN", 160);
    EXPECT_TRUE(scanInstalledLibraries());
    // Removed so that the negative check on the folder list starts from nothing found.
    piano.deleteFile();

    // Folders listed by the program memory: comments and relative paths skipped, blanks trimmed.
    const auto listed = sandbox.root.getChildFile("my pianos");
    writeBytes(listed.getChildFile("p.npno"), "CBIN", 200);
    // Writes an empty file mainly to create the Nord folder if needed; the text is filled in next.
    writeBytes(data.getChildFile("Nord/nord_user_folders.txt"), "", 0);
    data.getChildFile("Nord/nord_user_folders.txt").replaceWithText("# " + listed.getFullPathName() + "\nmy pianos\n");
    EXPECT_FALSE(scanInstalledLibraries());
    data.getChildFile("Nord/nord_user_folders.txt").replaceWithText("  " + listed.getFullPathName() + "  \n");
    EXPECT_TRUE(scanInstalledLibraries());
    // Without this the last check would pass on the piano file and prove nothing about the coral
    // pack.
    listed.deleteRecursively();

    writeMarker(libs.getChildFile("coral"), "{\"id\":\"coral\",\"version\":2}");
    writeBytes(libs.getChildFile("coral/a.wav"), "RIFF", 44);
    EXPECT_TRUE(scanInstalledLibraries());
}

TEST(LibraryDetection, WalksEndOnLinkCyclesAndStopAtTheirCap)
{
    servicetest::Sandbox sandbox;
    const auto top = sandbox.root.getChildFile("nord");
    ASSERT_TRUE(top.getChildFile("a/b").createDirectory().wasOk());
    // Two links that make cycles: back to the top and sideways into a sibling.
    ASSERT_TRUE(top.createSymbolicLink(top.getChildFile("a/b/up"), true));
    ASSERT_TRUE(top.getChildFile("a").createSymbolicLink(top.getChildFile("a/b/again"), true));
    // No piano file exists yet, so the search cannot stop early at a match and must get through
    // the cycles to return.
    EXPECT_FALSE(hasNordPianoFiles(top)); // ends
    EXPECT_FALSE(hasLibrarySampleFiles(top));
    writeBytes(top.getChildFile("a/b/p.npno"), "CBIN", 160);
    EXPECT_TRUE(hasNordPianoFiles(top));

    int visits = 0;
    detail::WalkOptions options;
    options.followLinks = true;
    // The callback gives up at 1000 visits, so a walk that went round in circles would fail here
    // instead of hanging. The tree has five entries, links included, hence the low bound on
    // visits.
    EXPECT_EQ(detail::walkFolder(top, options, [&](const detail::WalkItem&) { return ++visits < 1000; }),
              detail::WalkEnd::Finished);
    EXPECT_LT(visits, 10);

    for (int i = 0; i < 40; ++i)
        top.getChildFile("many/f" + juce::String(i) + ".txt").create();
    // The 40 files just created exceed 20 whatever the listing order, so the cap must be hit.
    options.maxItems = 20;
    EXPECT_EQ(detail::walkFolder(top, options, [](const detail::WalkItem&) { return true; }), detail::WalkEnd::Capped);
    options.maxItems = 1000;
    // The item cap is raised well above the size of the tree, so only the depth limit can give
    // Capped here.
    options.maxDepth = 1;
    EXPECT_EQ(detail::walkFolder(top, options, [](const detail::WalkItem&) { return true; }), detail::WalkEnd::Capped);
}

TEST(LibraryDetection, ByteSizesRoundHalvesToEven)
{
    // Units are decimal and the unit is chosen before rounding: 999999 stays in KB and shows 1000
    // KB. Halves go to the even neighbour, so 1.5 and 2.5 both give 2 while 3.5 gives 4. A single
    // byte still shows 1 KB, and zero gives an empty text.
    const struct
    {
        juce::int64 bytes;
        const char* text;
    } cases[] = { { 1, "1 KB" },
                  { 1500, "2 KB" },
                  { 2500, "2 KB" },
                  { 3500, "4 KB" },
                  { 999999, "1000 KB" },
                  { 1000000, "1,0 MB" },
                  { 2500000000, "2,5 GB" },
                  { 3000000000, "3,0 GB" },
                  { 0, "" } };
    for (const auto& c : cases)
        EXPECT_EQ(formatByteSize(c.bytes), c.text) << c.bytes;
}
