// Sample-file naming rules, categories and display names, checked against worked
// cases (note numbers from the MIDI convention C3 = 60 used by the library).
#include "library/SoundNames.h"

#include <gtest/gtest.h>

// Checks how sample file names are split into a name, a key and a velocity, and how sound names
// are then classed and displayed. The parsers return a bool and write their results through
// reference arguments, so the tests read those only after a success. Two file name styles are
// covered, one with dashes and a note name, the other with a chosen separator and plain numbers,
// and they treat an out-of-range velocity differently. The later tests check yes-or-no questions
// about a name together with its category.
TEST(SoundNames, NoteNames)
{
    struct Case
    {
        const char* text;
        bool ok;
        int key;
    };
    // The key is 60 + 12 * (octave - 3) + semitone: F#2 is 48 + 6 = 54 and Bb1 is 36 + 10 = 46. G8
    // reaches 127, so G#8 would be 128 and is refused. A missing octave counts as 3, giving 69 for
    // "A". A single trailing "-1" is not read as an octave, so "C-1" is 60, but in "C-1-2" the
    // octave is -1 and the key 60 - 48 = 12.
    const Case cases[] = {
        { "C4", true, 72 },  { "A", true, 69 },   { "C-1", true, 60 }, { "C-1-2", true, 12 }, { "C3-2", true, 60 },
        { "F#2", true, 54 }, { "Bb1", true, 46 }, { "c3", true, 60 },  { "G8", true, 127 },   { "G#8", false, 0 },
        { "Pad", false, 0 }, { "H3", false, 0 },  { "", false, 0 },    { "C3x", false, 0 },
    };
    for (auto& c : cases)
    {
        int key = -1;
        EXPECT_EQ(parseSampleNoteName(c.text, key), c.ok) << c.text;
        // The key is compared only on success, so its value after a refusal is not fixed here.
        if (c.ok)
        {
            EXPECT_EQ(key, c.key) << c.text;
        }
    }
}

TEST(SoundNames, DashTaggedNames)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* name;
        int key, velocity;
    };
    // The name may hold dashes itself, as "Grand-Piano" does, so the tags are found from the end.
    // The V is optional and may be lower case, the velocity must lie in 1 to 127, and both the
    // name and a last field after the velocity are required.
    const Case cases[] = {
        { "Piano-C3-V80-1", true, "Piano", 60, 80 },
        { "Piano-C#-1-V80-2", true, "Piano", 13, 80 },
        { "Grand-Piano-A2-v127-3", true, "Grand-Piano", 57, 127 },
        { "Piano-C3-2-x", true, "Piano", 60, 2 },
        { "Piano-C3-V0-1", false, "", 0, 0 },
        { "Piano-C3-V128-1", false, "", 0, 0 },
        { "-C3-V80-1", false, "", 0, 0 },
        { "Piano-C3-V80", false, "", 0, 0 },
    };
    for (auto& c : cases)
    {
        juce::String name;
        int key = -1, velocity = -1;
        EXPECT_EQ(parseSampleNameNoteAndVLayer(c.text, name, key, velocity), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(name, c.name) << c.text;
            EXPECT_EQ(key, c.key) << c.text;
            EXPECT_EQ(velocity, c.velocity) << c.text;
        }
    }
}

