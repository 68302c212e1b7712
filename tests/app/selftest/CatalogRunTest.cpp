// The catalog page in the real program against the local HTTPS service, as a
// player uses it: "Bibliotecas" opens the page, which validates the signed
// catalog and shows one card per pack in each of its states (included,
// installed, update, repair, sold separately); a pack's download runs with
// progress, is cancelled from the page, resumed with "Tentar novamente" and
// installed, and its sound then reaches the timbre picker without a restart;
// a pack whose digest is wrong fails and offers a new attempt; the filters
// and an unvalidated refresh change the cards. A first start downloads the
// starter pack from the first-run window. Screenshots of each step go to the
// screenshot folder.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "ProgramRun.h"
#include "library/ServiceSandbox.h"
#include "support/PolicySigning.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace programrun;
namespace signing = tavreltest::signing;

namespace catalogrun
{
using desktopinput::pause;

// A short sine as 16-bit WAV bytes (stored as they are in the ZIP, so the download takes a moment).
juce::MemoryBlock sineWav(double seconds, double hz)
{
    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream(block, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream, 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer(1, (int) (48000 * seconds));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(0, i, 0.4f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / 48000.0));
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    return block;
}

struct Served
{
    juce::var pack;
    std::vector<juce::MemoryBlock> zips;
    std::vector<juce::String> paths;
};

// A pack of one ZIP per file list, served from the library files path; its manifest record.
Served servePack(tavreltest::LocalHttpsService& service, const juce::String& id, int version,
                 const std::vector<std::vector<std::pair<juce::String, juce::MemoryBlock>>>& parts,
                 const juce::var& route = {})
{
    Served out;
    juce::Array<juce::var> list;
    juce::int64 installed = 0, total = 0;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, data] : parts[i])
        {
            builder.addEntry(new juce::MemoryInputStream(data, true), 0, name, juce::Time(2026, 0, 1, 0, 0));
            installed += (juce::int64) data.getSize();
        }
        juce::MemoryOutputStream zip;
        builder.writeToStream(zip, nullptr);
        const auto name = id + "-" + juce::String((int) i + 1) + ".zip";
        const auto path = "/api/v1/library/files/" + name;
        service.serve(path, zip.getMemoryBlock(), route.isObject() ? route : servicetest::object({ "ranges", true }));
        const auto digest = juce::SHA256(zip.getData(), zip.getDataSize()).toHexString().toLowerCase();
        list.add(servicetest::object({ "download_url", servicetest::filesUrl(name), "sha256", digest, "download_bytes",
                                       (juce::int64) zip.getDataSize() }));
        total += (juce::int64) zip.getDataSize();
        out.zips.push_back(zip.getMemoryBlock());
        out.paths.push_back(path);
    }
    out.pack = servicetest::object({ "id",
                                     id,
                                     "name",
                                     "Pack " + id,
                                     "description",
                                     "Sons para o culto de domingo",
                                     "version",
                                     version,
                                     "version_name",
                                     juce::String(version) + ".0",
                                     "install_folder",
                                     id,
                                     "download_bytes",
                                     total,
                                     "installed_bytes",
                                     installed,
                                     "included",
                                     true,
                                     "featured",
                                     false,
                                     "price_label",
                                     "",
                                     "parts",
                                     list });
    return out;
}

// The signed policy naming the manifest's digest, and the manifest.
void publish(tavreltest::LocalHttpsService& service, const juce::Array<juce::var>& packs)
{
    using namespace TavrelDAWServices;
    const auto manifest = juce::JSON::toString(servicetest::object(
        { "schema_version", 1, "latest_version_code", 10670, "minimum_version_code", 10600, "latest_version_name",
          "1.6.70", "update_message", "", "play_store_url", endpoints::storePageUrl(), "package_id",
          endpoints::androidPackageId(), "libraries", packs }));
    const auto digest = juce::SHA256(manifest.toRawUTF8(), manifest.getNumBytesAsUTF8()).toHexString();
    service.serveText("/app/android/update-policy-v3.json",
                      signing::envelopeText(servicetest::json(servicetest::mobilePolicyPayload(
                                                servicetest::nowSeconds(), 1, digest, 86400, "")),
                                            servicetest::kKeyId, servicetest::signingKey(), 2));
    service.serveText("/app/android/manifest.json", manifest);
}

