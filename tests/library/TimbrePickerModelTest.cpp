// The picker's rows: section headers, family and mode filters, the Instalados scope,
// search folding, the current-sound selection, favourites and download states.
#include "library/TimbrePickerModel.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

namespace
{
// Name, source and subtitle go through tavreltest::u because they may hold UTF-8 escapes; the
// family key is assigned as it stands and is plain ASCII in this table.
TimbrePickerEntry entry(int id, const char* name, const char* source, const char* family, const char* subtitle = "")
{
    TimbrePickerEntry e;
    e.id = id;
    e.name = tavreltest::u(name);
    e.source = tavreltest::u(source);
    e.categoryKey = family;
    e.subtitle = tavreltest::u(subtitle);
    return e;
}

// The entry order matters, because the tests address rows by index. Unfiltered, the rows are 0
// header, 1 Concert Grand, 2 São Paulo Pad, 3 header, 4 organ, 5 header, 6 Warm Strings, 7 header,
// 8 TimGM6mb, 9 import, 10 header, 11 Nord import, 12 header, 13 Choir Pad. An entry added in the
// middle shifts the 9 and 13 used in the last test.
TimbrePickerModel model()
{
    std::vector<TimbrePickerEntry> list {
        entry(1, "(vazio)", "", ""),
        entry(2, "Concert Grand", "TAVREL LIVE", "PIANOS", "Piano ac\xc3\xbastico"),
        entry(3, "S\xc3\xa3o Paulo Pad", "TAVREL LIVE", "PADS"),
        entry(400000, "\xc3\x93rg\xc3\xa3o Tonewheel", "TAVREL ORGAN ENGINE", "ORGAOS"),
        entry(4, "Warm Strings", "TAVREL LIVE", "STRINGS"),
        entry(450000, "TimGM6mb", "SOUNDFONTS", "OUTROS"),
    };
    auto import = entry(459999, "Importar arquivo .sf2...", "SOUNDFONTS", "OUTROS");
    import.importAction = true;
    list.push_back(import);
    auto nord = entry(469999, "Importar arquivo Nord...", "NORD STAGE / LIBRARY", "OUTROS");
    nord.importAction = true;
    list.push_back(nord);
    // This entry is in the PADS family but not installed, so it passes the Pads filter and drops
    // out under installedOnly. Its downloadTarget is the handle setEntryDownloadState looks it up
    // by.
    auto download = entry(800000, "Choir Pad", "CATALOGO", "PADS");
    download.downloadable = true;
    download.downloadTarget = "timbre:choir";
    download.actionLabel = "Baixar";
    download.actionAvailable = true;
    list.push_back(download);
    TimbrePickerModel m;
    m.setEntries(std::move(list));
    return m;
}

// Flattens the rows to text with "# " before headers, so one comparison checks content, order and
// row kind together.
juce::StringArray titles(const TimbrePickerModel& m)
{
    juce::StringArray out;
    for (auto& r : m.rows)
        out.add((r.isHeader ? "# " : "") + r.title);
    return out;
}
} // namespace

TEST(TimbrePickerModel, FoldingForSearch)
{
    EXPECT_EQ(foldForSearch(tavreltest::u("S\xc3\xa3o Paulo")), "sao paulo");
    EXPECT_EQ(foldForSearch(tavreltest::u("\xc3\x93RG\xc3\x83O")), "orgao");
    EXPECT_EQ(foldForSearch(tavreltest::u("Ac\xcc\x81stico \xc3\x87\xc3\x91\xc3\x98")),
              "acstico cno");                                                       // combining acute dropped
    // U+00D7 sits among the accented capitals of Latin-1, so folding that whole range would
    // wrongly change it.
    EXPECT_EQ(foldForSearch(tavreltest::u("\xc3\x97")), tavreltest::u("\xc3\x97")); // the multiplication sign stays
}

TEST(TimbrePickerModel, SectionsFollowTheEntryOrderAndEmptyChannelIsNeverListed)
{
    auto m = model();
    m.currentId = 4;
    const int selected = m.rebuildRows({}, {});
    // A header appears whenever the section changes from one entry to the next. Entries are not
    // regrouped, so the organ between two Tavrel Live sounds makes that header appear twice.
    EXPECT_EQ(titles(m), (juce::StringArray {
                             "# Biblioteca Tavrel Live", "Concert Grand", tavreltest::u("S\xc3\xa3o Paulo Pad"),
                             tavreltest::u("# \xc3\x93rg\xc3\xa3os de igreja"),
                             tavreltest::u("\xc3\x93rg\xc3\xa3o Tonewheel"), "# Biblioteca Tavrel Live", "Warm Strings",
                             "# SoundFonts (SF2)", "TimGM6mb", "Importar arquivo .sf2...",
                             "# Nord Stage / Sample Library", "Importar arquivo Nord...", "# CATALOGO", "Choir Pad" }));
    EXPECT_EQ(m.rows[(size_t) selected].title, "Warm Strings"); // the current sound
    EXPECT_EQ(m.rows[1].subtitle, tavreltest::u("Piano ac\xc3\xbastico"));
    EXPECT_EQ(m.rows[2].subtitle, "TAVREL LIVE"); // no subtitle: the source
    // The key is source, a bar, then name. Favourites, recents and the selection argument of
    // rebuildRows use this same form.
    EXPECT_EQ(m.rows[2].key, tavreltest::u("TAVREL LIVE|S\xc3\xa3o Paulo Pad"));
    // Headers and the two import actions are not counted; the downloadable Choir Pad is, which
    // makes six.
    EXPECT_EQ(m.soundRowCount(), 6);
}

