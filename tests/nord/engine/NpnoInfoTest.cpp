/*
 * Builds small piano files in memory and checks what the reader draws from their header, name
 * field and tables. Most checks pair two helpers: pianoHead() makes the bytes and info() parses
 * them under a chosen file name, so a case spells out only the fields it cares about. The cache
 * test writes the same kind of bytes to disk, and the malformed cases cut or overwrite a finished
 * buffer, which relies on the fixed offsets of the writer in NpnoTestWriter.h.
 */
#include "NpnoTestWriter.h"

#include "nord/engine/formats/NpnoInfo.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace tavreldaw::nord;

namespace
{
// One silent stereo stroke of ten frames is enough for the tables to report a stroke count of 1.
// The default model type 5 reads as Grand.
std::vector<std::uint8_t> pianoHead(const char* storedName, std::uint16_t version = 0, std::uint8_t modelType = 5,
                                    std::uint8_t family = 0)
{
    nordtest::PianoFile f;
    f.storedName = storedName;
    f.headerVersion = version;
    f.modelType = modelType;
    f.familyCode = family;
    f.modelCode2 = 9;
    f.strokes.push_back(nordtest::PianoStroke {});
    f.strokes.back().samples[0].assign(10, 0);
    f.strokes.back().samples[1].assign(10, 0);
    return f.bytes();
}

NpnoInfo info(const std::vector<std::uint8_t>& b, const char* fileName = "x.npno")
{
    return readNpnoInfo(b.data(), b.size(), juce::String::fromUTF8(fileName));
}

const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
} // namespace

TEST(NpnoInfo, NameSizeModelAndDisplay)
{
    // The stored name splits at the '#' into name and variant, and the variant's last word gives
    // the size. The model name equals the name here, and the display name leaves it out; the Tines
    // case below, where they differ, shows it.
    const auto i = info(pianoHead("Yamaha C7 # yac7 ver2 3.12 XL", 1248, 5, 0));
    ASSERT_TRUE(i.valid);
    EXPECT_EQ(i.name, "Yamaha C7");
    EXPECT_EQ(i.variant, "yac7 ver2 3.12 XL");
    EXPECT_EQ(i.sizeTag, "XL");
    EXPECT_EQ(i.sizeIndex, 4);
    EXPECT_EQ(i.modelName, "Yamaha C7");
    EXPECT_EQ(i.category, "Grand");
    EXPECT_EQ(i.categoryIndex, 0);
    EXPECT_EQ(i.versionText, "v3.12");
    EXPECT_EQ(i.getDisplayName(), "Grand" + dot + "XL" + dot + "v3.12");
    EXPECT_EQ(i.modelCode2, 9);
    EXPECT_EQ(i.identifier, 0x1234567u);
    EXPECT_EQ(i.channels, 2);
    EXPECT_EQ(i.strokeCount, 1);

    // A version word at the end hides the size word: the file name gives it.
    const auto v = info(pianoHead("Grand # yac7 XL v3.12"), "ABC Med.npno");
    EXPECT_EQ(v.sizeTag, "Med");
    EXPECT_EQ(v.modelName, "yac7 XL v3.12");

    const auto fromFile = info(pianoHead("Grand"), "Grand Lrg.npno");
    EXPECT_EQ(fromFile.sizeTag, "Lrg");
    EXPECT_EQ(fromFile.sizeIndex, 3);

    const auto model = info(pianoHead("Tines # Mk1 Suitcase Sml", 0, 2));
    EXPECT_EQ(model.modelName, "Rhodes Mk I Suitcase");
    EXPECT_EQ(model.getDisplayName(), "EPiano" + dot + "Rhodes Mk I Suitcase" + dot + "Sml");

    // A stored name of spaces counts as empty. The file name then stands in, losing its extension
    // and repeated spaces but keeping the directory part.
    EXPECT_EQ(info(pianoHead("  "), "Pianos/Soft   Grand.npno").name, "Pianos/Soft Grand");
}