void installFolder(const juce::File& data, const juce::String& id, int version, bool withSample)
{
    const auto folder = data.getChildFile("Libraries").getChildFile(id);
    folder.createDirectory();
    folder.getChildFile(".tavreldaw-library.json")
        .replaceWithText("{\"id\":\"" + id + "\",\"name\":\"Pack " + id + "\",\"version\":" + juce::String(version)
                         + "}");
    if (withSample)
    {
        const auto wav = sineWav(0.2, 330.0);
        folder.getChildFile("Sons").createDirectory();
        folder.getChildFile("Sons/Som-C3-V127-1.wav").replaceWithData(wav.getData(), wav.getSize());
    }
    else
        folder.getChildFile("leia.txt").replaceWithText("sem audio");
}

struct PageOnScreen
{
    juce::Point<int> origin;
    juce::Rectangle<int> refresh, close, list;
    juce::Rectangle<int> filters[3];
    bool valid = false;

    juce::Point<int> at(juce::Point<int> p) const { return origin + p; }
    // The action button of the visible card at index (list scrolled to the top).
    juce::Point<int> cardButton(int index) const
    {
        return origin + juce::Point<int>(list.getRight() - 10 - 18 - 68, list.getY() + 142 * index + 65);
    }
};

PageOnScreen pageOnScreen(const juce::String& output)
{
    const auto line = outputlines::lastLine(output, "BIBLIOTECA_LAYOUT: ");
    PageOnScreen p;
    const auto origin = outputlines::field(line, "origin");
    p.origin = { origin.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                 origin.fromFirstOccurrenceOf(",", false, false).getIntValue() };
    p.refresh = outputlines::rect(outputlines::field(line, "atualizar"));
    p.close = outputlines::rect(outputlines::field(line, "fechar"));
    p.list = outputlines::rect(outputlines::field(line, "lista"));
    juce::StringArray f;
    f.addTokens(outputlines::field(line, "filtros"), ";", {});
    for (int i = 0; i < 3 && i < f.size(); ++i)
        p.filters[i] = outputlines::rect(f[i]);
    p.valid = !p.list.isEmpty() && !p.close.isEmpty();
    return p;
}

juce::String lastCards(const juce::String& output)
{
    return " " + outputlines::lastLine(output, "BIBLIOTECA_CARTOES: ");
}

bool waitForCards(RunningProgram& program, const juce::String& fragment, int timeoutMs = 30000)
{
    return outputlines::waitUntil([&] { return lastCards(program.output()).contains(fragment); }, timeoutMs);
}

juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// The screen centre of channel 1's add button, from the editor's last strip and layout lines.
juce::Point<int> firstStripAddButton(const juce::String& output)
{
    juce::StringArray items;
    items.addTokens(outputlines::lastLine(output, "TIMBRES_STRIPS:"), " ", {});
    for (const auto& item : items)
    {
        juce::StringArray parts;
        parts.addTokens(item, ":", {});
        if (parts.size() >= 3 && parts[0].getIntValue() == 1)
        {
            const auto r = outputlines::rect(parts[1].fromFirstOccurrenceOf("add=", false, false));
            return outputlines::onScreen(
                output, outputlines::originOf(outputlines::lastLine(output, "TIMBRES_LAYOUT: ")), r.getCentre());
        }
    }
    return {};
}
} // namespace catalogrun

using namespace catalogrun;

class CatalogRun : public ProgramRunInWindow
{
protected:
    // The program under test fetches its update policy, manifest and packs
    // from this service only, trusting its test authority.
    static void pointProgramAt(const tavreltest::LocalHttpsService& service)
    {
        ::setenv("TAVRELDAW_QA_UPDATE_HOST", service.authority().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_SERVICE_HOST", service.authority().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_CA_FILE", service.caFile().getFullPathName().toRawUTF8(), 1);
    }
};