TEST(SoundNames, SeparatorNames)
{
    juce::String name;
    int key = 0, velocity = 0;
    ASSERT_TRUE(parseSampleNameNoteAndVelocity("Piano 48 127", ' ', name, key, velocity));
    EXPECT_EQ(name, "Piano");
    EXPECT_EQ(key, 48);
    EXPECT_EQ(velocity, 127);
    // Here velocity is clamped rather than refused: 0 becomes 1, and 300 below becomes 127. The
    // key is not clamped, so 128 fails.
    ASSERT_TRUE(parseSampleNameNoteAndVelocity("Piano_48_0", '_', name, key, velocity));
    EXPECT_EQ(velocity, 1);
    // Runs of the separator count as one, which also leaves a single space inside the name.
    ASSERT_TRUE(parseSampleNameNoteAndVelocity("Soft  Keys  50  300", ' ', name, key, velocity));
    EXPECT_EQ(name, "Soft Keys");
    EXPECT_EQ(velocity, 127);
    EXPECT_FALSE(parseSampleNameNoteAndVelocity("Piano 128 100", ' ', name, key, velocity));
    // Both numbers parse, but no text is left for the name.
    EXPECT_FALSE(parseSampleNameNoteAndVelocity("48 100", ' ', name, key, velocity));
    EXPECT_FALSE(parseSampleNameNoteAndVelocity("Piano 4x 100", ' ', name, key, velocity));
}

TEST(SoundNames, CategoriesAndTests)
{
    EXPECT_EQ(categoryFromKeywords("Deep Pad"), "PADS");
    EXPECT_EQ(categoryFromKeywords("Deep Space"), "");
    EXPECT_EQ(categoryFromKeywords("EP Vintage"), "EP & TECLAS");
    EXPECT_TRUE(isOrganName(juce::String::fromUTF8("ÓRGÃO Cheio"), ""));
    // The category text alone can make a sound an organ, even with a neutral name.
    EXPECT_TRUE(isOrganName("Soft", "b3"));
    EXPECT_FALSE(isOrganName("Grand Piano", "PIANOS"));
    EXPECT_FALSE(isKeyboardTimbre("Rhodes Pad", ""));
    EXPECT_TRUE(isPianoLikeTimbre("Rhodes Mk", "OUTROS"));
    EXPECT_TRUE(isPianoLikeTimbre("Anything", "PIANOS"));
    EXPECT_TRUE(isPianoLikeTimbre("Wurli 200", "OUTROS"));
    // Organ evidence beats the word "Piano" in the same name.
    EXPECT_FALSE(isPianoLikeTimbre("B3 Piano", "OUTROS"));
}

TEST(SoundNames, DisplayNames)
{
    EXPECT_EQ(timbreDisplayName("PIANO_GRAND_LP4"), "Piano Grand");
    EXPECT_EQ(timbreDisplayName("B3_Quelto_FC"), juce::String::fromUTF8("Órgão Clássico"));
    EXPECT_EQ(timbreDisplayName("bellp4"), "Sinos 2");
    EXPECT_EQ(timbreDisplayName("DX7 bright"), "DX7 Bright");
    EXPECT_EQ(timbreDisplayName("Pad AIR"), "Pad AIR");
    EXPECT_EQ(timbreDisplayName("XLP4"), "XL");
    // A whole-name replacement, not just a change of case.
    EXPECT_EQ(timbreDisplayName("warm"), "Pad Quente");
}

TEST(SoundNames, PadLikeSounds)
{
    struct Case
    {
        const char* name;
        const char* subtitle;
        const char* category;
        bool pad;
    };
    // A match in any one of the three texts is enough: "Shimmer Keys" is a pad although its
    // category is PIANOS, and "Warm layer" decides from the subtitle. The category is compared
    // without regard to case or outer spaces, as "pads" and " AMBIENCIAS " show.
    for (auto c : { Case { "Grand", "", "pads", true }, Case { "Grand", "", " AMBIENCIAS ", true },
                    Case { "Shimmer Keys", "", "PIANOS", true }, Case { "Grand", "Warm layer", "", true },
                    Case { "Atmosphere", "", "", true }, Case { "Cloud Nine", "", "", true },
                    Case { "Worship Bed", "", "", true }, Case { "Synth Brass", "", "", true },
                    Case { "Grand Piano", "", "PIANOS", false }, Case { "Strings", "Legato", "STRINGS", false },
                    Case { "", "", "", false } })
        EXPECT_EQ(isPadLikeSound(c.name, c.subtitle, c.category), c.pad)
            << c.name << " / " << c.subtitle << " / " << c.category;
}
