// The picker's catalog rows and filters as a player meets them, over a real
// engine whose library sits in data folder / "Libraries" / "Library", with
// the catalog served by the local HTTPS service: a timbre clicked in the list
// installs where that library is scanned and comes back as an installed
// sound; a timbre whose archive is refused is not offered again and its
// reason stays beside its title; "Todos" lists every family; the header
// names the SoundFont an import put on the channel.
#include "PickerRig.h"

#include "PickerRows.h"
#include "library/services/ServiceEndpoints.h"
#include "support/LocalHttpsService.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
using pickertest::rowTitled;

// A catalog of single timbres on the local service; the program asks it for
// the catalog and the archives.
struct Catalog
{
    librarytest::Sandbox& box;
    tavreltest::LocalHttpsService service { box.root.getChildFile("service") };
    tavreltest::ScopedEnv ca { "TAVRELDAW_QA_CA_FILE", service.caFile().getFullPathName() };
    tavreltest::ScopedEnv host { "TAVRELDAW_QA_SERVICE_HOST", service.authority() };
    juce::Array<juce::var> instruments;

    explicit Catalog(librarytest::Sandbox& b) : box(b) {}

    // A stored ZIP of one WAV made by sox under the entry name given; its catalog entry.
    bool add(const juce::String& id, const juce::String& label, const juce::String& entryName)
    {
        const auto wav = box.root.getChildFile("made/" + id + ".wav");
        if (!librarytest::soxTone(wav, 392.0, 0.3))
            return false;
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::FileInputStream(wav), 0, entryName, juce::Time(2026, 0, 1, 0, 0));
        juce::MemoryOutputStream zip;
        builder.writeToStream(zip, nullptr);
        service.serve("/app/android/timbres/" + id + ".zip", zip.getMemoryBlock(),
                      tavreltest::LocalHttpsService::options({ "ranges", true }));
        auto* e = new juce::DynamicObject();
        e->setProperty("id", id);
        e->setProperty("name", label);
        e->setProperty("raw_label", label);
        e->setProperty("category", "PADS");
        e->setProperty("download_url", "https://" + TavrelDAWServices::endpoints::serviceHost()
                                           + "/app/android/timbres/" + id + ".zip");
        e->setProperty("sha256", juce::SHA256(zip.getData(), zip.getDataSize()).toHexString().toLowerCase());
        e->setProperty("download_bytes", (juce::int64) zip.getDataSize());
        e->setProperty("file_count", 1);
        e->setProperty("included", true);
        e->setProperty("ready", true);
        instruments.add(juce::var(e));
        return true;
    }
    void publish()
    {
        auto* c = new juce::DynamicObject();
        c->setProperty("library_id", "tavrel-live");
        c->setProperty("library_name", "Tavrel Live");
        c->setProperty("instruments", instruments);
        service.serveText("/app/android/timbres/timbre-catalog-v1.json", juce::JSON::toString(juce::var(c)));
    }
};

// Where the player clicks on a row: on its title, clear of the star zone.
juce::Point<int> rowPoint(pickertest::Window& window, TimbrePicker& picker, int row)
{
    auto& list = picker.getListBox();
    list.scrollToEnsureRowIsOnscreen(row);
    tavreltest::pumpFor(50);
    const auto area = list.getRowPosition(row, true);
    return window.content.getLocalPoint(&list, area.getCentre().withX(120));
}

const TimbrePickerRow* rowOf(const TimbrePicker& picker, const juce::String& title)
{
    const int r = rowTitled(picker, title);
    return r >= 0 ? &picker.getModel().rows[(size_t) r] : nullptr;
}

// The row drawn on its own, unselected, as the list paints it.
juce::Image paintedRow(TimbrePicker& picker, int row, int width)
{
    juce::Image image(juce::Image::ARGB, width, 56, true);
    juce::Graphics g(image);
    picker.paintListBoxItem(row, g, width, 56, false);
    return image;
}

bool bright(juce::Colour c)
{
    return c.getBrightness() > 0.55f && c.getAlpha() > 200;
}
} // namespace