TEST(NpnoInfo, RenamesVersionTextsAndCategories)
{
    for (const char* n : { "Studio Grand2", "studio grand2" })
        EXPECT_EQ(info(pianoHead(n)).name, "Studio Grand 2");
    EXPECT_EQ(info(pianoHead("Mozart FortePno")).name, "Mozart Fortepiano");

    struct Version { std::uint16_t word; const char* text; };
    // The larger words follow word / 400 (1240 gives 3.1, 1000 gives 2.5) and the smaller ones
    // word / 100 (312 gives 3.12). 999 and 1000 sit on either side of the switch, and 99 gives no
    // text.
    for (const auto& c : { Version { 1248, "v3.12" }, Version { 1240, "v3.1" }, Version { 99, "" }, Version { 312, "v3.12" },
                           Version { 1000, "v2.5" }, Version { 999, "v9.99" } })
        EXPECT_EQ(info(pianoHead("G", c.word)).versionText, c.text) << c.word;

    struct Category { std::uint8_t model, family; const char* name; int index; };
    // With model type 0 the family decides, as in 0/1 and 0/4. The index is coarser than the name:
    // Layer EP and Digital share 5, Mallet and Misc share 7.
    for (const auto& c : { Category { 1, 0, "CP80", 2 }, Category { 3, 5, "Wurlitzer", 4 }, Category { 7, 0, "Harpsichord", 6 },
                           Category { 15, 0, "Layer EP", 5 }, Category { 16, 0, "Mallet", 7 }, Category { 0, 1, "Upright", 1 },
                           Category { 9, 5, "Misc", 7 }, Category { 0, 4, "Digital", 5 }, Category { 12, 9, "Grand", 0 } })
    {
        const auto i = info(pianoHead("P", 0, c.model, c.family));
        EXPECT_EQ(i.category, c.name) << (int) c.model << "/" << (int) c.family;
        EXPECT_EQ(i.categoryIndex, c.index);
    }

    struct Model { const char* in; const char* out; };
    // Case and repeated spaces do not hinder a match. The version word is dropped, while EP is
    // kept, and unknown text comes back unchanged.
    for (const auto& c : { Model { "stw 130", "Steinway K-132" }, Model { "YAC7  ver2", "Yamaha C7" }, Model { "MK2", "Rhodes Mk II" },
                           Model { "mk5 EP", "Rhodes Mk V EP" }, Model { "200a amp", "Wurlitzer 200A Amped" }, Model { "", "" },
                           Model { "Something", "Something" } })
        EXPECT_EQ(expandNpnoModelName(c.in), c.out) << c.in;
}

TEST(NpnoInfo, InvalidInputs)
{
    auto b = pianoHead("G");
    // 192 bytes is the shortest accepted buffer. The stroke count lies at 32 + 1568 = 1600, past
    // that end, so it stays 0 and the channel count stays at 2.
    EXPECT_FALSE(readNpnoInfo(b.data(), 191, "x").valid);
    EXPECT_TRUE(readNpnoInfo(b.data(), 192, "x").valid); // a short chunk is still valid, without counts
    EXPECT_EQ(readNpnoInfo(b.data(), 192, "x").strokeCount, 0);
    EXPECT_EQ(readNpnoInfo(b.data(), 192, "x").channels, 2);
    EXPECT_FALSE(readNpnoInfo(nullptr, 4096, "x").valid);
    EXPECT_FALSE(info({}).getDisplayName().isNotEmpty());

    // The chunk may start at byte 128 but not at 130, where both functions fail to find it.
    nordtest::PianoFile far;
    far.chunkOffset = 130;
    far.strokes.push_back(nordtest::PianoStroke {});
    const auto f = far.bytes();
    EXPECT_FALSE(info(f).valid);
    EXPECT_FALSE(findCnspChunk(f.data(), f.size()).has_value());
    nordtest::PianoFile last;
    last.chunkOffset = 128;
    const auto l = last.bytes();
    EXPECT_EQ(findCnspChunk(l.data(), l.size()), std::optional<std::size_t>(128));

    auto tag = b;
    std::memcpy(tag.data() + 8, "nsmp", 4);
    EXPECT_FALSE(info(tag).valid);
    std::memcpy(tag.data() + 8, "NPDL", 4);
    EXPECT_TRUE(info(tag).valid);
}