TEST_F(CatalogRun, PacksAreInstalledCancelledAndRetriedFromTheCatalogPage)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    tavreltest::LocalHttpsService service(dir / "service");
    ASSERT_TRUE(service.isRunning());
    pointProgramAt(service);

    // The pack to install arrives slowly (two parts of about 290 KB), so its
    // progress shows and the cancel lands in the middle of it.
    const auto slow = servicetest::object({ "ranges", true, "chunk", 16384, "chunk_delay_ms", 120 });
    const auto noite = servePack(service, "pads-noite", 1,
                                 { { { "Pads/Noite Pad/Noite Pad-C3-V127-1.wav", sineWav(3.0, 261.6) } },
                                   { { "Pads/Noite Pad/Noite Pad-C4-V127-1.wav", sineWav(3.0, 523.3) } } },
                                 slow);
    auto vozes = servePack(service, "vozes", 1, { { { "Vozes/Coro-C3-V127-1.wav", sineWav(0.3, 261.6) } } });
    servicetest::set(vozes.pack["parts"][0], "sha256", juce::String::repeatedString("0", 64)); // not the file's
    const auto sinos = servePack(service, "sinos", 2, { { { "Bells/Sino-C5-V127-1.wav", sineWav(0.3, 1046.5) } } });
    const auto coro = servePack(service, "coro", 1, { { { "Coro/Coro-C3-V127-1.wav", sineWav(0.3, 261.6) } } });
    auto orquestra = servePack(service, "orquestra", 1, { { { "Orq/Orq-C3-V127-1.wav", sineWav(0.3, 261.6) } } });
    servicetest::set(orquestra.pack, "included", false);
    servicetest::set(orquestra.pack, "price_label", "R$ 49,90");
    const auto cordas = servePack(service, "cordas", 1, { { { "Cordas/Cello-C2-V127-1.wav", sineWav(0.3, 65.4) } } });
    publish(service, { noite.pack, vozes.pack, sinos.pack, coro.pack, orquestra.pack, cordas.pack });
    // The single-timbre catalog offers a choir the picker lists under "Timbres para baixar".
    {
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream(sineWav(0.3, 392.0), true), 0,
                         "Noite Coral/Noite Coral-C3-V127-1.wav", juce::Time(2026, 0, 1, 0, 0));
        juce::MemoryOutputStream zip;
        builder.writeToStream(zip, nullptr);
        service.serve("/app/android/timbres/noite-coral.zip", zip.getMemoryBlock(),
                      servicetest::object({ "ranges", true }));
        const auto entry =
            servicetest::object({ "id",
                                  "noite-coral",
                                  "name",
                                  "Noite Coral",
                                  "raw_label",
                                  "Noite Coral",
                                  "category",
                                  "PADS",
                                  "download_url",
                                  "https://" + service.authority() + "/app/android/timbres/noite-coral.zip",
                                  "sha256",
                                  juce::SHA256(zip.getData(), zip.getDataSize()).toHexString().toLowerCase(),
                                  "download_bytes",
                                  (juce::int64) zip.getDataSize(),
                                  "file_count",
                                  1,
                                  "included",
                                  true,
                                  "ready",
                                  true });
        service.serveText(
            "/app/android/timbres/timbre-catalog-v1.json",
            juce::JSON::toString(servicetest::object({ "library_id", "tavrel-live", "library_name", "Tavrel Live",
                                                       "instruments", juce::Array<juce::var> { entry } })));
    }
    installFolder(dataDir, "cordas", 1, true); // installed
    installFolder(dataDir, "sinos", 1, true);  // an older version
    installFolder(dataDir, "coro", 1, false);  // no audio left: needs repair

    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    pause(2500);

    // "Bibliotecas" in the navigation.
    const auto lay = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(lay.valid) << program.output();
    const auto r = lay.compute();
    ASSERT_TRUE(r.navShown[(size_t) mainlayout::navLibraries]);
    ASSERT_TRUE(desktopinput::click(lay.centreOnScreen(r.nav[(size_t) mainlayout::navLibraries])));
    ASSERT_TRUE(waitForCards(program, " validado ")) << program.output();
    pause(500);
    const auto page = pageOnScreen(program.output());
    ASSERT_TRUE(page.valid) << program.output();
    const auto cards = lastCards(program.output());
    EXPECT_TRUE(cards.contains(utf8("pads-noite=INCLU\xc3\x8d"
                                    "DA/Baixar|")))
        << cards;
    EXPECT_TRUE(cards.contains(utf8("sinos=ATUALIZA\xc3\x87\xc3\x83O DISPON\xc3\x8dVEL/Atualizar|"))) << cards;
    EXPECT_TRUE(cards.contains("coro=PRECISA DE REPARO/Reparar|")) << cards;
    EXPECT_TRUE(cards.contains("orquestra=R$ 49,90/Em breve(x)|")) << cards;
    EXPECT_TRUE(cards.contains("cordas=INSTALADA/Instalada(x)")) << cards;
    EXPECT_TRUE(desktopinput::saveShot("catalog-1-todas"));

    // Download the first pack; its card shows the progress.
    ASSERT_TRUE(desktopinput::click(page.cardButton(0)));
    ASSERT_TRUE(program.waitForLine("BIBLIOTECA: instalando pack id=pads-noite", 10000)) << program.output();
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return dataDir.getChildFile("Libraries/.pads-noite.part-1.download.part").getSize() > 60000; }, 30000));
    EXPECT_TRUE(desktopinput::saveShot("catalog-2-instalando"));

    // "Cancelar" in the header: the install stops, the card offers a new attempt.
    ASSERT_TRUE(desktopinput::click(page.at(page.close.getCentre())));
    ASSERT_TRUE(program.waitForLine("BIBLIOTECA: cancelando pack id=pads-noite", 10000)) << program.output();
    ASSERT_TRUE(program.waitForLine("BIBLIOTECA: falha ao instalar id=pads-noite", 20000)) << program.output();
    pause(400);
    EXPECT_TRUE(lastCards(program.output()).contains("pads-noite=TENTE NOVAMENTE/Tentar novamente|"))
        << lastCards(program.output());
    EXPECT_FALSE(dataDir.getChildFile("Libraries/pads-noite").exists());
    EXPECT_TRUE(desktopinput::saveShot("catalog-3-cancelado"));

    // The service answers at full speed; "Tentar novamente" resumes and installs.
    for (size_t i = 0; i < noite.zips.size(); ++i)
        service.serve(noite.paths[i], noite.zips[i], servicetest::object({ "ranges", true }));
    ASSERT_TRUE(desktopinput::click(page.cardButton(0)));
    ASSERT_TRUE(program.waitForLine("BIBLIOTECA: pack instalado id=pads-noite", 60000)) << program.output();
    pause(400);
    EXPECT_TRUE(lastCards(program.output()).contains("pads-noite=INSTALADA/Instalada(x)|"))
        << lastCards(program.output());
    EXPECT_TRUE(dataDir.getChildFile("Libraries/pads-noite/Pads/Noite Pad/Noite Pad-C4-V127-1.wav").existsAsFile());
    EXPECT_TRUE(desktopinput::saveShot("catalog-4-instalada"));
    // The engine scans its sounds again: the new pad reaches the picker's list.
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::lastLine(program.output(), "PICKER_LIBRARY: ").contains("Noite Pad"); }, 30000))
        << outputlines::lastLine(program.output(), "PICKER_LIBRARY: ");

    // A pack whose published digest is wrong fails and offers a new attempt.
    ASSERT_TRUE(desktopinput::click(page.cardButton(1)));
    ASSERT_TRUE(program.waitForLine("BIBLIOTECA: falha ao instalar id=vozes", 30000)) << program.output();
    pause(400);
    EXPECT_TRUE(lastCards(program.output()).contains("vozes=TENTE NOVAMENTE/Tentar novamente|"))
        << lastCards(program.output());
    EXPECT_FALSE(dataDir.getChildFile("Libraries/vozes").exists());
    EXPECT_TRUE(desktopinput::saveShot("catalog-5-falhou"));

    // The rest of the list, scrolled with the wheel.
    for (int i = 0; i < 6; ++i)
        desktopinput::scroll(page.at(page.list.getCentre()), false);
    pause(400);
    EXPECT_TRUE(desktopinput::saveShot("catalog-6-rolada"));

    // "Instaladas", then back to "Todas".
    ASSERT_TRUE(desktopinput::click(page.at(page.filters[1].getCentre())));
    pause(400);
    EXPECT_TRUE(desktopinput::saveShot("catalog-7-instaladas"));
    ASSERT_TRUE(desktopinput::click(page.at(page.filters[0].getCentre())));
    pause(300);

    // The service stops publishing: a refresh cannot validate the catalog,
    // the cards keep the packs but offer no download.
    service.forget("/app/android/update-policy-v3.json");
    service.forget("/app/android/manifest.json");
    ASSERT_TRUE(desktopinput::click(page.at(page.refresh.getCentre())));
    ASSERT_TRUE(waitForCards(program, "nao-validado pads-noite=INSTALADA")) << lastCards(program.output());
    ASSERT_TRUE(outputlines::waitUntil(
        [&] {
            const auto c = lastCards(program.output());
            return c.contains("nao-validado") && !c.contains("Verificando");
        },
        30000))
        << lastCards(program.output());
    pause(400);
    EXPECT_TRUE(lastCards(program.output()).contains(utf8("sinos=ATUALIZA\xc3\x87\xc3\x83O DISPON\xc3\x8dVEL/")))
        << lastCards(program.output());
    EXPECT_TRUE(desktopinput::saveShot("catalog-8-sem-validacao"));

    // Escape closes the page; the new pad is in the timbre picker, found by
    // typing its name, beside the catalog's choir offered for download.
    ASSERT_TRUE(desktopinput::pressKey(XK_Escape));
    pause(600);
    const auto add = firstStripAddButton(program.output());
    ASSERT_NE(add, juce::Point<int>()) << outputlines::lastLine(program.output(), "TIMBRES_STRIPS:");
    const int pickers = outputlines::countOf(program.output(), "PICKER_LAYOUT: ");
    ASSERT_TRUE(desktopinput::click(add));
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::countOf(program.output(), "PICKER_LAYOUT: ") > pickers; }, 10000))
        << program.output();
    pause(500);
    for (auto key : { XK_n, XK_o, XK_i, XK_t, XK_e })
        desktopinput::pressKey(key);
    pause(600);
    EXPECT_TRUE(desktopinput::saveShot("catalog-9-seletor"));

    // A click on the choir's row (the second, 56 px high) downloads it from the catalog.
    const auto pickerLine = outputlines::lastLine(program.output(), "PICKER_LAYOUT: ");
    const auto list = outputlines::rect(outputlines::field(pickerLine, "lista"));
    ASSERT_FALSE(list.isEmpty()) << pickerLine;
    ASSERT_TRUE(desktopinput::click(outputlines::onScreen(program.output(), outputlines::originOf(pickerLine),
                                                          juce::Point<int>(list.getCentreX() - 80, list.getY() + 84))));
    ASSERT_TRUE(program.waitForLine("TIMBRE-DOWNLOAD: concluido id=timbre:noite-coral", 30000)) << program.output();
    EXPECT_TRUE(program.output().contains("TIMBRE-DOWNLOAD: iniciado id=timbre:noite-coral"));
    EXPECT_TRUE(dataDir.getChildFile("Libraries/tavrel-live/Imported/Noite Coral-C3-V127-1.wav").existsAsFile());
    // The engine scans again and the choir is listed as an installed sound.
    EXPECT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::lastLine(program.output(), "PICKER_LIBRARY: ").contains("Noite Coral"); }, 30000))
        << outputlines::lastLine(program.output(), "PICKER_LIBRARY: ");
    pause(800);
    EXPECT_TRUE(desktopinput::saveShot("catalog-10-seletor-baixado"));
    ASSERT_TRUE(desktopinput::pressKey(XK_Escape));
    pause(400);
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(60000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* name : { "1-todas", "2-instalando", "3-cancelado", "4-instalada", "5-falhou", "6-rolada", "7-instaladas",
                        "8-sem-validacao" })
        EXPECT_GT(desktopinput::screenshotFolder().getChildFile(juce::String("catalog-") + name + ".png").getSize(),
                  1000)
            << name;
}