TEST(PickerCatalogRows, AnInstalledTimbreOfTheMainLibraryIsListedAsInstalled)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box; // the main library is data folder / "Libraries" / "Library"
    ASSERT_TRUE(pickertest::makeLibrary(box));
    Catalog catalog(box);
    ASSERT_TRUE(catalog.service.isRunning());
    ASSERT_TRUE(catalog.add("noite-coral", "Noite Coral", "Noite Coral/Noite Coral-C3-V127-1.wav"));
    catalog.publish();
    librarytest::LogLines log;

    TimbresProcessor engine;
    ASSERT_TRUE(pickertest::listArrived(engine, 3));
    pickertest::Window window;
    TimbrePickerHost host(engine, window.content);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.entriesCurrent(); }, 10000));
    host.openTimbrePicker(0);
    auto* picker = host.getOpenPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            const auto* r = rowOf(*picker, "Noite Coral");
            return r != nullptr && r->downloadable;
        },
        20000))
        << "the catalog's timbre never reached the list";

    // A click on its row downloads and installs it.
    window.click(rowPoint(window, *picker, rowTitled(*picker, "Noite Coral")));
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return log.count("TIMBRE-DOWNLOAD: concluido id=timbre:noite-coral") == 1; }, 30000))
        << log.count("TIMBRE-DOWNLOAD: falhou");
    EXPECT_TRUE(box.live.getChildFile("Imported/Noite Coral-C3-V127-1.wav").existsAsFile());

    // The engine scans again: the choir is listed as a sound to play, and no
    // longer as one to download.
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            const auto* r = rowOf(*picker, "Noite Coral");
            return r != nullptr && !r->downloadable;
        },
        30000))
        << "the installed timbre is not listed";
    int rows = 0;
    for (const auto& r : picker->getModel().rows)
        rows += !r.isHeader && r.title == "Noite Coral" ? 1 : 0;
    EXPECT_EQ(rows, 1);
    host.closeTimbrePicker();
}

TEST(PickerCatalogRows, ARefusedTimbreIsNotOfferedAgainAndItsReasonKeepsClearOfTheTitle)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box;
    ASSERT_TRUE(pickertest::makeLibrary(box));
    Catalog catalog(box);
    ASSERT_TRUE(catalog.service.isRunning());
    // Its one sample would land outside the library.
    ASSERT_TRUE(catalog.add("coral-hostil", "Coral Hostil", "../../Coral Hostil-C3-V127-1.wav"));
    catalog.publish();
    librarytest::LogLines log;

    TimbresProcessor engine;
    ASSERT_TRUE(pickertest::listArrived(engine, 3));
    pickertest::Window window;
    TimbrePickerHost host(engine, window.content);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.entriesCurrent(); }, 10000));
    host.openTimbrePicker(0);
    auto* picker = host.getOpenPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return rowOf(*picker, "Coral Hostil") != nullptr; }, 20000));

    window.click(rowPoint(window, *picker, rowTitled(*picker, "Coral Hostil")));
    ASSERT_TRUE(
        tavreltest::pumpUntil([&] { return log.count("TIMBRE-DOWNLOAD: falhou id=timbre:coral-hostil") == 1; }, 30000));
    tavreltest::pumpFor(200);
    const auto* refused = rowOf(*picker, "Coral Hostil");
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->actionAvailable) << refused->actionLabel;
    EXPECT_TRUE(refused->actionLabel.startsWith("Falhou: ")) << refused->actionLabel;
    EXPECT_FALSE(box.root.getChildFile("data/Coral Hostil-C3-V127-1.wav").exists());

    // A second click starts nothing.
    window.click(rowPoint(window, *picker, rowTitled(*picker, "Coral Hostil")));
    tavreltest::pumpFor(1500);
    EXPECT_EQ(log.count("TIMBRE-DOWNLOAD: iniciado id=timbre:coral-hostil"), 1);
    EXPECT_EQ(log.count("TIMBRE-DOWNLOAD: falhou id=timbre:coral-hostil"), 1);

    // A picker opened afresh, in a small window, does not offer it either.
    host.closeTimbrePicker();
    tavreltest::pumpFor(100);
    window.content.setSize(700, 600);
    host.openTimbrePicker(1);
    picker = host.getOpenPicker();
    ASSERT_NE(picker, nullptr);
    const auto* again = rowOf(*picker, "Coral Hostil");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->actionAvailable) << again->actionLabel;

    // The row as drawn with its reason, against the same row drawn without an
    // action text: the title's letters are the same and the pill starts right
    // of them.
    const int row = rowTitled(*picker, "Coral Hostil");
    const int width = picker->getListBox().getVisibleRowWidth();
    ASSERT_GT(width, 200);
    const auto withReason = paintedRow(*picker, row, width);
    const auto label = again->actionLabel;
    picker->setEntryDownloadState("timbre:coral-hostil", -1.0f, {}, false);
    const auto plain = paintedRow(*picker, row, width);
    picker->setEntryDownloadState("timbre:coral-hostil", -1.0f, label, false);
    const int titleTop = (56 - 44) / 2, titleBottom = titleTop + 24;
    int titleRight = -1;
    for (int y = titleTop; y < titleBottom; ++y)
        for (int x = 0; x < width; ++x)
            if (bright(plain.getPixelAt(x, y)))
                titleRight = juce::jmax(titleRight, x);
    ASSERT_GT(titleRight, 80) << "no title drawn";
    // The pill's fill (not available: 0xff2d2d39) on the row's middle line.
    int pillLeft = width;
    for (int x = 0; x < width; ++x)
        if (withReason.getPixelAt(x, 28) == juce::Colour(0xff2d2d39))
        {
            pillLeft = x;
            break;
        }
    ASSERT_LT(pillLeft, width) << "no pill drawn";
    EXPECT_GT(pillLeft, titleRight) << "the reason is drawn over the title";
    int differing = 0;
    for (int y = titleTop; y < titleBottom; ++y)
        for (int x = 0; x <= titleRight; ++x)
            differing += withReason.getPixelAt(x, y) != plain.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "the title is cut";
    host.closeTimbrePicker();
}

