// The picker's download flow against the local HTTPS service: a catalog
// timbre downloads once however often its button is pressed, logs its start
// and end, and then leaves the list of sounds to download; a timbre whose
// digest is wrong fails with its reason and is offered again; an unknown
// target shows nothing running; a timbre of 80 MiB asks first.
#include "library/ui/TimbreDownloads.h"
#include "../PackFixtures.h"
#include "../ServiceSandbox.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

using TavrelDAWTimbreCatalog::TimbreCatalog;
using TavrelDAWTimbreCatalog::TimbreCatalogEntry;

namespace
{
juce::MemoryBlock noiseBytes(size_t bytes, int seed)
{
    juce::MemoryBlock block(bytes);
    juce::Random(seed).fillBitsRandomly(block.getData(), block.getSize());
    return block;
}

// A stored ZIP of the timbre's samples, served; its catalog entry.
TimbreCatalogEntry serveTimbre(servicetest::ServiceSandbox& box, const juce::String& id, const juce::String& label,
                               int files)
{
    juce::ZipFile::Builder builder;
    for (int i = 0; i < files; ++i)
        builder.addEntry(new juce::MemoryInputStream(noiseBytes(20000, i + 1), true), 0,
                         label + "/" + label + "-" + juce::String::charToString("CDEFGAB"[i]) + "3-V127-1.wav",
                         juce::Time(2026, 0, 1, 0, 0));
    juce::MemoryOutputStream zip;
    builder.writeToStream(zip, nullptr);
    box.service.serve("/app/android/timbres/" + id + ".zip", zip.getMemoryBlock(),
                      servicetest::object({ "ranges", true }));
    TimbreCatalogEntry e;
    e.id = id;
    e.name = label;
    e.raw_label = label;
    e.category = "PADS";
    e.library_id = "tavrel-live";
    e.install_relative = "Imported";
    e.download_url = "https://" + TavrelDAWServices::endpoints::serviceHost() + "/app/android/timbres/" + id + ".zip";
    e.sha256 = juce::SHA256(zip.getData(), zip.getDataSize()).toHexString().toLowerCase();
    e.download_bytes = (juce::int64) zip.getDataSize();
    e.file_count = files;
    e.included = true;
    e.ready = true;
    return e;
}

juce::StringArray targetsOf(TimbreDownloads& d)
{
    std::vector<TimbrePickerEntry> entries;
    d.buildDownloadableTimbres(entries);
    return d.getTargets();
}
} // namespace

TEST(TimbreDownloads, InstallOnceThenTheSoundLeavesTheDownloadList)
{
    servicetest::ServiceSandbox box;
    ASSERT_TRUE(box.service.isRunning());
    servicetest::LogLines log;
    TimbreCatalog catalog;
    catalog.ok = true;
    catalog.instruments = { serveTimbre(box, "pad-quente", "Pad Quente", 3),
                            serveTimbre(box, "pad-frio", "Pad Frio", 2) };
    catalog.instruments[1].sha256 = juce::String::repeatedString("0", 64); // not the archive's

    TimbreDownloads downloads;
    int installed = 0;
    downloads.onInstalled = [&] { ++installed; };
    downloads.setCatalog(catalog);
    EXPECT_EQ(targetsOf(downloads), juce::StringArray({ "timbre:pad-quente", "timbre:pad-frio" }));

    downloads.showTimbreDownloadDialog("timbre:pad-quente");
    EXPECT_TRUE(downloads.isActive("timbre:pad-quente"));
    downloads.showTimbreDownloadDialog("timbre:pad-quente"); // a second press while it runs starts nothing
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !downloads.isActive("timbre:pad-quente"); }, 30000));
    auto lines = log.get();
    int started = 0;
    for (const auto& l : lines)
        started += l == "TIMBRE-DOWNLOAD: iniciado id=timbre:pad-quente" ? 1 : 0;
    EXPECT_EQ(started, 1);
    EXPECT_NE(log.find("TIMBRE-DOWNLOAD: concluido id=timbre:pad-quente"), juce::String());
    EXPECT_EQ(installed, 1);
    const auto imported = box.root.getChildFile("data/Libraries/tavrel-live/Imported");
    EXPECT_TRUE(imported.getChildFile("Pad Quente-E3-V127-1.wav").existsAsFile());
    // Installed now: no longer offered, without building a new downloads object.
    EXPECT_EQ(targetsOf(downloads), juce::StringArray({ "timbre:pad-frio" }));

    // The wrong digest: a failure with its reason, offered again.
    downloads.showTimbreDownloadDialog("timbre:pad-frio");
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !downloads.isActive("timbre:pad-frio"); }, 30000));
    EXPECT_TRUE(downloads.getLastFailure().startsWith("Falhou: ")) << downloads.getLastFailure();
    EXPECT_TRUE(log.find("TIMBRE-DOWNLOAD: falhou id=timbre:pad-frio motivo=").isNotEmpty());
    std::vector<TimbrePickerEntry> rows;
    downloads.buildDownloadableTimbres(rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].actionLabel, downloads.getLastFailure());
    EXPECT_TRUE(rows[0].actionAvailable);

    // A target the catalog does not hold starts nothing.
    downloads.showTimbreDownloadDialog("timbre:nao-existe");
    EXPECT_FALSE(downloads.isActive("timbre:nao-existe"));
}