TEST(TimbrePickerModel, SearchFoldsBothSidesAndHidesHeaders)
{
    auto m = model();
    m.rebuildRows("sao", {});
    EXPECT_EQ(titles(m), juce::StringArray { tavreltest::u("S\xc3\xa3o Paulo Pad") });
    // Blanks around the query are trimmed, and its capitals fold like the title's accents.
    m.rebuildRows("  ORGAO ", {});
    EXPECT_EQ(titles(m), juce::StringArray { tavreltest::u("\xc3\x93rg\xc3\xa3o Tonewheel") });
    m.rebuildRows(tavreltest::u("ac\xc3\xbastico"), {}); // matches the subtitle
    EXPECT_EQ(titles(m), juce::StringArray { "Concert Grand" });
    // Both SOUNDFONTS entries match, the sound and its import action, so import actions can be
    // searched too.
    m.rebuildRows("soundfonts", {}); // matches the source
    EXPECT_EQ(titles(m).size(), 2);
    EXPECT_EQ(m.rebuildRows("zzz", {}), -1);
    EXPECT_TRUE(m.rows.empty());
    m.rebuildRows({}, {});
    EXPECT_TRUE(m.rows.front().isHeader);
}

TEST(TimbrePickerModel, FamiliesModesAndScope)
{
    auto m = model();
    m.family = 5; // Pads: pads and ambiences, and the Nord import action
    m.rebuildRows({}, {});
    EXPECT_EQ(titles(m),
              (juce::StringArray { tavreltest::u("S\xc3\xa3o Paulo Pad"), "Importar arquivo Nord...", "Choir Pad" }));
    m.installedOnly = true;
    m.rebuildRows({}, {});
    EXPECT_EQ(titles(m), (juce::StringArray { tavreltest::u("S\xc3\xa3o Paulo Pad"), "Importar arquivo Nord..." }));
    m.family = 9; // Plugins: the Nord import action is hidden
    m.rebuildRows({}, {});
    EXPECT_TRUE(m.rows.empty());
    m.family = -1;
    m.installedOnly = false;
    m.mode = TimbrePickerModel::favouritesOnly;
    m.rebuildRows({}, {});
    EXPECT_TRUE(m.rows.empty()); // no favourites yet; import actions only in mode 0
    m.favourites.add("TAVREL LIVE|Warm Strings");
    m.rebuildRows({}, {});
    EXPECT_EQ(titles(m), juce::StringArray { "Warm Strings" });
    bool added = true;
    // In this mode row 0 is the sound itself, with no header above it. The flag starts as true so
    // that false proves it was written; the return value says only that the row could be toggled.
    ASSERT_TRUE(m.toggleFavourite(0, added));
    EXPECT_FALSE(added);
    m.rebuildRows({}, {});
    EXPECT_TRUE(m.rows.empty()); // un-starred in Favoritos: the row goes
    m.mode = TimbrePickerModel::recentsOnly;
    m.recents = { "SOUNDFONTS|TimGM6mb" };
    m.rebuildRows({}, {});
    EXPECT_EQ(titles(m), juce::StringArray { "TimGM6mb" });
    // PADS and AMBIENCIAS share filter 5. OUTROS has no filter of its own and gives -1, the value
    // that also means no family is chosen.
    EXPECT_EQ(TimbrePickerModel::filterForCategory("EP & TECLAS"), 3);
    EXPECT_EQ(TimbrePickerModel::filterForCategory("AMBIENCIAS"), 5);
    EXPECT_EQ(TimbrePickerModel::filterForCategory("OUTROS"), -1);
}

TEST(TimbrePickerModel, SelectionMovesAndStarsAndDownloads)
{
    auto m = model();
    m.rebuildRows({}, {});
    EXPECT_EQ(m.moveSelection(2, 1), 4);   // over the organ header
    // Only the header lies above row 1, so the move reports -1 and does not wrap round to the end.
    EXPECT_EQ(m.moveSelection(1, -1), -1); // the list ends first
    bool added = false;
    EXPECT_FALSE(m.toggleFavourite(0, added));  // header
    EXPECT_FALSE(m.toggleFavourite(9, added));  // import action
    EXPECT_FALSE(m.toggleFavourite(13, added)); // download
    EXPECT_TRUE(m.toggleFavourite(1, added));
    EXPECT_TRUE(added);
    EXPECT_EQ(m.rebuildRows({}, tavreltest::u("TAVREL LIVE|S\xc3\xa3o Paulo Pad")), 2); // the key wins
    // The state is set by download target and shows in the existing row without a rebuild; an
    // unknown target returns false.
    EXPECT_TRUE(m.setEntryDownloadState("timbre:choir", 0.25f, "25%", false));
    EXPECT_FALSE(m.setEntryDownloadState("timbre:none", 0.25f, "25%", false));
    EXPECT_FLOAT_EQ(m.rows[13].progress, 0.25f);
    EXPECT_FALSE(m.rows[13].actionAvailable);
}
