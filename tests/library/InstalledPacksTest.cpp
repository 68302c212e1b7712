// The packs installed here as the catalog page lists them: a folder counts
// only with a marker that passes every rule, temporary and unsafe folder
// names never count, and the first folder of an id wins. And the age rule of
// the cached manifest.
#include "library/InstalledPacks.h"
#include "LibrarySandbox.h"

#include <gtest/gtest.h>

using TavrelDAWServices::LibraryPack;

namespace
{
// Tests the reading of installed pack folders, each test inside its own sandbox. The helpers plant
// a folder with a sample and a marker under data/Libraries, then the tests read it directly with
// readInstalledPackRecord or through collectInstalledLibraryPacks. The collecting call takes no
// path, so it finds these folders only while a Sandbox is alive and the folders sit exactly here.
// Most marker rules run as rows of one table; fallback, duplicate, cache age and offline id rules
// have tests of their own.
juce::File librariesFolder(const librarytest::Sandbox& s)
{
    return s.root.getChildFile("data/Libraries");
}

// A pack folder with one non-empty sample and the marker text.
juce::File makePackFolder(const juce::File& libraries, const juce::String& folderName, const juce::String& marker)
{
    auto folder = libraries.getChildFile(folderName);
    folder.getChildFile("Pads").createDirectory();
    folder.getChildFile("Pads/pad_C.wav").replaceWithText("RIFF....WAVE");
    folder.getChildFile(".tavreldaw-library.json").replaceWithText(marker);
    return folder;
}

// name becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores. versionName and installedBytes are compared only for accepted rows; the refused
// ones carry fillers.
struct MarkerCase
{
    const char* name;
    const char* folder;
    const char* marker;
    bool accepted;
    const char* versionName; // when accepted
    juce::int64 installedBytes;
};

// Each refused row breaks one rule and keeps the rest valid, so a failure points at that rule.
// Sizes are tested on both sides of the limit: 80 * 1024^3 = 85899345920 passes and one byte more
// is refused. A bad version_name (a space, or 49 characters) only empties that field, while a bad
// name, id, version or size refuses the whole pack. A missing name or installed_bytes is accepted.
const MarkerCase markerCases[] = {
    { "Valid", "pads-a", R"({"id":"pads-a","name":"Pads A","version":2,"version_name":"2.0","installed_bytes":1000})",
      true, "2.0", 1000 },
    { "InstalledBytesAbsentIsZero", "pads-a", R"({"id":"pads-a","name":"Pads A","version":2})", true, "", 0 },
    { "InstalledBytesAt80GiB", "pads-a", R"({"id":"pads-a","version":1,"installed_bytes":85899345920})", true, "",
      85899345920 },
    { "VersionNameWithASpaceIsDropped", "pads-a", R"({"id":"pads-a","version":2,"version_name":"2.0 beta"})", true, "",
      0 },
    { "VersionNameTooLongIsDropped", "pads-a",
      R"({"id":"pads-a","version":2,"version_name":"1234567890123456789012345678901234567890123456789"})", true, "",
      0 },
    { "InstallingFolder", "installing-pads-a", R"({"id":"pads-a","version":2})", false, "", 0 },
    { "BackupFolderAnyCase", "Backup-pads-a", R"({"id":"pads-a","version":2})", false, "", 0 },
    { "HiddenFolder", ".pads-a", R"({"id":"pads-a","version":2})", false, "", 0 },
    { "UnsafeFolderName", "pads a", R"({"id":"pads-a","version":2})", false, "", 0 },
    { "UnsafeId", "pads-a", R"({"id":"../pads","version":2})", false, "", 0 },
    { "EmptyId", "pads-a", R"({"id":"  ","version":2})", false, "", 0 },
    { "IdOf65Characters", "pads-a",
      R"({"id":"a1234567890123456789012345678901234567890123456789012345678901234","version":2})", false, "", 0 },
    { "FractionalVersion", "pads-a", R"({"id":"pads-a","version":1.5})", false, "", 0 },
    { "VersionAsText", "pads-a", R"({"id":"pads-a","version":"2"})", false, "", 0 },
    { "VersionZero", "pads-a", R"({"id":"pads-a","version":0})", false, "", 0 },
    { "VersionAboveTheLimit", "pads-a", R"({"id":"pads-a","version":1000000001})", false, "", 0 },
    { "FractionalInstalledBytes", "pads-a", R"({"id":"pads-a","version":2,"installed_bytes":1.5})", false, "", 0 },
    { "NegativeInstalledBytes", "pads-a", R"({"id":"pads-a","version":2,"installed_bytes":-1})", false, "", 0 },
    { "InstalledBytesAbove80GiB", "pads-a", R"({"id":"pads-a","version":2,"installed_bytes":85899345921})", false, "",
      0 },
    { "NameOf81Characters", "pads-a",
      R"({"id":"pads-a","version":2,"name":"123456789012345678901234567890123456789012345678901234567890123456789012345678901"})",
      false, "", 0 },
    { "NameWithAControlCharacter", "pads-a", "{\"id\":\"pads-a\",\"version\":2,\"name\":\"Pads\\u0007A\"}", false, "",
      0 },
    { "NotAnObject", "pads-a", R"([{"id":"pads-a","version":2}])", false, "", 0 },
    { "NotJson", "pads-a", R"({"id":"pads-a",)", false, "", 0 },
};

class InstalledPackMarkers : public ::testing::TestWithParam<MarkerCase>
{};
} // namespace

