// The piano files the sound reloads choose among: found three folders deep,
// at most 400, each with its header's name, piano type and size tier (a file
// whose header cannot be read under its file name).
#include "NordSoundFiles.h"

#include "engine/sources/NordPianoFiles.h"

#include <gtest/gtest.h>

namespace
{
using namespace nordsound;

struct Expected
{
    const char* path; // below the first folder
    const char* name;
    int type, size;
};
} // namespace

TEST(NordPianoFiles, ListsThePianoFilesOfTheFoldersWithTheirHeaders)
{
    IsolatedHome isolated;
    const auto first = isolated.home / "first";
    const auto many = isolated.home / "many";
    // Header names written by the fixture, a size word after the "#" or in the
    // file name, and the model byte as the piano type.
    ASSERT_TRUE(write(first.getChildFile("Royal Grand.npno"), pianoBytes(kGrandId, "Royal Grand#XL", 5, 1500.0, 0.05)));
    ASSERT_TRUE(write(first.getChildFile("Stage/Amped Tines.NPNO"),
                      pianoBytes(kUprightId, "Amped Tines#Med", 2, 1500.0, 0.05)));
    ASSERT_TRUE(write(first.getChildFile("Pianos/Uprights/Old/Deep Upright Lrg.npno"),
                      pianoBytes(0xBE2E, "", 6, 1500.0, 0.05)));
    ASSERT_TRUE(write(first.getChildFile("Pianos/Uprights/Old/Older/Too Deep.npno"),
                      pianoBytes(0xBE3F, "Too Deep", 5, 1500.0, 0.05)));
    ASSERT_TRUE(first.getChildFile("Broken Grand.npno").replaceWithText("not a piano file"));
    ASSERT_TRUE(write(first.getChildFile("Warm Pad.nsmp4"), sampleBytes()));
    // Four levels down and other kinds of sound file are left out; of 404 piano
    // files 400 are taken.
    ASSERT_TRUE(many.createDirectory());
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(many.getChildFile(juce::String::formatted("p%03d.npno", i)).replaceWithText("x"));

    const auto found = NordPianoFiles::list({ first, isolated.home / "missing", many });
    const Expected expected[] = {
        { "Broken Grand.npno", "Broken Grand", 0, 0 },
        { "Royal Grand.npno", "Royal Grand", 5, 4 },
        { "Pianos/Uprights/Old/Deep Upright Lrg.npno", "Deep Upright Lrg", 6, 3 },
        { "Stage/Amped Tines.NPNO", "Amped Tines", 2, 2 },
    };
    const auto own = std::size(expected);
    ASSERT_EQ(found.size(), (size_t) NordPianoFiles::kMaximumFiles) << "400 files at most";
    for (size_t i = 0; i < own; ++i)
    {
        EXPECT_EQ(found[i].file, first.getChildFile(expected[i].path)) << i;
        EXPECT_EQ(found[i].name, expected[i].name) << i;
        EXPECT_EQ(found[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(found[i].size, expected[i].size) << expected[i].name;
    }
    EXPECT_EQ(found[own].file, many.getChildFile("p000.npno"));
    EXPECT_EQ(found.back().file, many.getChildFile(juce::String::formatted(
                                     "p%03d.npno", (int) (NordPianoFiles::kMaximumFiles - own - 1))));
    // The default piano among them: the royal grand (950 + 12 x 4).
    EXPECT_EQ(SoundReloads::findNordPianoFileForName({}, found), first.getChildFile("Royal Grand.npno"));

    EXPECT_TRUE(NordPianoFiles::list({ isolated.home / "missing" }).empty());
}
