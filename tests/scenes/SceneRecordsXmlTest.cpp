/*
 * Pins down the scene and setlist records and their XML form. The record tests work on plain
 * values: defaults, removal from a setlist and the page name check. The XML tests feed
 * hand-written text to the readers to show which values are clamped, kept, reset or ignored, and
 * send a slot through writeSceneXml, text and readSceneXml to show what survives. The readers fill
 * a record the caller already holds, so several tests put a value in first to see whether reading
 * keeps or clears it.
 */
#include "scenes/SceneRecords.h"
#include "scenes/SceneXml.h"

#include <gtest/gtest.h>

TEST(SceneRecords, DefaultSlotAndSetlistHoldTheDocumentedValues)
{
    const SceneSlot s;
    EXPECT_FALSE(s.filled);
    EXPECT_DOUBLE_EQ(s.bpm, 120.0);
    EXPECT_DOUBLE_EQ(s.transition, 0.35);
    EXPECT_TRUE(s.punch);
    EXPECT_EQ(s.padKey, -1);
    EXPECT_FLOAT_EQ(s.padGain, 0.9f);
    EXPECT_FLOAT_EQ(s.rvbreturn, 0.72f);
    EXPECT_EQ(s.key, "C");
    EXPECT_EQ(s.meter, "4/4");
    EXPECT_EQ(s.section, "Cena");
    for (const auto& c : s.channels)
    {
        EXPECT_TRUE(c.on);
        EXPECT_FALSE(c.mute);
        // Two thirds is the level that scenedraw::levelText shows as 0.0 dB.
        EXPECT_NEAR(c.vol, 0.6666667f, 1e-6f);
    }
    const SceneSetlist l;
    EXPECT_EQ(l.name, "Culto atual");
    EXPECT_EQ(l.size, 0);
    EXPECT_EQ(l.pos, -1);
}

// One removal: the list and position before it, the index to remove, then the expected return
// value, list and position. For { 2, 5, 2 } at position 2, removing index 2 leaves two entries, so
// the position drops to 1, the new last entry.
struct RemoveCase
{
    std::vector<int> entries;
    int pos, remove;
    bool removed;
    std::vector<int> after;
    int posAfter;
};

