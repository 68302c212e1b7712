// The sample-pad editor's import of a stage-keyboard file: which row of the
// list stands for it (a table of rows against one imported file), and the
// folder of a file from elsewhere joining the user's stage-keyboard folders.
#include "nord/memory/NordProgramMemory.h"
#include "pads/ui/NordPadFormats.h"
#include "pads/ui/SamplePadRows.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(NordPadImportRow, TheRowOfTheImportedFileIsFoundByTitleOrFileAndDescription)
{
    const juce::File file("/home/u/Downloads/Strings Pad.nsmp4");
    const juce::File other("/home/u/Nord/Other.nsmp4");
    auto row = [](const juce::String& title, const juce::StringArray& files) {
        TimbreEntry e;
        e.name = title;
        e.files = files;
        return e;
    };
    struct Case
    {
        const char* why;
        TimbreEntry entry;
        juce::String key, description;
        bool matches;
    };
    const Case cases[] = {
        { "no files, same title", row("Strings Pad", {}), "", "", true },
        { "no files, other title", row("Strings", {}), "", "", false },
        { "the file, no description", row("Anything", { file.getFullPathName() }), "k", "", true },
        { "the file, same key", row("Anything", { file.getFullPathName() }), "e#SYNTH=1", "e#SYNTH=1", true },
        { "the file, other key, other title", row("Anything", { file.getFullPathName() }), "e#SYNTH=2", "e#SYNTH=1",
          false },
        { "the file, other key, same title", row("Strings Pad", { file.getFullPathName() }), "x", "e#SYNTH=1", true },
        { "another file, same title", row("Strings Pad", { other.getFullPathName() }), "", "", true },
        { "another file, other title", row("Other", { other.getFullPathName() }), "", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(samplepadrows::standsForImportedFile(c.entry, c.key, file, c.description, "Strings Pad"), c.matches)
            << c.why;
    auto import = samplepadrows::makeImportEntry();
    import.name = "Strings Pad";
    EXPECT_FALSE(samplepadrows::standsForImportedFile(import, "", file, "", "Strings Pad")) << "never the import row";
}

// The standard table registers the folder tree of a file imported from
// elsewhere as one of the user's stage-keyboard folders; a file inside the
// Nord folder adds nothing.
TEST(NordPadImportRow, TheStandardTableRemembersTheFolderOfAFileFromElsewhere)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName());
    const auto formats = NordPadFormats::standard();
    ASSERT_TRUE(formats.rememberUserFolder != nullptr);
    ASSERT_TRUE(formats.registerLibraryRoot != nullptr);

    const auto inside = NordProgramMemory::nordFolder().getChildFile("Pad.nsmp4");
    ASSERT_TRUE(inside.replaceWithText("x"));
    formats.rememberUserFolder(inside);
    EXPECT_TRUE(NordProgramMemory::loadUserFolders().isEmpty());

    const auto outside = (dir / "Downloads").getChildFile("Strings Pad.nsmp4");
    ASSERT_TRUE(outside.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(outside.replaceWithText("x"));
    formats.rememberUserFolder(outside);
    EXPECT_EQ(NordProgramMemory::loadUserFolders(),
              juce::StringArray { outside.getParentDirectory().getFullPathName() });
}
