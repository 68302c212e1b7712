// Quarantine copies, the newer-schema guard and the last-good repair, on real
// files in a temporary folder.
#include "PersistTestSupport.h"

#include "midi/persist/MapFileQuarantine.h"
#include "midi/persist/MapLastGood.h"
#include "midi/persist/MapSchemaGuard.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
using persisttest::readRaw;
using persisttest::writeRaw;

// entryCount agrees with the single NOTE, so the strict check behind the last-good copy accepts
// this text. Change the two together, or the tests that expect a successful refresh or repair lose
// their valid file.
const char* validNotes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"1\" "
    "explicitEmpty=\"0\"><NOTE source=\"midi:k\" channel=\"1\" note=\"60\" action=\"4\" arg=\"-1\"/></NOTEMAP>";

// Matches the copies of either map file, directly in the folder and not in subfolders.
juce::Array<juce::File> quarantineCopies(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles, false, "*.corrupt-*");
}

TEST(Quarantine, CopiesTheBytesAsideAndLeavesTheFileInPlace)
{
    tavreltest::TempDir dir;
    persisttest::LogCapture log;
    const auto f = dir / "midi-note-map.xml";
    writeRaw(f, "<NOTEMAP><NOTE");
    quarantineUnreadableFile(f, "MIDI MAP (notas)");
    const auto copies = quarantineCopies(dir.file());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].getFileName().startsWith("midi-note-map.xml.corrupt-"));
    EXPECT_TRUE(copies[0].getFileName().fromLastOccurrenceOf("-", false, false).containsOnly("0123456789"));
    // Comparing copy with original would also pass if both had been changed alike, so the next
    // check pins the original to the literal text.
    EXPECT_EQ(readRaw(copies[0]), readRaw(f));
    EXPECT_EQ(readRaw(f).toString(), "<NOTEMAP><NOTE");
    EXPECT_TRUE(log.getLines().contains("MIDI MAP (notas): arquivo ILEGIVEL; copia em " + copies[0].getFileName()))
        << log.getLines().joinIntoString("\n");
}

// An empty file has no bytes worth keeping, so it yields a log line but no copy. A missing file
// and a folder yield neither.
TEST(Quarantine, ZeroByteFileGetsNoCopyAndMissingFileNothing)
{
    tavreltest::TempDir dir;
    persisttest::LogCapture log;
    ASSERT_TRUE((dir / "midi-cc-map.xml").create().wasOk());
    quarantineUnreadableFile(dir / "midi-cc-map.xml", "MIDI MAP (CCs)");
    EXPECT_EQ(quarantineCopies(dir.file()).size(), 0);
    EXPECT_EQ(
        log.getLines(),
        juce::StringArray("MIDI MAP (CCs): arquivo ILEGIVEL e sem copia nova (o backup anterior foi preservado)"));
    quarantineUnreadableFile(dir / "none.xml", "MIDI MAP (CCs)");
    (dir / "folder.xml").createDirectory();
    quarantineUnreadableFile(dir / "folder.xml", "MIDI MAP (CCs)");
    // Still the one line from the empty file: the two later calls added nothing.
    EXPECT_EQ(log.getLines().size(), 1);
}

TEST(Quarantine, ATakenNameGetsAnUnderscoreAndTwo)
{
    tavreltest::TempDir dir;
    persisttest::LogCapture log;
    const auto f = dir / "midi-cc-map.xml";
    writeRaw(f, "damaged");
    // Take the names of the next few seconds of the millisecond counter, as a
    // quarantine earlier in the same millisecond would have.
    const auto now = juce::Time::getMillisecondCounter();
    // Reserves 3000 names, one for each millisecond from now on. The time spent creating them
    // counts against that window, and the quarantine call must fall inside it to meet a taken
    // name.
    for (juce::uint32 ms = now; ms < now + 3000; ++ms)
        ASSERT_TRUE((dir / ("midi-cc-map.xml.corrupt-" + juce::String(ms))).create().wasOk());
    quarantineUnreadableFile(f, "MIDI MAP (CCs)");
    ASSERT_EQ(log.getLines().size(), 1);
    EXPECT_TRUE(log.getLines()[0].endsWith("_2")) << log.getLines()[0];
    EXPECT_TRUE(log.getLines()[0].startsWith("MIDI MAP (CCs): arquivo ILEGIVEL; copia em midi-cc-map.xml.corrupt-"));
}