// A first start with the service up: the first-run window offers the light
// starter pack, a click downloads and installs it, and the program goes on to
// its main window with the pack in place.
TEST_F(CatalogRun, FirstRunWindowDownloadsTheStarterPack)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    tavreltest::LocalHttpsService service(dir / "service");
    ASSERT_TRUE(service.isRunning());
    pointProgramAt(service);
    std::vector<std::pair<juce::String, juce::MemoryBlock>> pads;
    for (const char* n : { "A", "B", "C", "D", "E", "F", "G" })
        pads.push_back({ juce::String("pads/pad_") + n + ".wav", sineWav(0.5, 220.0) });
    const auto starter = servePack(service, "pad-continuo", 1, { pads },
                                   servicetest::object({ "ranges", true, "chunk", 16384, "chunk_delay_ms", 60 }));
    publish(service, { starter.pack });
    ::unsetenv("TAVRELDAW_SELFTEST"); // a start as a user makes it
    ASSERT_TRUE(starterChoiceMarker().deleteFile());

    RunningProgram program(dir / "first.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForWindowTitle("TavrelDAW", 60000)) << program.output();
    const auto screen = desktopinput::screenBounds();
    const auto window = juce::Rectangle<int>(820, 540).withCentre(screen.getCentre());
    const auto primary = window.getPosition() + juce::Point<int>(96 + 309 + 10 + 309 / 2, 412 + 29);
    // The offer comes once the start-up check has the catalog.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000u;
    while (desktopinput::pixelAt(primary.translated(-130, 0)).getRed() <= 0xa0
           && juce::Time::getMillisecondCounter() < deadline)
        pause(250);
    pause(400);
    EXPECT_TRUE(desktopinput::saveShot("catalog-primeira-1-oferta"));
    ASSERT_TRUE(desktopinput::click(primary)); // "Baixar Culto offline"
    pause(700);
    EXPECT_TRUE(desktopinput::saveShot("catalog-primeira-2-baixando"));
    const auto installed = dataDir.getChildFile("Libraries/pad-continuo");
    ASSERT_TRUE(
        outputlines::waitUntil([&] { return installed.getChildFile(".tavreldaw-library.json").existsAsFile(); }, 60000))
        << program.output();
    EXPECT_TRUE(installed.getChildFile("pads/pad_G.wav").existsAsFile());
    // The choice is recorded once the window hears of the finished install,
    // a message after the pack's files are in place.
    EXPECT_TRUE(outputlines::waitUntil([&] { return starterChoiceMarker().loadFileAsString() == "1"; }, 10000))
        << starterChoiceMarker().loadFileAsString();
    EXPECT_TRUE(service.requestPaths().contains(starter.paths[0]));
    // The main window follows.
    const auto home = homeDir;
    ASSERT_TRUE(outputlines::waitUntil(
        [&] {
            const auto logs = home.findChildFiles(juce::File::findFiles, true, "TavrelDAW.log");
            return !logs.isEmpty() && logs.getFirst().loadFileAsString().contains("WINDOW: outer=");
        },
        60000));
    pause(2500);
    ASSERT_TRUE(program.closeMainWindow());
    EXPECT_TRUE(program.waitForExit(60000));
}
