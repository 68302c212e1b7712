/*
 * Checks how a library file's name becomes a display label, a search key, a list of spellings and
 * a cache key, and how the catalogue turns an identifier into a name. The text rules run as tables
 * of input and output through expectTable. The candidate test treats its list as ordered, because
 * callers can rely on fixed positions in it. The cache key test writes real files, since size and
 * modification time are part of the key.
 */
#include "nord/engine/formats/NordCatalogNames.h"
#include "nord/engine/formats/NordLibraryNames.h"
#include "nord/engine/formats/NordNameHash.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace tavreldaw::nord;

namespace
{
struct TextCase
{
    const char* in;
    const char* out;
};

// Fn can be anything that takes a juce::String, so a function name is passed directly. EXPECT lets
// the remaining rows run after a mismatch, and the brackets in the message make leading and
// trailing blanks visible.
template <typename Fn>
void expectTable(Fn fn, std::initializer_list<TextCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(fn(juce::String::fromUTF8(c.in)), juce::String::fromUTF8(c.out)) << "input: [" << c.in << "]";
}
} // namespace

TEST(NordLibraryNames, CopyNumbersVersionsAndBlanks)
{
    // The number goes when it has one to three digits and a blank or underscore stands before the
    // parenthesis. "(1234)" is too long and "Soft Grand(2)" has no separator, so both stay. "(2)"
    // alone also stays, which keeps the name from becoming empty.
    expectTable(stripTrailingParenNumber, { { "Soft Grand (2)", "Soft Grand" },
                                            { "Soft Grand_(12)", "Soft Grand" },
                                            { "  Soft Grand (123)  ", "Soft Grand" },
                                            { "Soft Grand (1234)", "Soft Grand (1234)" },
                                            { "Soft Grand(2)", "Soft Grand(2)" },
                                            { "Soft Grand ()", "Soft Grand ()" },
                                            { "(2)", "(2)" } });
    // A version is digits, one dot and digits after a separator, with an optional v in either
    // case. "1.2.3" stays whole instead of losing its last two parts, and a name that is nothing
    // but "6.3" is kept.
    expectTable(stripTrailingVersion, { { "White Grand v5.4", "White Grand" },
                                        { "White Grand_6.3", "White Grand" },
                                        { "White Grand V10.12", "White Grand" },
                                        { "White Grand 5.", "White Grand 5." },
                                        { "Grand6.3", "Grand6.3" },
                                        { "White Grand .3", "White Grand .3" },
                                        { "White Grand 1.2.3", "White Grand 1.2.3" },
                                        { "6.3", "6.3" } });
    expectTable(collapseDoubleSpaces, { { "  a    b  c ", "a b c" }, { "", "" } });
}

TEST(NordLibraryNames, DisplayNamesAndKeys)
{
    // Copy number, version and size word stand at the end in that reverse order, so
    // "White_Grand_XL_6.3 (2)" loses "(2)", then "6.3", then "XL". "Clav D6" keeps its last word,
    // which has no dot and is no size.
    expectTable(formatLibraryDisplayName, { { "White_Grand_XL_6.3 (2)", "White Grand" },
                                            { "Bright  Upright LARGE", "Bright Upright" },
                                            { "Clav D6", "Clav D6" },
                                            { "Soft_Grand_Med_v5.0", "Soft Grand" },
                                            { "Royal Grand Medium", "Royal Grand" },
                                            { "Felt Sml 6.1", "Felt" } });
    // Both slash styles end a folder, and the extension matches in either case. The prefix ends at
    // the first "__", so "A__B__Bells" keeps its B and the second double underscore becomes one
    // blank.
    expectTable(libraryNameKey, { { "C:\\Nord\\ABC__White_Grand_Lrg_5.4.npno", "white grand" },
                                  { "/lib/Pianos/Soft Grand (3).NPNO", "soft grand" },
                                  { "x/y/A__B__Bells.nsmp3", "b bells" },
                                  { "EP1 Low Deep", "ep1 low deep" } });
}

TEST(NordLibraryNames, CandidatesKeepTheirOrderAndAreDistinct)
{
    const auto c = buildLibraryNameCandidates("ABC__Soft Grand.npno");
    // Three spellings of the name itself come first, then four size words with nine forms apiece:
    // the bare size and eight versions from 6.3 down to 5.0. That is 3 + 4 * 9 = 39, with the
    // groups starting at 3, 12, 21 and 30.
    ASSERT_EQ(c.size(), 39);
    EXPECT_EQ(c[0], "Soft Grand");
    EXPECT_EQ(c[1], "ABC__Soft Grand");
    // Underscores turn into blanks one for one here, so the double underscore leaves two blanks.
    EXPECT_EQ(c[2], "ABC  Soft Grand");
    EXPECT_EQ(c[3], "Soft Grand XL");
    EXPECT_EQ(c[4], "Soft Grand XL 6.3");
    EXPECT_EQ(c[5], "Soft Grand XL 6.2");
    EXPECT_EQ(c[12], "Soft Grand Lrg");
    EXPECT_EQ(c[38], "Soft Grand Sml 5.0");

    // Every spelling of its own: copy number, underscores and version give more
    // candidates, never more than 46.
    const auto d = buildLibraryNameCandidates("C:\\Lib\\P__White_Grand_XL_6.3 (2).npno");
    EXPECT_EQ(d[0], "White_Grand_XL_6.3 (2)");
    EXPECT_EQ(d[1], "P__White_Grand_XL_6.3 (2)");
    EXPECT_TRUE(d.contains("White_Grand_XL_6.3"));
    EXPECT_TRUE(d.contains("White Grand XL 6.3"));
    EXPECT_TRUE(d.contains("White Grand XL"));
    EXPECT_TRUE(d.contains("White Grand"));
    EXPECT_TRUE(d.contains("White Grand Sml 5.0"));
    EXPECT_LE(d.size(), 46);
    // indexOf gives the first position of a string, so a result other than i means an earlier
    // duplicate.
    for (int i = 0; i < d.size(); ++i)
        EXPECT_EQ(d.indexOf(d[i]), i) << d[i];

    // A name that is all blanks gives no candidate at all.
    EXPECT_EQ(buildLibraryNameCandidates(" .npno").size(), 0);
    // The entry's number is the hash of the first candidate.
    EXPECT_NE(hashNordLibraryName(c[0]), 0u);
}

