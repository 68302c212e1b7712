#include "shell/ChordReading.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

namespace
{
juce::String u8(const char* t)
{
    return juce::String::fromUTF8(t);
}
const char* const dot = "  \xc2\xb7  ";

int maskOf(std::initializer_list<int> pcs)
{
    int m = 0;
    for (int pc : pcs)
        m |= 1 << pc;
    return m;
}

struct ShapeCase
{
    std::initializer_list<int> pcs;
    int bass, preferred;
    int kind;
    const char* name;
    const char* description;
};

// Worked readings: the symbol and description a player expects for each set.
const ShapeCase shapeCases[] = {
    { { 0, 4, 7 }, 0, -1, 3, "C", "Acorde" },
    { { 0, 4, 7 }, 4, -1, 3, "C/E", "Inversão" },
    { { 0, 4, 7, 9 }, 0, -1, 3, "C6", "Acorde" },
    { { 0, 4, 7, 9 }, 9, -1, 3, "Am7", "Acorde" },
    { { 0, 4, 10 }, 0, -1, 3, "C7", "Quinta omitida" },
    { { 0, 7 }, 0, -1, 3, "C5", "Power chord" },
    { { 0, 7 }, 7, -1, 3, "C5/G", "Power chord" },
    { { 0, 4 }, 0, -1, 2, "C + E", "3ª maior" },
    { { 1, 4, 8 }, 1, -1, 3, "C#m", "Acorde" },
    { { 8, 11, 3 }, 8, -1, 3, "G#m", "Acorde" },
    { { 1, 5, 8 }, 1, -1, 3, "Db", "Acorde" },
    { { 8, 0, 3 }, 8, -1, 3, "Ab", "Acorde" },
    { { 2, 6, 9, 0 }, 6, -1, 3, "D7/F#", "Inversão" },
    { { 0, 1, 2 }, 0, -1, 4, "Notas", "Conjunto de notas" },
    { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 0, -1, 4, "Cluster", "Conjunto de notas" },
    { { 3 }, 3, -1, 1, "Eb", "Nota" },
    { { 0, 4, 7, 10, 1 }, 0, -1, 3, "C7(b9)", "Acorde" },
    { { 0, 4, 7, 10, 3 }, 0, -1, 3, "C7(#9)", "Acorde" },
    { { 0, 3, 6, 10 }, 0, -1, 3, "Cm7b5", "Acorde" },
    { { 7, 11, 2, 5, 8, 3 }, 7, -1, 3, "G7(b9,b13)", "Acorde" },
    // The dictionary's F#7(#11) outscores the dominant family built on the bass
    // C (C7(b9,b5): 307 + 100 + 1 - 6 = 402 against 80 + 500); the bass is
    // spelled as the chord's raised fourth.
    { { 0, 4, 10, 1, 6 }, 0, -1, 3, "F#7(#11)/B#", "Inversão" },
    // The preferred root keeps winning against a reading up to 23 points better.
    { { 0, 4, 7, 9 }, 0, 9, 3, "C6", "Acorde" },
    { { 0, 4, 7, 9 }, 4, 9, 3, "Am7/E", "Inversão" },
};
} // namespace

class ChordShape : public ::testing::TestWithParam<ShapeCase>
{};

TEST_P(ChordShape, NamesTheSet)
{
    const auto& c = GetParam();
    const auto r = describeChordShape(maskOf(c.pcs), c.bass, c.preferred);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.name, u8(c.name));
    EXPECT_EQ(r.description, u8(c.description));
    EXPECT_EQ(r.pitchClassMask, maskOf(c.pcs));
    EXPECT_EQ(r.bass, c.bass);
}

INSTANTIATE_TEST_SUITE_P(Readings, ChordShape, ::testing::ValuesIn(shapeCases));

TEST(ChordReading, FreshReadingAndEmptySet)
{
    const ChordReading fresh;
    EXPECT_EQ(fresh.kind, 0);
    EXPECT_EQ(fresh.root, -1);
    EXPECT_EQ(fresh.bass, -1);
    const auto r = describeChordShape(0x1000, 3, -1); // bits above 11 do not count
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.pitchClassMask, 0);
    EXPECT_EQ(r.bass, -1);
    EXPECT_TRUE(r.name.isEmpty());
}

