// The picker preferences file: the byte layout, the damaged-file rules (lists empty,
// file set aside, never fatal) and the list keeping.
#include "LibrarySandbox.h"

#include "library/PickerPreferences.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock bytes(std::initializer_list<int> ints, std::initializer_list<const char*> texts = {})
{
    juce::MemoryOutputStream out;
    for (int v : ints)
        out.writeInt(v);
    for (auto* t : texts)
    {
        out.write(t, std::strlen(t));
        out.writeByte(0);
    }
    return out.getMemoryBlock();
}

PickerPreferences loaded(const juce::MemoryBlock& data)
{
    PickerPreferences p;
    p.favourites.add("before");
    p.loadFromData(data.getData(), data.getSize());
    return p;
}
} // namespace

TEST(PickerPreferences, LayoutRoundTrip)
{
    PickerPreferences p;
    p.favourites = { "TAVREL LIVE|Grand", "SOUNDFONTS|Tim" };
    p.recents = { "TAVREL LIVE|Pad" };
    const auto data = p.toData();
    // magic "FRPT", version 1, 2 favourites, then 1 recent.
    EXPECT_EQ(juce::String::fromUTF8((const char*) data.getData(), 4), "FRPT");
    const auto expected = bytes({ 0x54505246, 1, 2 }, { "TAVREL LIVE|Grand", "SOUNDFONTS|Tim" });
    EXPECT_EQ(0, std::memcmp(data.getData(), expected.getData(), expected.getSize()));
    auto back = loaded(data);
    EXPECT_EQ(back.favourites, p.favourites);
    EXPECT_EQ(back.recents, p.recents);
}

TEST(PickerPreferences, DamagedAndShortData)
{
    // Favourites count 1025: both lists empty.
    auto p = loaded(bytes({ 0x54505246, 1, 1025 }));
    EXPECT_TRUE(p.favourites.isEmpty() && p.recents.isEmpty());
    // Magic and version only: both empty; the missing count reads as 0.
    p = loaded(bytes({ 0x54505246, 1 }));
    EXPECT_TRUE(p.favourites.isEmpty() && p.recents.isEmpty());
    // A foreign magic leaves the lists as they were.
    p = loaded(bytes({ 0x12345678, 1, 0, 0 }));
    EXPECT_EQ(p.favourites, juce::StringArray { "before" });
    // 20 recents load as the first 12; empty strings are skipped.
    juce::MemoryOutputStream out;
    out.writeInt(0x54505246);
    out.writeInt(1);
    out.writeInt(2);
    out.write("", 1);
    out.write("fav\0", 4);
    out.writeInt(20);
    for (int i = 0; i < 20; ++i)
    {
        const auto text = "r" + juce::String(i);
        out.write(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1); // with its zero byte
    }
    p = loaded(out.getMemoryBlock());
    EXPECT_EQ(p.favourites, juce::StringArray { "fav" });
    ASSERT_EQ(p.recents.size(), 12);
    EXPECT_EQ(p.recents[0], "r0");
    EXPECT_EQ(p.recents[11], "r11");
}

TEST(PickerPreferences, ListsSurviveARestartAndADamagedFileIsSetAside)
{
    librarytest::Sandbox box;
    {
        PickerPreferences p;
        p.setFavourite("A|x", true);
        p.setFavourite("B|y", true);
        p.setFavourite("A|x", false);
        for (int i = 0; i < 14; ++i)
            p.noteChosen("S|" + juce::String(i));
        p.noteChosen("S|5"); // chosen again: once, at the front
        for (int i = 0; i < 1030; ++i)
            p.setFavourite("F|" + juce::String(i), true);
        EXPECT_EQ(p.favourites.size(), 1031);
        p.save();
    }
    const auto file = box.settings().getChildFile("timbre-picker-preferences.bin");
    ASSERT_TRUE(file.existsAsFile());
    {
        PickerPreferences p;
        p.load();
        ASSERT_EQ(p.favourites.size(), 1024);
        EXPECT_EQ(p.favourites[0], "B|y");
        ASSERT_EQ(p.recents.size(), 12);
        EXPECT_EQ(p.recents[0], "S|5");
        EXPECT_EQ(p.recents[1], "S|13");
        EXPECT_EQ(p.recents.indexOf("S|5", false, 1), -1);
    }
    // A damaged file: not fatal, empty lists, the file kept aside with a log line.
    file.replaceWithText("garbage that is not a preferences file");
    librarytest::LogLines log;
    PickerPreferences p;
    p.load();
    EXPECT_TRUE(p.favourites.isEmpty() && p.recents.isEmpty());
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(file.getSiblingFile("timbre-picker-preferences.bin.damaged").existsAsFile());
    EXPECT_EQ(log.count("BIBLIOTECA: preferencias do seletor danificadas"), 1);
    p.setFavourite("Z|z", true);
    p.save();
    PickerPreferences again;
    again.load();
    EXPECT_EQ(again.favourites, juce::StringArray { "Z|z" });
}