TEST(NpnoInfo, FileCacheKeepsValidInfosByPathSizeAndTime)
{
    tavreltest::TempDir dir;
    const auto file = dir.file().getChildFile("Cached Grand.npno");
    const auto first = pianoHead("First Grand");
    ASSERT_TRUE(file.replaceWithData(first.data(), first.size()));
    // The time is set after each write because writing changes it, and the cache compares it.
    ASSERT_TRUE(file.setLastModificationTime(juce::Time(1'700'000'000'000LL)));
    EXPECT_EQ(readNpnoInfoFromFile(file).name, "First Grand");

    // Same size and time: the cached info answers, not the new bytes.
    const auto second = pianoHead("Other Grand");
    // The name sits in a fixed 96-byte field, so both files have one size and only the time can
    // tell them apart.
    ASSERT_EQ(second.size(), first.size());
    ASSERT_TRUE(file.replaceWithData(second.data(), second.size()));
    ASSERT_TRUE(file.setLastModificationTime(juce::Time(1'700'000'000'000LL)));
    EXPECT_EQ(readNpnoInfoFromFile(file).name, "First Grand");
    ASSERT_TRUE(file.setLastModificationTime(juce::Time(1'700'000'005'000LL)));
    EXPECT_EQ(readNpnoInfoFromFile(file).name, "Other Grand");

    // An invalid info is not kept: the file is read again once it is good.
    const auto bad = dir.file().getChildFile("Bad.npno");
    std::vector<std::uint8_t> junk(first.size(), 0);
    ASSERT_TRUE(bad.replaceWithData(junk.data(), junk.size()));
    ASSERT_TRUE(bad.setLastModificationTime(juce::Time(1'700'000'000'000LL)));
    EXPECT_FALSE(readNpnoInfoFromFile(bad).valid);
    ASSERT_TRUE(bad.replaceWithData(first.data(), first.size()));
    ASSERT_TRUE(bad.setLastModificationTime(juce::Time(1'700'000'000'000LL)));
    EXPECT_TRUE(readNpnoInfoFromFile(bad).valid);
    EXPECT_FALSE(readNpnoInfoFromFile(dir.file().getChildFile("Missing.npno")).valid);
}

TEST(NpnoInfo, MalformedUtf8NameIsReadByteByByte)
{
    // A lead byte at the end of the stored name announcing bytes that are not
    // there (found by the piano file fuzzer: read past the buffer).
    nordtest::PianoFile f;
    f.storedName = std::string("Grand ") + "\xF4\x80";
    f.strokes.push_back(nordtest::PianoStroke {});
    auto b = f.bytes();
    // The name field covers bytes 60 to 155: six of "Grand ", two of the broken sequence and 88 of
    // 0xE1, so 96 characters when each byte counts alone. The buffer is then cut at 160 and filled
    // with 0xE1 up to 192, the shortest length the reader takes.
    b.resize(192 + 32);
    std::memset(b.data() + 32 + 28 + 8, 0xE1, 96 - 8); // 96 name bytes without a zero
    b.resize(32 + 128);
    b.resize(192, 0xE1);
    const auto i = readNpnoInfo(b.data(), b.size(), "x.npno");
    ASSERT_TRUE(i.valid);
    EXPECT_TRUE(i.name.startsWith("Grand ")) << i.name;
    EXPECT_EQ(i.name.length(), 96);
}