TEST(SceneRecords, SetlistRemoveAtKeepsThePositionOnItsEntry)
{
    const RemoveCase cases[] = {
        { { 2, 5, 2 }, 2, 2, true, { 2, 5 }, 1 }, // removed the last, which was current
        { { 2, 5, 2 }, 2, 0, true, { 5, 2 }, 1 }, // removed before the current
        { { 2, 5, 2 }, 0, 1, true, { 2, 2 }, 0 }, // removed after the current
        { { 2, 5, 2 }, 1, 1, true, { 2, 2 }, 1 }, // removed the current, not last: stays
        { { 7 }, 0, 0, true, {}, -1 },            // emptied
        { { 7 }, 0, 1, false, { 7 }, 0 },         // not below size
    };
    for (const auto& c : cases)
    {
        SceneSetlist l;
        l.size = (int) c.entries.size();
        for (size_t i = 0; i < c.entries.size(); ++i)
            l.scenes[i] = c.entries[i];
        l.pos = c.pos;
        EXPECT_EQ(l.removeAt(c.remove), c.removed);
        ASSERT_EQ(l.size, (int) c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(l.scenes[i], c.after[i]);
        EXPECT_EQ(l.pos, c.posAfter);
    }
}

TEST(SceneRecords, PageNamesAreExactly64HexDigits)
{
    // Two characters 32 times make 64. Dropping one and adding "g" gives 64 again, so that case
    // can fail on the digit alone and not on the length.
    const juce::String good64 = juce::String::repeatedString("0a", 32);
    EXPECT_TRUE(isScenePageName(good64));
    EXPECT_TRUE(isScenePageName(good64.toUpperCase()));
    EXPECT_FALSE(isScenePageName(good64.substring(1)));
    EXPECT_FALSE(isScenePageName(good64 + "0"));
    EXPECT_FALSE(isScenePageName(good64.substring(1) + "g"));
    EXPECT_FALSE(isScenePageName({}));
}

TEST(SceneXml, ReadingClampsAndKeepsValuesItCannotRead)
{
    const auto xml = juce::parseXML(
        "<SCENE index=\"3\" filled=\"1\" bpm=\"20\" transition=\"abc\" duration=\"1e40\" song=\"  Hino  \">"
        "<ENGINE sha256=\""
        + juce::String::repeatedString("AB", 32)
        + "\"/>"
          "<MASTER db=\"-12\" autoEq=\" yes\" punch=\"0\"/>"
          "<PAD key=\"40\" gain=\"0.5\"/>"
          "<L i=\"14\" oct=\"1\"/><L i=\"2\" oct=\"-9\" transp=\"30\" on=\"0\" mute=\"7\" vol=\"inf\"/></SCENE>");
    ASSERT_NE(xml, nullptr);
    SceneSlot s;
    // Set before reading: the refused 1e40 has to leave this 12.0 in place, not put a default
    // there.
    s.duration = 12.0;
    readSceneXml(*xml, s, false);
    EXPECT_TRUE(s.filled);
    EXPECT_DOUBLE_EQ(s.bpm, 30.0);
    EXPECT_DOUBLE_EQ(s.transition, 0.35);
    EXPECT_DOUBLE_EQ(s.duration, 12.0);
    EXPECT_EQ(s.song, "Hino");
    EXPECT_EQ(s.engineSha256, juce::String::repeatedString("ab", 32));
    // The has flags tell a value found in the file from a default: punch="0" gives hasPunch true
    // with punch false.
    EXPECT_TRUE(s.hasMaster && s.hasAutoEq && s.autoEq && s.hasPunch && !s.punch);
    EXPECT_FALSE(s.hasLive);
    // Numbers out of range go to the nearest limit: pad key 40 becomes 11, octave -9 becomes -4
    // and transposition 30 becomes 24. The infinite volume is not clamped but leaves the default
    // two thirds.
    EXPECT_EQ(s.padKey, 11);
    EXPECT_FLOAT_EQ(s.padGain, 0.5f);
    EXPECT_FLOAT_EQ(s.padCutoff, 1.0f);
    EXPECT_EQ(s.channels[2].oct, -4);
    EXPECT_EQ(s.channels[2].transp, 24);
    EXPECT_FALSE(s.channels[2].on);
    EXPECT_TRUE(s.channels[2].mute);
    EXPECT_NEAR(s.channels[2].vol, 2.0f / 3.0f, 1e-6f);
    // The element with i="14" names no channel, so its octave 1 must not turn up in another one.
    for (int c = 0; c < kSceneChannels; ++c)
        if (c != 2)
        {
            EXPECT_EQ(s.channels[(size_t) c].oct, 0);
        }
}

TEST(SceneXml, AnEmptySlotIsTenAttributesAndReadsBackAsDefaults)
{
    juce::XmlElement root("LIVESCENES");
    SceneSlot empty;
    empty.channels[4].vol = 0.1f; // not written for an empty slot
    writeSceneXml(root, empty, 6);
    auto* e = root.getChildElement(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getNumAttributes(), 10);
    EXPECT_EQ(e->getNumChildElements(), 0);
    SceneSlot back;
    readSceneXml(*e, back, false);
    EXPECT_FALSE(back.filled);
    EXPECT_NEAR(back.channels[4].vol, 2.0f / 3.0f, 1e-6f);
}

TEST(SceneXml, FilledSlotSurvivesTheRoundTrip)
{
    SceneSlot s;
    s.filled = true;
    s.name = "Abertura";
    s.savedAt = "2026-12-14T08:00:00.000-03:00";
    s.engineSha256 = juce::String::repeatedString("3f", 32);
    s.hasLive = true;
    s.gain = 0.8f;
    s.gtransp = -2;
    s.hasMaster = s.hasPunch = true;
    s.masterDb = -6.5f;
    s.punch = false;
    s.padKey = 7;
    // The ampersand and the quotes have to be escaped in an attribute, which the trip through text
    // below puts to the test.
    s.channels[13].timbre = "Piano & \"Cordas\"";
    s.channels[13].send = 0.25f;
    s.channels[0].mute = true;
    juce::XmlElement root("R");
    writeSceneXml(root, s, 9);
    SceneSlot back;
    // The parsed document is a temporary that lives until this statement ends, long enough for the
    // reader to use its child.
    readSceneXml(*juce::parseXML(root.toString())->getChildElement(0), back, false);
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.savedAt, s.savedAt);
    EXPECT_EQ(back.engineSha256, s.engineSha256);
    EXPECT_FLOAT_EQ(back.gain, 0.8f);
    EXPECT_EQ(back.gtransp, -2);
    EXPECT_FLOAT_EQ(back.masterDb, -6.5f);
    EXPECT_FALSE(back.hasAutoEq);
    EXPECT_FALSE(back.punch);
    EXPECT_EQ(back.padKey, 7);
    EXPECT_EQ(back.channels[13].timbre, s.channels[13].timbre);
    EXPECT_FLOAT_EQ(back.channels[13].send, 0.25f);
    EXPECT_TRUE(back.channels[0].mute);
}

