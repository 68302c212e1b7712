// Category codes, labels, artwork kinds, display names and sample base names as
// tables of the worked cases of the naming rules.
#include "library/SoundCategories.h"
#include "library/SoundNames.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

// Feeds fixed inputs to free functions that sort sounds by name, and compares what comes back with
// literal answers. No test shares state with another, and most keep their rows in a local array
// with the inputs beside the expected result. The loops use EXPECT and print the input, so one run
// reports every wrong row by name. Text outside ASCII is written as UTF-8 bytes and passes through
// tavreltest::u before the comparison.
TEST(SoundCategories, KeywordsAndRawLabels)
{
    struct Case
    {
        const char* name;
        const char* keywords;
        const char* raw;
    };
    // The two answers are not interchangeable. "Warm Choir" has no keyword category yet gets the
    // raw label PADS, while "Sino de Natal" is BELLS by keyword and OUTROS as a raw label. Without
    // a match the keyword function gives an empty string, the other one OUTROS.
    const Case cases[] = {
        { "Deep Pad", "PADS", "PADS" },
        { "Deep Space", "", "OUTROS" },
        { "EP Vintage", "EP & TECLAS", "EP & TECLAS" },
        { "EP Stockholm", "EP & TECLAS", "EP & TECLAS" },
        { "Grand EP", "PIANOS", "PIANOS" }, // it does not begin with "ep"
        { "Warm Choir", "", "PADS" },
        { "Saw Lead", "LEADS & SYNTHS", "LEADS & SYNTHS" },
        { "\xc3\x93RG\xc3\x83O Igreja", "ORGAOS", "OUTROS" },
        { "Sino de Natal", "BELLS", "OUTROS" },
        { "Atmosfera", "AMBIENCIAS", "OUTROS" },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ(categoryFromRawLabel(tavreltest::u(c.name)), c.raw) << c.name;
        EXPECT_EQ(categoryFromKeywords(tavreltest::u(c.name)), c.keywords) << c.name;
    }
}

TEST(SoundCategories, DisplayLabels)
{
    struct Case
    {
        const char* code;
        const char* label;
    };
    // Codes match by exact case: "pianos" gets the same fallback label as OUTROS and the empty
    // code.
    const Case cases[] = {
        { "PIANOS", "Piano ac\xc3\xbastico" },
        { "EP & TECLAS", "EP & Teclas" },
        { "ORGAOS", "\xc3\x93rg\xc3\xa3o" },
        { "PADS", "Pad atmosf\xc3\xa9rico" },
        { "AMBIENCIAS", "Ambi\xc3\xaancia" },
        { "BELLS", "Bell" },
        { "STRINGS", "Strings" },
        { "LEADS & SYNTHS", "Lead / Synth" },
        { "OUTROS", "Instrumento" },
        { "", "Instrumento" },
        { "pianos", "Instrumento" },
    };
    for (auto& c : cases)
        EXPECT_EQ(categoryDisplayLabel(c.code), tavreltest::u(c.label)) << c.code;
}

TEST(SoundCategories, ArtworkKinds)
{
    struct Case
    {
        const char* name;
        int kind;
    };
    // "Bell Pad" and "Ambient Pad" share a word but differ in kind, so a more specific word wins
    // over "Pad".
    const Case cases[] = {
        { "", 0 },           { "Bell Pad", 7 },  { "Ambient Pad", 6 }, { "B3 Jazz", 2 },
        { "Cello Solo", 3 }, { "Ballad EP", 1 }, { "Stage EP", 1 },    { "Wurli 200", 1 },
        { "Saw Lead", 4 },   { "Warm Vox", 5 },  { "Choir", 8 },
    };
    for (auto& c : cases)
        EXPECT_EQ(timbreArtworkKind(c.name), c.kind) << c.name;
}

TEST(SoundCategories, OrganAndKeyboardTests)
{
    // The added word "Pad" is enough to undo what "Rhodes" alone would decide.
    EXPECT_FALSE(isKeyboardTimbre("Rhodes Pad", {}));
    EXPECT_TRUE(isKeyboardTimbre("Rhodes", {}));
    EXPECT_FALSE(isNonOrganTimbre("B3 Full", {}, false));
    // The last argument settles only names that say nothing themselves: "Concert Grand" flips with
    // it, while "Warm Pad" stays non-organ under true and "B3 Full" stays organ under false.
    EXPECT_TRUE(isNonOrganTimbre("Warm Pad", {}, true));
    EXPECT_FALSE(isNonOrganTimbre("Concert Grand", {}, true));
    EXPECT_TRUE(isNonOrganTimbre("Concert Grand", {}, false));
    EXPECT_FALSE(isNonOrganTimbre("Anything", "ORGAOS", false)); // "orga" in the category
}

TEST(SoundCategories, DisplayNames)
{
    struct Case
    {
        const char* raw;
        const char* shown;
    };
    // A separate "LP4" is dropped whole, but glued to a word only "P4" goes, so "XLP4" keeps its
    // L. "bellp4" shows a complete name replaced by another.
    const Case cases[] = {
        { "PIANO_GRAND_LP4", "Piano Grand" },
        { "B3_Quelto_FC", "\xc3\x93rg\xc3\xa3o Cl\xc3\xa1ssico" },
        { "bellp4", "Sinos 2" },
        { "DX7 bright", "DX7 Bright" },
        { "Pad AIR", "Pad AIR" },
        { "XLP4", "XL" },
        { "PADMIX", "Pad Mix" },
        { "Tines MK I", "Tines Cl\xc3\xa1ssico" },
    };
    for (auto& c : cases)
        EXPECT_EQ(timbreDisplayName(c.raw), tavreltest::u(c.shown)) << c.raw;
}

TEST(SoundCategories, SampleBaseNames)
{
    struct Case
    {
        const char* file;
        const char* name;
    };
    // Leading digits go only when glued to the name: "12Choir" loses them, "12 Choir" does not. In
    // "Grand-C-1-V5-1" the note is C-1, so its minus sign must not be taken for a separator.
    const Case cases[] = {
        { "Warm Pad FC-C3", "Warm Pad" }, { "Warm Pad-C3-V2-1", "Warm Pad" }, { "12Choir", "Choir" },
        { "12 Choir", "12 Choir" },       { "Grand-C-1-V5-1", "Grand" },      { "Plain", "Plain" },
    };
    for (auto& c : cases)
        EXPECT_EQ(sampleBaseName(c.file), c.name) << c.file;
}