TEST(NordLibraryNames, CacheKeyFollowsTheFileOrItsBundle)
{
    tavreltest::TempDir dir;
    const auto bundle = dir.file().getChildFile("Lib.ns4b");
    ASSERT_TRUE(bundle.replaceWithText("12345"));
    // The time is set by hand so that the key can be written out in full; the 5 in it is the
    // length of "12345".
    ASSERT_TRUE(bundle.setLastModificationTime(juce::Time(1'700'000'000'000LL)));

    NordLibraryEntry inBundle;
    inBundle.bundleFile = bundle;
    inBundle.path = "Pianos/Grand.npno";
    EXPECT_EQ(libraryEntryCacheKey(inBundle), bundle.getFullPathName() + "|5|1700000000000::Pianos/Grand.npno");
    ASSERT_TRUE(bundle.setLastModificationTime(juce::Time(1'700'000'001'000LL)));
    // The bundle's length is unchanged and its time moved by 1000 ms, which is enough for a new
    // key. A rewrite of equal size is therefore noticed.
    EXPECT_EQ(libraryEntryCacheKey(inBundle), bundle.getFullPathName() + "|5|1700000001000::Pianos/Grand.npno");

    NordLibraryEntry single;
    single.file = dir.file().getChildFile("Grand.npno");
    ASSERT_TRUE(single.file.replaceWithText("ab"));
    ASSERT_TRUE(single.file.setLastModificationTime(juce::Time(1'600'000'000'000LL)));
    EXPECT_EQ(libraryEntryCacheKey(single), single.file.getFullPathName() + "|2|1600000000000");

    // Neither the file nor its bundle exists: size and time are 0.
    NordLibraryEntry gone;
    gone.file = dir.file().getChildFile("Gone.npno");
    // With both a file and a bundle set, the key is built from the bundle and the path inside it.
    gone.bundleFile = dir.file().getChildFile("Gone.ns4b");
    gone.path = "a.npno";
    EXPECT_EQ(libraryEntryCacheKey(gone), gone.bundleFile.getFullPathName() + "|0|0::a.npno");
}

TEST(NordCatalogNames, LookupByIdentifier)
{
    std::size_t n = 0;
    const auto* rows = nordCatalogRows(n);
    ASSERT_GT(n, 0u);
    // Strictly rising order also rules out two rows with the same identifier.
    for (std::size_t i = 1; i < n; ++i)
        EXPECT_LT(rows[i - 1].identifier, rows[i].identifier);

    struct Case { std::uint32_t id; const char* name; };
    // Two of these identifiers share the name "white grand", so a name does not lead back to a
    // single identifier.
    for (const auto& c : { Case { 39747024u, "epiano 1 mk i" }, Case { 79517330u, "white grand" },
                           Case { 1209279823u, "white grand" }, Case { 550238836u, "clavinet d6" },
                           Case { 1770716052u, "soft grand" }, Case { 4256537213u, "vibraphone" } })
    {
        const auto name = findCatalogName(c.id);
        ASSERT_TRUE(name.has_value()) << c.id;
        EXPECT_EQ(*name, c.name);
    }
    // Three of these lie one step from a known identifier and the others sit at or near the ends
    // of the range, so a nearest match would show up here.
    for (std::uint32_t id : { 0u, 1u, 79517331u, 550238835u, 4256537214u, 4294967295u })
        EXPECT_FALSE(findCatalogName(id).has_value()) << id;
}

TEST(NordCatalogNames, DisplayForm)
{
    expectTable(formatCatalogDisplayName, { { "epiano 1 mk i", "EPIANO 1 MK I" },
                                            { "royal grand 3d", "Royal Grand 3D" },
                                            { "egrand 3", "EGrand 3" },
                                            { "elgrand cp80 cl mono", "Elgrand CP80 Cl Mono" },
                                            { "white_grand", "White Grand" },
                                            { "  dx7  _ b3 st br a200 jd tx mks", "DX7 B3 ST BR A200 JD TX MKS" },
                                            { "", "" } });
}

TEST(NordCatalogNames, PianoTypeFromName)
{
    struct Case { const char* name; int type; };
    // Several names hold two type words, and the table fixes which one wins: "Electric Grand"
    // counts as a grand (0) and "Upright Clav" as an upright (1). A name without a known word
    // gives -1.
    for (const auto& c : { Case { "Electric Grand", 0 }, Case { "Upright Clav", 1 }, Case { "Wurlitzer 200A", 2 },
                           Case { "Harpsichord", 3 }, Case { "Clavinet D6", 3 }, Case { "Suitcase Rhodes", 2 },
                           Case { "Lib/EP Mk I", 2 }, Case { "EPiano 1", 2 }, Case { "DX7 Tine", 2 },
                           Case { "Digital Piano", 4 }, Case { "Layer Pad", 5 }, Case { "MISC Bells", 5 },
                           Case { "Vibraphone", -1 }, Case { "", -1 } })
        EXPECT_EQ(pianoTypeFromName(c.name), c.type) << c.name;
}