TEST(SceneXml, SetlistPositionsWithoutAnEntryHoldZero)
{
    const auto xml = juce::parseXML("<LIVESCENES><SETLIST name=\" \" size=\"3\" pos=\"5\">"
                                    "<S i=\"0\" scene=\"4\"/><S i=\"2\" scene=\"9\"/><S i=\"1\" scene=\"12\"/>"
                                    "<S i=\"3\" scene=\"1\"/></SETLIST></LIVESCENES>");
    SceneSetlist l;
    // An old entry that must not survive: scene 12 is refused for position 1, which then holds 0
    // and not 8. The entry at i="3" is outside the size of 3 and is ignored too.
    l.scenes[1] = 8;
    readSetlistXml(*xml, l);
    EXPECT_EQ(l.name, "Culto atual");
    EXPECT_EQ(l.size, 3);
    EXPECT_EQ(l.pos, -1);
    EXPECT_EQ(l.scenes[0], 4);
    EXPECT_EQ(l.scenes[1], 0);
    EXPECT_EQ(l.scenes[2], 9);
    EXPECT_EQ(l.scenes[3], 0);

    juce::XmlElement none("LIVESCENES");
    writeSetlistXml(none, SceneSetlist());
    EXPECT_NE(none.getChildByName("SETLIST"), nullptr); // the default name is content
    SceneSetlist unnamed;
    unnamed.name = "  ";
    juce::XmlElement empty("LIVESCENES");
    writeSetlistXml(empty, unnamed);
    EXPECT_EQ(empty.getChildByName("SETLIST"), nullptr);
}

TEST(SceneXml, AnEmptySlotReadsNoPageOrMixerValues)
{
    // Found by the fuzzer: a page named under an empty slot was kept in memory
    // and lost at the next write.
    const auto xml = juce::parseXML("<SCENE index=\"9\" filled=\"0\" name=\"Nove\" bpm=\"90\" savedAt=\"ontem\">"
                                    "<ENGINE sha256=\""
                                    + juce::String::repeatedString("5a", 32)
                                    + "\"/>"
                                      "<LIVE gain=\"0.1\"/><L i=\"0\" vol=\"0.1\"/></SCENE>");
    SceneSlot s;
    // Reading an empty slot has to clear this page name as well as ignore the one in the file,
    // while the scene's name and tempo are still read.
    s.engineSha256 = juce::String::repeatedString("11", 32);
    readSceneXml(*xml, s, false);
    EXPECT_FALSE(s.filled);
    EXPECT_EQ(s.name, "Nove");
    EXPECT_DOUBLE_EQ(s.bpm, 90.0);
    EXPECT_TRUE(s.engineSha256.isEmpty());
    EXPECT_TRUE(s.savedAt.isEmpty());
    EXPECT_FALSE(s.hasLive);
    EXPECT_NEAR(s.channels[0].vol, 2.0f / 3.0f, 1e-6f);
}
