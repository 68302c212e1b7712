// The picker's download rows: which catalog timbres and packs are offered and
// how their rows read, when a catalog timbre counts as installed, when a
// download asks first, and how a progress report reads on a row.
#include "library/DownloadableTimbres.h"
#include "LibrarySandbox.h"
#include "PackFixtures.h"
#include "library/services/ServiceEndpoints.h"

#include <gtest/gtest.h>

using TavrelDAWTimbreCatalog::TimbreCatalog;
using TavrelDAWTimbreCatalog::TimbreCatalogEntry;
namespace dl = downloadabletimbres;

namespace
{
// Gives an entry that is offered as it stands, so a test can change one field and see the row go.
// name and raw_label hold the same text, which leaves the id as the other source for a row's name.
TimbreCatalogEntry catalogTimbre(const juce::String& id, const juce::String& label, const juce::String& category)
{
    TimbreCatalogEntry e;
    e.id = id;
    e.name = label;
    e.raw_label = label;
    e.category = category;
    e.library_id = "tavrel-live";
    e.install_relative = "Imported";
    e.download_url = "https://" + TavrelDAWServices::endpoints::serviceHost() + "/app/android/timbres/" + id + ".zip";
    // Two characters 32 times make 64 hexadecimal digits, the length of a SHA-256 digest.
    e.sha256 = juce::String::repeatedString("ab", 32);
    // Sizes read in decimal units with a comma: 2500000 / 1000000 gives the "2,5 MB" expected on
    // the row below.
    e.download_bytes = 2500000;
    e.included = true;
    e.ready = true;
    return e;
}

TavrelDAWServices::LibraryPack manifestPack(const juce::String& id, int version)
{
    auto p = packtest::pack(id, 1, 1000, version);
    p.included = true;
    return p;
}
} // namespace

TEST(DownloadableTimbres, ConfirmationThresholds)
{
    // 80 MiB for a single timbre, 100 MiB for a pack: the limit itself asks.
    EXPECT_TRUE(dl::asksBeforeDownload(false, 83886080));
    // One byte under 80 * 1024 * 1024 = 83886080, so the comparison has to include the limit.
    EXPECT_FALSE(dl::asksBeforeDownload(false, 83886079));
    EXPECT_TRUE(dl::asksBeforeDownload(true, 104857600));
    EXPECT_FALSE(dl::asksBeforeDownload(true, 104857599));
    // The size that already asks for a single timbre does not ask for a pack: the flag picks the
    // limit.
    EXPECT_FALSE(dl::asksBeforeDownload(true, 83886080));
}