TEST_P(InstalledPackMarkers, AcceptedOrRefused)
{
    const auto& c = GetParam();
    // Must exist before the folder is planted and stay alive until the collecting call has
    // returned.
    librarytest::Sandbox sandbox;
    const auto folder = makePackFolder(librariesFolder(sandbox), c.folder, c.marker);
    LibraryPack pack;
    // The folder name rules hold here too: a direct read of installing-pads-a is refused, not just
    // skipped by the scan.
    EXPECT_EQ(TavrelDAWServices::readInstalledPackRecord(folder, pack), c.accepted);
    const auto all = TavrelDAWServices::collectInstalledLibraryPacks();
    // ASSERT rather than EXPECT, because all[0] is read further down and an empty list would make
    // that read invalid.
    ASSERT_EQ(all.size(), c.accepted ? 1u : 0u);
    if (!c.accepted)
        return;
    EXPECT_EQ(pack.id, "pads-a");
    // The folder's plain name is stored, not its full path.
    EXPECT_EQ(pack.install_folder, c.folder);
    // For a dropped version name the row expects an empty text, the same as for an absent one.
    EXPECT_EQ(pack.version_name, c.versionName);
    EXPECT_EQ(pack.installed_bytes, c.installedBytes);
    EXPECT_TRUE(pack.included);
    EXPECT_EQ(pack.description,
              "Instalada neste computador. O catalogo online sera atualizado quando a conexao voltar.");
    EXPECT_EQ(all[0].id, pack.id);
}

// The lambda turns each row's name into the test's suffix, so a failure reads Valid or EmptyId
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, InstalledPackMarkers, ::testing::ValuesIn(markerCases),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

TEST(InstalledPacks, EmptyNameFallsBackToTheIdAndAFolderWithoutSamplesIsRefused)
{
    librarytest::Sandbox sandbox;
    const auto libraries = librariesFolder(sandbox);
    // The name is two spaces: it counts as empty once trimmed, and the id takes its place.
    const auto folder = makePackFolder(libraries, "strings", R"({"id":"strings","name":"  ","version":3})");
    LibraryPack pack;
    ASSERT_TRUE(TavrelDAWServices::readInstalledPackRecord(folder, pack));
    EXPECT_EQ(pack.name, "strings");
    EXPECT_EQ(pack.version, 3);

    // The marker alone is not an installed pack: its samples must be there.
    folder.getChildFile("Pads").deleteRecursively();
    // The marker is still on disk and unchanged, so only the missing sample can cause this
    // refusal.
    EXPECT_FALSE(TavrelDAWServices::readInstalledPackRecord(folder, pack));
}

TEST(InstalledPacks, TwoFoldersOfOneIdGiveOnePack)
{
    librarytest::Sandbox sandbox;
    const auto libraries = librariesFolder(sandbox);
    // Both bells folders are valid on their own; only the shared id makes them collapse into one
    // pack.
    makePackFolder(libraries, "bells-1", R"({"id":"bells","version":1})");
    makePackFolder(libraries, "bells-2", R"({"id":"bells","version":2})");
    makePackFolder(libraries, "pads", R"({"id":"pads","version":1})");
    const auto all = TavrelDAWServices::collectInstalledLibraryPacks();
    ASSERT_EQ(all.size(), 2u);
    // Ids are gathered first so that the check does not depend on the order in which the scan
    // lists folders.
    juce::StringArray ids;
    for (const auto& p : all)
        ids.add(p.id);
    EXPECT_TRUE(ids.contains("bells"));
    EXPECT_TRUE(ids.contains("pads"));
}

TEST(InstalledPacks, ManifestCacheAge)
{
    librarytest::Sandbox sandbox;
    const auto stamp = sandbox.root.getChildFile("data/Services/android-manifest-cache.time");
    EXPECT_FALSE(TavrelDAWServices::isManifestCacheFresh(7)); // no file
    stamp.getParentDirectory().createDirectory();
    // Read once so all ages share one base. The stamp is a text of milliseconds, and a day is
    // 86400000 of them: with a limit of 7 days, 6 days is fresh and 8 is stale, each a full day
    // from the edge, so the run time of the test cannot tip a case.
    const auto now = juce::Time::currentTimeMillis();
    // Surrounding blanks and a line end are allowed, but the rest must be a plain number. A stamp
    // one hour ahead has a negative age, which a bare "less than 7 days" test would take as fresh.
    struct Case
    {
        juce::String text;
        bool fresh;
    } cases[] = {
        { juce::String(now - 60000), true },
        { " " + juce::String(now - 6 * 86400000LL) + "\n", true },
        { juce::String(now - 8 * 86400000LL), false },
        { juce::String(now + 3600000), false }, // in the future
        { "", false },
        { "12a", false },
        { "-5", false },
    };
    for (const auto& c : cases)
    {
        stamp.replaceWithText(c.text);
        EXPECT_EQ(TavrelDAWServices::isManifestCacheFresh(7), c.fresh) << c.text;
    }
}

TEST(InstalledPacks, OfflinePadPackIds)
{
    // Case is ignored but the whole id must match: pad-continuo-2 below begins with a known id and
    // is still no offline pad pack.
    for (const char* id : { "pad-continuo", "PAD-CONTINUOS", "culto-offline", "Culto-Offline-V1" })
        EXPECT_TRUE(TavrelDAWServices::isOfflinePadPack(id)) << id;
    for (const char* id : { "pad-continuo-2", "tavrel-live", "" })
        EXPECT_FALSE(TavrelDAWServices::isOfflinePadPack(id)) << id;
}