TEST(ChordReading, NotesAreSpelledForTheChord)
{
    auto c = describeChordShape(maskOf({ 0, 4, 7 }), 0, -1);
    EXPECT_EQ(c.notes, "C" + u8(dot) + "E" + u8(dot) + "G");
    EXPECT_EQ(c.root, 0);
    EXPECT_FALSE(c.fifthOmitted);

    // Listed from the root, not the bass.
    auto d7 = describeChordShape(maskOf({ 2, 6, 9, 0 }), 6, -1);
    EXPECT_EQ(d7.notes, "D" + u8(dot) + "F#" + u8(dot) + "A" + u8(dot) + "C");
    EXPECT_EQ(d7.root, 2);

    // Db major: third F, fifth Ab; C# minor: third E, fifth G#.
    EXPECT_EQ(describeChordShape(maskOf({ 1, 5, 8 }), 1, -1).notes, "Db" + u8(dot) + "F" + u8(dot) + "Ab");
    EXPECT_EQ(describeChordShape(maskOf({ 1, 4, 8 }), 1, -1).notes, "C#" + u8(dot) + "E" + u8(dot) + "G#");

    // The #9 beside a major third is a raised second.
    EXPECT_EQ(describeChord(3, 0, "7(#9)", maskOf({ 0, 4, 7, 10, 3 })), "D#");
    // A diminished seventh's seventh is a double flat; an augmented fifth a sharp.
    EXPECT_EQ(describeChord(9, 0, "dim7", maskOf({ 0, 3, 6, 9 })), "Bbb");
    EXPECT_EQ(describeChord(8, 0, "aug", maskOf({ 0, 4, 8 })), "G#");
    EXPECT_EQ(describeChord(6, 0, "dim", maskOf({ 0, 3, 6 })), "Gb");

    // An interval or a set with no reading lists the notes from the bass.
    EXPECT_EQ(describeChordShape(maskOf({ 0, 4 }), 4, -1).notes, "E" + u8(dot) + "C");
    const auto cluster = describeChordShape(maskOf({ 0, 1, 2 }), 1, -1);
    EXPECT_EQ(cluster.root, -1);
    EXPECT_EQ(cluster.notes, "Db" + u8(dot) + "D" + u8(dot) + "C");
}

TEST(ChordReading, RootNames)
{
    EXPECT_EQ(chordRootName(1, "m7"), "C#");
    EXPECT_EQ(chordRootName(8, "m"), "G#");
    EXPECT_EQ(chordRootName(1, "maj7"), "Db");
    EXPECT_EQ(chordRootName(1, "m(maj7)"), "Db"); // "maj" makes it not minor
    EXPECT_EQ(chordRootName(6, ""), "F#");
    EXPECT_EQ(chordRootName(10, "m"), "Bb");
}

TEST(ChordReading, BassOutsideTheSetFallsToTheLowestNote)
{
    const auto r = describeChordShape(maskOf({ 4, 7, 11 }), 0, -1); // C is not in E minor
    EXPECT_EQ(r.bass, 4);
    EXPECT_EQ(r.name, "Em");
}

TEST(ChordReading, EightOrMorePitchClassesGetOnlyDictionaryReadings)
{
    // C E G Bb Db D# F# A: eight classes. The dominant family would name it
    // (C13 with b9, #9, #11: three alterations); without built names nothing fits.
    const auto r = describeChordShape(maskOf({ 0, 4, 7, 10, 1, 3, 6, 9 }), 0, -1);
    EXPECT_EQ(r.kind, 4);
    EXPECT_EQ(r.name, "Notas");
    // The same less the A is seven classes: built as C7(b9,#9,#11).
    const auto seven = describeChordShape(maskOf({ 0, 4, 7, 10, 1, 3, 6 }), 0, -1);
    EXPECT_EQ(seven.kind, 3);
    EXPECT_EQ(seven.name, "C7(b9,#9,#11)");
}