TEST(TimbreDownloads, ATimbreOf80MiBAsksFirst)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    servicetest::ServiceSandbox box;
    auto big = serveTimbre(box, "coro-grande", "Coro Grande", 1);
    big.download_bytes = 83886080;
    auto smaller = big;
    smaller.id = "coro-menor";
    smaller.download_bytes = 83886079;
    TimbreCatalog catalog;
    catalog.ok = true;
    catalog.instruments = { big, smaller };
    TimbreDownloads downloads;
    downloads.setCatalog(catalog);
    downloads.showTimbreDownloadDialog("timbre:coro-grande");
    ASSERT_NE(downloads.getQuestion(), nullptr);
    EXPECT_FALSE(downloads.isActive("timbre:coro-grande"));
    downloads.getQuestion()->exitModalState(0);
    tavreltest::pumpFor(30);
    EXPECT_FALSE(downloads.isActive("timbre:coro-grande"));
    downloads.showTimbreDownloadDialog("timbre:coro-menor"); // one byte less starts at once
    EXPECT_TRUE(downloads.isActive("timbre:coro-menor"));
}

// Closing the editor while the catalog download hangs on a silent host: the
// download is cancelled and waited for, so it has ended (and said so) by the
// time the editor's downloads are gone, well inside the 2 s allowed.
TEST(TimbreDownloads, ClosingCancelsTheCatalogDownloadAndWaitsForIt)
{
    servicetest::ServiceSandbox box;
    tavreltest::SilentPort silent;
    tavreltest::ScopedEnv host { "TAVRELDAW_QA_SERVICE_HOST", silent.authority() };
    servicetest::LogLines log;
    auto downloads = std::make_unique<TimbreDownloads>();
    downloads->requestTimbreCatalog();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return silent.takeConnections() > 0; }, 5000));
    const double before = juce::Time::getMillisecondCounterHiRes();
    downloads.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - before, 2000.0);
    EXPECT_FALSE(log.find("TIMBRE-CATALOG: Sem conexao com o catalogo de timbres").isEmpty())
        << "the download had not ended when the editor went";
    EXPECT_TRUE(log.find("nao parou em 2 s").isEmpty());
}

// The catalog reaching the editor says how many instruments it holds; one that
// cannot be read says why, and the editor keeps what it had.
TEST(TimbreDownloads, TheDeliveredCatalogIsCountedOrItsFailureNamed)
{
    servicetest::ServiceSandbox box;
    ASSERT_TRUE(box.service.isRunning());
    const juce::String path = "/app/android/timbres/timbre-catalog-v1.json";
    box.service.serveText(path, "{\"library_id\":\"tavrel-live\",\"instruments\":["
                                "{\"id\":\"coro\",\"name\":\"Coro\"},{\"id\":\"cordas\",\"name\":\"Cordas\"},"
                                "{\"id\":\"sino\",\"name\":\"Sino\"}]}");
    {
        servicetest::LogLines log;
        TimbreDownloads downloads;
        int changes = 0;
        downloads.onListsChanged = [&] { ++changes; };
        downloads.requestTimbreCatalog();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return changes > 0; }, 10000)) << log.get().joinIntoString("\n");
        EXPECT_EQ(log.get().indexOf("TIMBRE-CATALOG: 3 instrumentos"), log.get().size() - 1)
            << log.get().joinIntoString("\n");
    }

    box.service.route(path, tavreltest::LocalHttpsService::options({ "status", 404 }));
    box.service.route(path + "?retry=1", tavreltest::LocalHttpsService::options({ "status", 404 }));
    {
        servicetest::LogLines log;
        TimbreDownloads downloads;
        downloads.requestTimbreCatalog();
        EXPECT_TRUE(tavreltest::pumpUntil(
            [&] { return log.find("TIMBRE-CATALOG: falha ").isNotEmpty(); }, 10000))
            << log.get().joinIntoString("\n");
        EXPECT_EQ(log.find("TIMBRE-CATALOG: falha "), "TIMBRE-CATALOG: falha Sem conexao com o catalogo de timbres");
    }
}