TEST(DownloadableTimbres, ProgressTextsOfTheRows)
{
    // A text longer than 18 characters gives way to the percentage, and an empty one to
    // "Baixando...". The percentage is cut, not rounded (0.456 gives 45%, not 46%), and held at
    // 100% when the fraction passes 1.
    struct Case
    {
        float fraction;
        const char* text;
        const char* shown;
    } cases[] = {
        { 0.456f, "Baixando parte 1/2.", "45%" },               // 19 characters
        { 0.456f, "Baixando parte 1/2", "Baixando parte 1/2" }, // 18 characters stay
        { 0.73f, "Montando parte 1/3...", "73%" },
        { 0.85f, "Extraindo...", "Extraindo..." },
        { 0.3f, "", "Baixando..." },
        { 1.7f, "Instalando muitos arquivos...", "100%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dl::progressText(c.fraction, c.text), c.shown) << c.text;
}

TEST(DownloadableTimbres, PianoTimbresGiveWayToStageKeyboardPianos)
{
    librarytest::Sandbox sandbox;
    TimbreCatalog catalog;
    catalog.ok = true;
    // Only the first two are offered. The organs stay out although they are ready and included:
    // "orgao" stands only in the id of the third, whose category is OUTROS, but in the label and
    // category of the fourth.
    catalog.instruments = { catalogTimbre("piano-suave", "Piano Acustico", "PIANOS"),
                            catalogTimbre("pad-quente", "Pad Quente", "PADS"),
                            catalogTimbre("orgao-b3", "Drawbars", "OUTROS"),
                            catalogTimbre("hammond", "Orgao Igreja", "ORGAOS") };
    auto notReady = catalogTimbre("bells-a", "Bells A", "BELLS");
    notReady.ready = false;
    catalog.instruments.push_back(notReady);

    dl::Sources s;
    // Sources keeps a pointer, so the catalog has to outlive both build() calls.
    s.catalog = &catalog;
    dl::Lists withoutNord;
    dl::build(s, withoutNord);
    // Stops the test here on a wrong count, because the indexing below would otherwise read past
    // the end.
    ASSERT_EQ(withoutNord.entries.size(), 2u);
    EXPECT_EQ(withoutNord.targets, juce::StringArray({ "timbre:piano-suave", "timbre:pad-quente" }));
    const auto& piano = withoutNord.entries[0];
    // Row ids are 800000 plus the position in targets, so the second row gets 800001.
    EXPECT_EQ(piano.id, 800000);
    // "Piano Acustico" names the category, not the sound: the id gives the name.
    EXPECT_NE(piano.name.toLowerCase(), "piano acustico");
    EXPECT_TRUE(piano.name.containsIgnoreCase("suave")) << piano.name;
    EXPECT_EQ(piano.source, "Timbres para baixar");
    EXPECT_EQ(piano.downloadTarget, "timbre:piano-suave");
    // The bytes c2 b7 are the middle dot in UTF-8, hence fromUTF8.
    EXPECT_EQ(piano.actionLabel, juce::String::fromUTF8("Baixar \xc2\xb7 2,5 MB"));
    EXPECT_TRUE(piano.downloadable && piano.actionAvailable);
    // A row with no download running holds -1, which lies outside the 0 to 1 range and cannot be
    // read as 0%.
    EXPECT_EQ(piano.progress, -1.0f);
    EXPECT_EQ(withoutNord.entries[1].id, 800001);

    // Only this flag differs from the first build, so it alone removes the piano and moves the pad
    // to the front.
    s.nordPianoFilesPresent = true;
    dl::Lists withNord;
    dl::build(s, withNord);
    ASSERT_EQ(withNord.entries.size(), 1u);
    EXPECT_EQ(withNord.targets[0], "timbre:pad-quente");
}

TEST(DownloadableTimbres, ImportedTimbreCountsAsInstalledWithEightFilesWhenItsCountIsUnknown)
{
    librarytest::Sandbox sandbox;
    auto e = catalogTimbre("pad-quente", "Pad Quente", "PADS");
    e.file_count = 0;
    juce::StringArray names;
    for (int i = 0; i < 7; ++i)
        names.add("Pad Quente-" + juce::String::charToString("CDEFGAB"[i]) + "3-V127-1");
    // Makes eight names in all but still seven for this timbre: the names of other timbres must
    // not count.
    names.add("Outro Pad-C3-V127-1");
    EXPECT_FALSE(dl::isCatalogTimbreInstalled(e, names));
    names.add("Pad Quente-C4-V127-1");
    EXPECT_TRUE(dl::isCatalogTimbreInstalled(e, names));

    // The same names read from the shared folder on disk: the main library's
    // (the sandbox holds it in data folder / "Libraries" / "Library").
    const auto imported = sandbox.live.getChildFile("Imported");
    imported.createDirectory();
    for (const auto& n : names)
        imported.getChildFile(n + ".wav").replaceWithText("RIFF");
    // The tenth file in the folder; the nine with content match the nine names in the list.
    imported.getChildFile("Pad Quente-D4-V127-1.wav").create(); // empty: not counted
    const auto onDisk = dl::loadImportedSampleNames();
    EXPECT_EQ(onDisk.size(), names.size());
    EXPECT_TRUE(dl::isCatalogTimbreInstalled(e, onDisk));

    // An install under way in that folder means not installed yet.
    imported.getChildFile(".tavreldaw-timbre-pad-quente.installing").replaceWithText("{}");
    // The same list gave true just before, so the marker on disk is looked up on each call and
    // outweighs the names. The marker's file name carries the entry's id.
    EXPECT_FALSE(dl::isCatalogTimbreInstalled(e, onDisk));
}

TEST(DownloadableTimbres, PacksAreOfferedUntilTheirVersionIsInstalled)
{
    librarytest::Sandbox sandbox;
    dl::Sources s;
    s.manifest.valid = true;
    auto live = manifestPack("tavrel-live", 3);
    auto pads = manifestPack("pad-continuo", 2);
    auto keys = manifestPack("stage-keys", 1);
    auto sold = manifestPack("orquestra", 1);
    sold.included = false;
    sold.price_label = "R$ 49";
    s.manifest.libraries = { live, pads, keys, sold };

    // pad-continuo version 2 installed: not offered; tavrel-live at version 2 of 3: offered again.
    const auto libraries = sandbox.root.getChildFile("data/Libraries");
    // Leaves a pack as an install would: a sample with content and a descriptor with id and
    // version. create() also makes the missing folder, and a second call for the same id
    // overwrites the version.
    auto install = [&](const juce::String& id, int version) {
        const auto folder = libraries.getChildFile(id);
        folder.getChildFile("a.wav").create();
        folder.getChildFile("a.wav").replaceWithText("RIFF");
        folder.getChildFile(".tavreldaw-library.json")
            .replaceWithText("{\"id\":\"" + id + "\",\"version\":" + juce::String(version) + "}");
    };
    install("pad-continuo", 2);
    install("tavrel-live", 2);

    dl::Lists lists;
    lists.targets.add("timbre:earlier"); // ids follow the targets already listed
    dl::build(s, lists);
    // stage-keys is included and has no folder on disk, yet it is not offered. The others keep the
    // manifest's order, and row i belongs to offeredPacks[i].
    ASSERT_EQ(lists.offeredPacks.size(), 2u);
    EXPECT_EQ(lists.offeredPacks[0].id, "tavrel-live");
    EXPECT_EQ(lists.offeredPacks[1].id, "orquestra");
    ASSERT_EQ(lists.entries.size(), 2u);
    const auto& a = lists.entries[0];
    EXPECT_EQ(a.id, 800001);
    EXPECT_EQ(a.name, "Tavrel Live (Pads, Strings & Bells)");
    EXPECT_EQ(a.source, "Bibliotecas completas");
    EXPECT_EQ(a.kind, 5);
    EXPECT_EQ(a.categoryKey, "PADS");
    EXPECT_EQ(a.actionLabel, juce::String::fromUTF8("Baixar tudo \xc2\xb7 1 KB")) << a.actionLabel;
    EXPECT_TRUE(a.actionAvailable);
    const auto& b = lists.entries[1];
    // A pack that is not included shows its price in place of the download label, and its action
    // is off.
    EXPECT_EQ(b.actionLabel, "R$ 49");
    EXPECT_FALSE(b.actionAvailable);
    EXPECT_EQ(b.subtitle, juce::String::fromUTF8("Pack completo \xc2\xb7 alternativa ao download por timbre"));

    // Installing the same version as the manifest's ends the offer.
    install("tavrel-live", 3);
    dl::Lists after;
    // Sources is unchanged since the first build, so the installed version must be read from disk
    // again each time.
    dl::build(s, after);
    ASSERT_EQ(after.offeredPacks.size(), 1u);
    EXPECT_EQ(after.offeredPacks[0].id, "orquestra");
}