// The guard looks at the main file and the last-good copy of both maps, so one newer file among
// the four is enough. The root name must match, and the text must parse before its schema number
// counts.
TEST(SchemaGuard, SchemaTwoIsNewerTheSameFileDamagedIsNot)
{
    tavreltest::TempDir dir;
    const auto cc = dir / "midi-cc-map.xml";
    const auto notes = dir / "midi-note-map.xml";
    EXPECT_FALSE(hasFutureMidiMapSchema(cc, notes));
    writeRaw(notes, validNotes);
    EXPECT_FALSE(fileHasFutureSchema("NOTEMAP", notes));
    writeRaw(lastGoodFileFor(notes), "<NOTEMAP schema=\"2\" anything=\"new\"><FUTURE/></NOTEMAP>");
    EXPECT_TRUE(fileHasFutureSchema("NOTEMAP", lastGoodFileFor(notes)));
    EXPECT_FALSE(fileHasFutureSchema("MIDIMAP", lastGoodFileFor(notes)));
    EXPECT_TRUE(hasFutureMidiMapSchema(cc, notes));
    // FUTURE is not closed here, so the text is malformed. It counts as damage although it still
    // says schema 2, which leaves it open to repair instead of protecting it.
    writeRaw(lastGoodFileFor(notes), "<NOTEMAP schema=\"2\"><FUTURE></NOTEMAP>");
    EXPECT_FALSE(hasFutureMidiMapSchema(cc, notes));
    writeRaw(cc, "<MIDIMAP schema=\"3\"/>");
    EXPECT_TRUE(hasFutureMidiMapSchema(cc, notes));
    EXPECT_EQ(lastGoodFileFor(cc).getFileName(), "midi-cc-map.xml.last-good");
}

TEST(LastGood, RefreshCopiesOnlyAValidMainFileByteForByte)
{
    tavreltest::TempDir dir;
    const auto f = dir / "midi-note-map.xml";
    const auto copy = lastGoodFileFor(f);
    // No main file exists yet, so there is nothing to copy.
    EXPECT_FALSE(refreshLastGoodCopy(f, copy, "NOTEMAP", "NOTE", {}));
    writeRaw(f, validNotes);
    ASSERT_TRUE(refreshLastGoodCopy(f, copy, "NOTEMAP", "NOTE", {}));
    EXPECT_EQ(readRaw(copy), readRaw(f));
    // A legacy root passes the lenient check but is never copied.
    writeRaw(f, "<NOTEMAP><NOTE source=\"k\" channel=\"1\" note=\"1\" action=\"4\"/></NOTEMAP>");
    EXPECT_FALSE(refreshLastGoodCopy(f, copy, "NOTEMAP", "NOTE", {}));
    // A refused refresh leaves the earlier good copy untouched, which is what a later repair
    // depends on.
    EXPECT_EQ(readRaw(copy).toString(), validNotes);
}

// The main file breaks off inside an attribute, so the root comes from the copy and the copy's
// text is also written back over the main file.
TEST(LastGood, DamagedMainIsRepairedFromAValidCopy)
{
    tavreltest::TempDir dir;
    const auto f = dir / "midi-note-map.xml";
    const auto copy = lastGoodFileFor(f);
    writeRaw(f,
             "<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"><NOTE source=\"midi:k\" chan");
    writeRaw(copy, validNotes);
    const auto root = loadMapWithLastGoodRepair(f, copy, "NOTEMAP", "NOTE", {});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumChildElements(), 1);
    EXPECT_EQ(readRaw(f).toString(), validNotes);

    // Both damaged: nothing, and nothing rewritten.
    writeRaw(f, "\xff\xfe<");
    // Well-formed XML with the right root and schema, but without the complete and entryCount
    // attributes, so it cannot serve as a repair source.
    writeRaw(copy, "<NOTEMAP schema=\"1\"/>");
    EXPECT_EQ(loadMapWithLastGoodRepair(f, copy, "NOTEMAP", "NOTE", {}), nullptr);
    EXPECT_EQ(readRaw(f).toString(), "\xff\xfe<");
    // An unreadable main file (a folder) gives nothing at once.
    f.deleteFile();
    // The valid copy written next must not be used: a folder at the main path is not damaged
    // content, and a repair would have to replace it.
    f.createDirectory();
    writeRaw(copy, validNotes);
    EXPECT_EQ(loadMapWithLastGoodRepair(f, copy, "NOTEMAP", "NOTE", {}), nullptr);
    EXPECT_TRUE(f.isDirectory());
}
} // namespace
