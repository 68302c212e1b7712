/*
 * Builds names with juce::TemporaryFile and checks that targetOfTemporaryName turns each back into
 * the file it stood for, then that removeStale deletes by that answer. The first test covers the
 * name mapping alone, with near misses; the second puts real files and folders on disk and checks
 * what survives a sweep.
 */
#include "platform/StaleTemporaryFiles.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// Temporary files left by whole-file replacements: their names are the ones
// the framework's temporary-file class gives (made here by that class), and
// only those of the accepted targets are removed.
namespace
{
// The framework puts its suffix before the last extension, so "midi-cc-map.xml.last-good" gives a
// name like "midi-cc-map.xml_temp1f.last-good". "v1.2_temp.ok" has the marker in its own name, so
// only the last "_temp" may be cut.
const char* const targets[] = { "live-scenes.xml",
                                "midi-cc-map.xml.last-good",
                                "midi-cc-map.xml.pair-transaction",
                                "culto.tavrelset.xml",
                                "abababababababababababababababababababababababababababababababab.tavrelscene",
                                "sem-extensao",
                                "v1.2_temp.ok" };
} // namespace

TEST(StaleTemporaryFiles, NamesTheFrameworkGivesLeadBackToTheirTarget)
{
    tavreltest::TempDir dir;
    for (const auto* target : targets)
        for (const int flags : { 0, (int) juce::TemporaryFile::useHiddenFile })
            for (int i = 0; i < 20; ++i)
            {
                // The hexadecimal part is random, hence the repeated rounds.
                const auto name = juce::TemporaryFile(dir / target, flags).getFile().getFileName();
                EXPECT_EQ(tavrel::tempfiles::targetOfTemporaryName(name), target) << name;
            }
    // A taken name gets a number (after "_" when the name ends in a digit).
    const auto first = juce::TemporaryFile(dir / "live-scenes.xml").getFile();
    // The file must exist, or getNonexistentChildFile would return the same name with no number
    // added.
    ASSERT_TRUE(first.replaceWithText("x"));
    const auto base = first.getFileNameWithoutExtension();
    const auto second = dir.file().getNonexistentChildFile(base, ".xml", false);
    EXPECT_NE(second, first);
    EXPECT_EQ(tavrel::tempfiles::targetOfTemporaryName(second.getFileName()), "live-scenes.xml")
        << second.getFileName();

    // Each lacks one part: "_tempo" and "12g" hold a letter that is no hexadecimal digit,
    // "_temp.xml" has no digits, and "_temp12.xml" has no target before the marker.
    for (const auto* name : { "live-scenes.xml", "live-scenes_tempo.xml", "live-scenes_temp.xml", "_temp12.xml",
                              "live-scenes_TEMP12.xml", "notes.txt", ".hidden", "x_temp12g.xml" })
        EXPECT_EQ(tavrel::tempfiles::targetOfTemporaryName(name), juce::String()) << name;
}

TEST(StaleTemporaryFiles, OnlyFilesOfAcceptedTargetsAreRemoved)
{
    tavreltest::TempDir dir;
    // The TemporaryFile object is gone after this statement, so its destructor cannot delete the
    // file written below.
    const auto mine = juce::TemporaryFile(dir / "live-scenes.xml", juce::TemporaryFile::useHiddenFile).getFile();
    const auto other = juce::TemporaryFile(dir / "TavrelDAW.settings").getFile();
    for (const auto& f : { mine, other, dir / "live-scenes.xml" })
        ASSERT_TRUE(f.replaceWithText("x"));
    // The name maps to the accepted target, so only its being a folder spares it.
    const auto folderNamedLikeOne = dir / ".live-scenes_temp12.xml";
    ASSERT_TRUE(folderNamedLikeOne.createDirectory());
    const auto sub = dir / "sub";
    ASSERT_TRUE(sub.createDirectory());
    const auto deeper = juce::TemporaryFile(sub.getChildFile("live-scenes.xml")).getFile();
    ASSERT_TRUE(deeper.replaceWithText("x"));

    // The predicate is given the target's name, not the temporary one.
    const auto removed = tavrel::tempfiles::removeStale(
        dir.file(), [](const juce::String& target) { return target == "live-scenes.xml"; });
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(mine.exists());
    EXPECT_TRUE(other.existsAsFile());
    EXPECT_TRUE((dir / "live-scenes.xml").existsAsFile());
    EXPECT_TRUE(folderNamedLikeOne.isDirectory());
    EXPECT_TRUE(deeper.existsAsFile());
    EXPECT_EQ(tavrel::tempfiles::removeStale(dir / "absent", [](const juce::String&) { return true; }), 0);
}
