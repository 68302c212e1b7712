// The SoundFont folder's listing checks each file as a load does: a file above
// 512 MiB, or one that does not begin as a RIFF "sfbk" form (a text file named
// ".sf2", a wave file), is listed with the reason instead of as installed.
#include "library/EngineSoundChoices.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// A RIFF header of the given form type and declared size, then some bytes.
juce::MemoryBlock riffHeader(const char* form)
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    out.writeInt(1000);
    out.write(form, 4);
    out.write("LIST\0\0\0\0", 8);
    return out.getMemoryBlock();
}
} // namespace

TEST(SoundFontListing, FilesALoadWouldRefuseAreListedWithTheReason)
{
    tavreltest::TempDir dir;
    const auto folder = dir / "SoundFonts";
    folder.createDirectory();
    const auto writeBytes = [&](const char* name, const juce::MemoryBlock& bytes) {
        ASSERT_TRUE((folder.getChildFile(name)).replaceWithData(bytes.getData(), bytes.getSize()));
    };
    writeBytes("Bom.sf2", riffHeader("sfbk"));
    writeBytes("Onda.sf2", riffHeader("WAVE"));
    writeBytes("Curto.sf2", juce::MemoryBlock("RIFF", 4));
    ASSERT_TRUE(folder.getChildFile("Texto.sf2").replaceWithText("isto nao e um banco de sons\n"));
    // Sparse: one byte above the cap costs no disk space.
    writeBytes("Grande.sf2", riffHeader("sfbk"));
    std::filesystem::resize_file(folder.getChildFile("Grande.sf2").getFullPathName().toStdString(),
                                 512ull * 1024 * 1024 + 1);

    EngineSoundChoices choices;
    choices.rescanSoundFonts(folder);
    const auto notSoundFont = juce::String::fromUTF8("O arquivo n\xc3\xa3o \xc3\xa9 um SoundFont 2 (.sf2) v\xc3\xa1lido.");
    const auto tooLarge = juce::String("O arquivo SoundFont passa do limite de 512 MB e foi recusado.");
    struct Case { const char* name; juce::String refusal; };
    const Case cases[] = {
        { "Bom", {} }, { "Curto", notSoundFont }, { "Grande", tooLarge }, { "Onda", notSoundFont }, { "Texto", notSoundFont },
    };
    const auto entries = choices.soundFontEntries();
    ASSERT_EQ(entries.size(), std::size(cases) + 1); // and the import action
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(entries[i].name, cases[i].name);
        EXPECT_EQ(entries[i].refusal, cases[i].refusal) << cases[i].name;
        if (cases[i].refusal.isNotEmpty())
            EXPECT_EQ(entries[i].subtitle, cases[i].refusal) << cases[i].name;
        else
            EXPECT_EQ(entries[i].subtitle, juce::String::fromUTF8("SoundFont \xc2\xb7 SF2"));
    }

    // The picker's rows carry the reason to the row that draws it.
    TimbrePickerModel model;
    model.setEntries(entries);
    model.rebuildRows({}, {});
    int refused = 0;
    for (const auto& r : model.rows)
        refused += r.refusal.isNotEmpty() ? 1 : 0;
    EXPECT_EQ(refused, 4);
}