TEST(ChordReading, HeldNotesUseTheLowestKeyAsBass)
{
    std::array<bool, 128> held {};
    held[52] = held[60] = held[67] = true; // E3 C4 G4
    const auto r = describeHeldNotes(held.data(), -1);
    EXPECT_EQ(r.name, "C/E");
    EXPECT_EQ(r.bass, 4);
}

namespace
{
struct Keys
{
    std::array<bool, 128> held {};
    const bool* set(std::initializer_list<int> notes)
    {
        held.fill(false);
        for (int n : notes)
            held[(size_t) n] = true;
        return held.data();
    }
};
} // namespace

TEST(ChordDetector, WaitsForTheChordToSettleAndHoldsTheReleasedName)
{
    ChordDetector d;
    Keys k;
    const double t0 = 10000.0;
    EXPECT_FALSE(d.analyse(k.set({}), t0)); // nothing to report at rest
    EXPECT_FALSE(d.analyse(k.set({ 60, 64, 67 }), t0));
    EXPECT_FALSE(d.analyse(k.set({ 60, 64, 67 }), t0 + 64.9));
    EXPECT_EQ(d.kind, 0);
    EXPECT_TRUE(d.analyse(k.set({ 60, 64, 67 }), t0 + 65.0));
    EXPECT_EQ(d.name, "C");
    EXPECT_FALSE(d.analyse(k.set({ 60, 64, 67 }), t0 + 200.0)); // same set: nothing new

    // Released: the name stays 220 ms.
    const double up = t0 + 300.0;
    EXPECT_FALSE(d.analyse(k.set({}), up));
    EXPECT_FALSE(d.analyse(k.set({}), up + 219.0));
    EXPECT_EQ(d.name, "C");
    // Struck again within the 220 ms: the reported set is the same, nothing new.
    EXPECT_FALSE(d.analyse(k.set({ 60, 64, 67 }), up + 150.0));
    EXPECT_FALSE(d.analyse(k.set({ 60, 64, 67 }), up + 400.0));
    EXPECT_EQ(d.name, "C");
    EXPECT_FALSE(d.analyse(k.set({}), up + 1000.0));
    EXPECT_TRUE(d.analyse(k.set({}), up + 1220.0));
    EXPECT_EQ(d.kind, 0);
}

TEST(ChordDetector, AShortStrikeIsNeverReported)
{
    ChordDetector d;
    Keys k;
    EXPECT_FALSE(d.analyse(k.set({ 62, 66, 69 }), 0.0));
    EXPECT_FALSE(d.analyse(k.set({ 62, 66, 69 }), 40.0));
    EXPECT_FALSE(d.analyse(k.set({}), 50.0));
    for (double t = 60.0; t < 1000.0; t += 16.0)
        EXPECT_FALSE(d.analyse(k.set({}), t)) << t; // the empty set was never left as reported
    EXPECT_EQ(d.kind, 0);
}

TEST(ChordDetector, BassChangeAloneIsAChangeAndTheLastRootIsPreferred)
{
    ChordDetector d;
    Keys k;
    ASSERT_FALSE(d.analyse(k.set({ 57, 60, 64, 67 }), 0.0)); // A C E G, bass A
    ASSERT_TRUE(d.analyse(k.set({ 57, 60, 64, 67 }), 70.0));
    EXPECT_EQ(d.name, "Am7");
    // Same classes, bass C: a new signature; the preferred A root scores
    // 90 + 524 = 614, short of C6's 76 + 500 + 100 = 676.
    ASSERT_FALSE(d.analyse(k.set({ 60, 64, 67, 69 }), 100.0));
    ASSERT_TRUE(d.analyse(k.set({ 60, 64, 67, 69 }), 170.0));
    EXPECT_EQ(d.name, "C6");
    EXPECT_EQ(d.lastReportedSignature, (0 + 1) * 4096 + maskOf({ 0, 4, 7, 9 }));

    d.reset();
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.lastSeenSignature, 0);
    EXPECT_EQ(d.lastReportedSignature, 0);
    EXPECT_EQ(d.changeTimeMs, 0.0);
}