TEST(PickerCatalogRows, TodosListsEveryFamilyAfterOpeningOnOne)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box;
    ASSERT_TRUE(pickertest::makeLibrary(box));
    TimbresProcessor engine;
    ASSERT_TRUE(pickertest::listArrived(engine, 3));
    pickertest::Window window;
    TimbrePickerHost host(engine, window.content);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.entriesCurrent(); }, 10000));

    // The piano loaded by a double click on its row.
    host.openTimbrePicker(0);
    auto* picker = host.getOpenPicker();
    ASSERT_NE(picker, nullptr);
    const int grand = rowTitled(*picker, "Concert Grand");
    ASSERT_GE(grand, 0);
    window.click(rowPoint(window, *picker, grand), true);
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            return engine.getTimbreLoader().pendingLoads() == 0 && engine.getChannelSoundName(0) == "Concert Grand";
        },
        10000));

    // Opened again on the piano's channel: filtered to "Pianos".
    host.openTimbrePicker(0);
    picker = host.getOpenPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->getModel().family, 3);
    ASSERT_LT(rowTitled(*picker, "Warm Air"), 0);

    // "Todos", then a search for the pad.
    window.click(window.centreOf(picker->getFilterButton(0)));
    EXPECT_EQ(picker->getModel().family, -1);
    EXPECT_FALSE(picker->getFilterButton(3).getToggleState());
    EXPECT_TRUE(picker->getFilterButton(0).getToggleState());
    EXPECT_GE(rowTitled(*picker, "Warm Air"), 0);
    EXPECT_GE(rowTitled(*picker, "Cello Section"), 0);
    ASSERT_TRUE(window.focused) << "the test window never got the input focus";
    ASSERT_TRUE(window.typeInto(picker->getSearchBox(), "warm"));
    EXPECT_EQ(picker->getModel().soundRowCount(), 1);
    EXPECT_GE(rowTitled(*picker, "Warm Air"), 0);
    host.closeTimbrePicker();
}

TEST(PickerCatalogRows, TheHeaderNamesTheSoundFontAnImportLoaded)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    librarytest::Sandbox box;
    TimbresProcessor engine;
    pickertest::Window window;
    TimbrePickerHost host(engine, window.content);
    host.openTimbrePicker(0);
    auto* picker = host.getOpenPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->currentName.isEmpty());
    const auto before = window.content.createComponentSnapshot(window.content.getLocalBounds());

    // What the import's file chooser hands back when the player picks the file.
    host.importSoundFont(0, timGm);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getChannelSoundName(0).isNotEmpty(); }, 20000));
    ASSERT_EQ(host.getOpenPicker(), picker) << "the import closed the picker";
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return picker->currentName == engine.getChannelSoundName(0); }, 5000))
        << "header: \"" << picker->currentName << "\" channel: \"" << engine.getChannelSoundName(0) << "\"";
    // The SoundFont's row is the current one. The folder is listed on a
    // thread of its own after the copy, so the row may come after the header.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return rowTitled(*picker, "TimGM6mb") >= 0; }, 5000))
        << "the imported SoundFont never got a row";
    const int sf = rowTitled(*picker, "TimGM6mb");
    EXPECT_EQ(picker->getModel().rows[(size_t) sf].id, picker->getModel().currentId);
    // The header is drawn anew: its pixels changed.
    tavreltest::pumpFor(100);
    const auto after = window.content.createComponentSnapshot(window.content.getLocalBounds());
    const auto panel = picker->panelBounds();
    int changed = 0;
    for (int y = panel.getY(); y < panel.getY() + 60; ++y)
        for (int x = panel.getX(); x < panel.getRight(); ++x)
            changed += before.getPixelAt(x, y) != after.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(changed, 50);
    host.closeTimbrePicker();
}
