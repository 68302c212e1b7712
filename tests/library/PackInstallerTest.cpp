// The pack installer against the local HTTPS service (TLS on 127.0.0.1 with
// HTTP Range): a pack of several parts downloads, verifies, expands and
// activates; a cancel in the middle of a part keeps what was done and the next
// installer resumes with a range request; a hostile part is refused before
// anything is activated and the installed version stays as it was.
#include "PackFixtures.h"

#include "library/LibraryServices.h"
#include "library/services/LibraryDetection.h"
#include "library/services/RefusedPacks.h"
#include "support/MessagePump.h"
#include "support/PipedChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace TavrelDAWServices;
using servicetest::object;

namespace packinstallertest
{
struct Outcome
{
    bool done = false, ok = false;
    juce::String message;
    juce::Array<float> fractions;
    juce::StringArray texts;
};

struct InstallRun
{
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    std::unique_ptr<LibraryInstaller> installer;

    // stallMs: the wait for the next byte, when not the installer's own;
    // floorWindowMs: the stretch of the speed floor, when not the installer's own.
    explicit InstallRun(const LibraryPack& pack, int stallMs = 0, int floorWindowMs = 0)
    {
        auto o = outcome;
        installer = std::make_unique<LibraryInstaller>(
            pack,
            [o](float f, const juce::String& t) {
                o->fractions.add(f);
                o->texts.add(t);
            },
            [o](bool ok, const juce::String& m) {
                o->done = true;
                o->ok = ok;
                o->message = m;
            });
        TavrelDAWServices::DownloadLimits limits;
        if (stallMs > 0)
            limits.stallMs = stallMs;
        if (floorWindowMs > 0)
            limits.floorWindowMs = floorWindowMs;
        installer->setDownloadLimits(limits);
        EXPECT_TRUE(installer->startThread());
    }
    bool wait(int ms = 60000)
    {
        auto o = outcome;
        return tavreltest::pumpUntil([o] { return o->done; }, ms);
    }
    bool sawText(const juce::String& fragment) const
    {
        for (const auto& t : outcome->texts)
            if (t.contains(fragment))
                return true;
        return false;
    }
};

// A pack of parts, each a ZIP of a few samples of random bytes, served with range support.
struct ServedPack
{
    LibraryPack pack;
    std::vector<juce::MemoryBlock> zips;
    std::map<juce::String, juce::String> digests; // file in the pack -> SHA-256 of its bytes
};

ServedPack servePack(servicetest::ServiceSandbox& box, const juce::String& id, int version,
                     const std::vector<std::vector<std::pair<juce::String, int>>>& parts, int seed)
{
    ServedPack out;
    out.pack = packtest::pack(id, (int) parts.size(), 0, version);
    juce::Random random(seed);
    juce::int64 installed = 0, downloads = 0;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, size] : parts[i])
        {
            juce::MemoryBlock data((size_t) size);
            random.fillBitsRandomly(data.getData(), data.getSize());
            const auto file = box.root.getChildFile("sources").getChildFile(name);
            file.getParentDirectory().createDirectory();
            file.replaceWithData(data.getData(), data.getSize());
            out.digests[name] = packtest::sha256Of(file);
            builder.addFile(file, 6, name);
            installed += size;
        }
        juce::MemoryOutputStream zip;
        builder.writeToStream(zip, nullptr);
        const auto zipFile = box.root.getChildFile("served-" + id + "-" + juce::String((int) i) + ".zip");
        zipFile.replaceWithData(zip.getData(), zip.getDataSize());
        const auto name = id + "-" + juce::String((int) i + 1) + ".zip";
        box.service.serve("/api/v1/library/files/" + name, zip.getMemoryBlock(), object({ "ranges", true }));
        out.pack.parts[i] = { servicetest::filesUrl(name), packtest::sha256Of(zipFile).toUpperCase(),
                              (juce::int64) zip.getDataSize() };
        downloads += (juce::int64) zip.getDataSize();
        out.zips.push_back(zip.getMemoryBlock());
    }
    out.pack.installed_bytes = installed;
    out.pack.download_bytes = downloads;
    return out;
}

const std::vector<std::vector<std::pair<juce::String, int>>> threeParts {
    { { "grand/c4.wav", 300000 }, { "grand/d4.wav", 120000 } },
    { { "grand/e4.wav", 600000 }, { "pads/warm.flac", 50000 } },
    { { "docs/leia.txt", 3000 }, { "pads/air.wav", 200000 } },
};

void expectInstalled(const ServedPack& served, int version)
{
    const auto folder = packtest::libraries().getChildFile(served.pack.install_folder);
    EXPECT_EQ(readInstalledLibraryVersion(folder, served.pack.id), version);
    for (const auto& [name, digest] : served.digests)
        EXPECT_EQ(packtest::sha256Of(folder.getChildFile(name)), digest) << name;
    auto files = packtest::filesBelow(folder);
    files.removeString(".tavreldaw-library.json");
    EXPECT_EQ(files.size(), (int) served.digests.size());
}

juce::StringArray librariesItems()
{
    juce::StringArray out;
    for (const auto& e :
         juce::RangedDirectoryIterator(packtest::libraries(), false, "*", juce::File::findFilesAndDirectories))
        out.add(e.getFile().getFileName());
    out.sort(false);
    return out;
}
} // namespace packinstallertest

using namespace packinstallertest;

TEST(PackInstaller, InstallsAPackOfPartsAndRefusesAHostileUpdateBeforeActivation)
{
    servicetest::ServiceSandbox box;
    ASSERT_TRUE(box.service.isRunning());
    const auto served = servePack(box, "coral", 1, threeParts, 1);
    InstallRun run(served.pack);
    ASSERT_TRUE(run.wait());
    ASSERT_TRUE(run.outcome->ok) << run.outcome->message;
    expectInstalled(served, 1);
    EXPECT_EQ(librariesItems(), juce::StringArray { "coral" }); // no journal, staging, parts or transaction left
    EXPECT_EQ(run.outcome->texts[run.outcome->texts.size() - 1], "Biblioteca instalada");
    EXPECT_EQ(run.outcome->fractions.getLast(), 1.0f);
    EXPECT_TRUE(run.sawText("Baixando parte 2 de 3 - "));
    EXPECT_TRUE(run.sawText("Instalando arquivo 2 de 2 da parte 3..."));
    for (int i = 1; i < run.outcome->fractions.size(); ++i)
        EXPECT_GE(run.outcome->fractions[i], run.outcome->fractions[i - 1]) << run.outcome->texts[i];
    for (const auto& r : box.service.requests())
        EXPECT_EQ(r["accept"].toString(), "application/zip");

    // Version 2, whose last part tries to write outside its folder: refused
    // whole, nothing activated, version 1 intact.
    auto parts = threeParts;
    parts[2].push_back({ "../../evil.wav", 10 });
    const auto hostile = servePack(box, "coral", 2, parts, 2);
    InstallRun second(hostile.pack);
    ASSERT_TRUE(second.wait());
    EXPECT_FALSE(second.outcome->ok);
    EXPECT_EQ(second.outcome->message, "Pack contem uma entrada ZIP nao permitida");
    expectInstalled(served, 1);
    EXPECT_FALSE(box.root.getChildFile("data/evil.wav").exists());
    EXPECT_FALSE(box.root.getChildFile("evil.wav").exists());
    // Its parts matched their published digests, so a retry would download the
    // same bytes: what was downloaded and expanded of it is gone, and the pack
    // is refused at once from now on, without a request.
    EXPECT_EQ(librariesItems(), juce::StringArray { "coral" });
    EXPECT_TRUE(refusedpacks::isRefused(hostile.pack));
    EXPECT_FALSE(refusedpacks::isRefused(served.pack));
    box.service.clearRequests();
    InstallRun third(hostile.pack);
    ASSERT_TRUE(third.wait());
    EXPECT_FALSE(third.outcome->ok);
    EXPECT_EQ(third.outcome->message, "Pack contem uma entrada ZIP nao permitida");
    EXPECT_TRUE(box.service.requests().isEmpty());
    expectInstalled(served, 1);
}

// A server that keeps the connection open and sends nothing more: the part
// fails within the stall time with a text that says so, what arrived stays
// with its journal, and the next install resumes it with a range.
TEST(PackInstaller, AServerThatStopsSendingFailsThePartAndTheNextInstallResumes)
{
    servicetest::ServiceSandbox box;
    ASSERT_TRUE(box.service.isRunning());
    const std::vector<std::vector<std::pair<juce::String, int>>> onePart { { { "solo/a4.wav", 90000 } } };
    const auto served = servePack(box, "parado", 1, onePart, 5);
    const auto path = "/api/v1/library/files/parado-1.zip";
    const int firstChunk = 32768;
    box.service.serve(path, served.zips[0], object({ "ranges", true, "chunk", firstChunk, "chunk_delay_ms", 60000 }));
    const auto partFile = packtest::libraries().getChildFile(".parado.download.part");

    InstallRun run(served.pack, 1000);
    ASSERT_TRUE(run.wait(15000)) << "not the minute the server waits";
    EXPECT_FALSE(run.outcome->ok);
    EXPECT_EQ(run.outcome->message,
              "Download incompleto na parte 1: O servidor parou de enviar dados; o que ja chegou foi guardado para "
              "retomar");
    EXPECT_EQ(partFile.getSize(), firstChunk);
    EXPECT_TRUE(packtest::libraries().getChildFile(".install-resume-parado.json").existsAsFile());
    EXPECT_FALSE(refusedpacks::isRefused(served.pack));

    box.service.serve(path, served.zips[0], object({ "ranges", true }));
    box.service.clearRequests();
    run.installer.reset();
    InstallRun again(served.pack, 1000);
    ASSERT_TRUE(again.wait());
    ASSERT_TRUE(again.outcome->ok) << again.outcome->message;
    expectInstalled(served, 1);
    const auto requests = box.service.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["range"].toString(), "bytes=" + juce::String(firstChunk) + "-");
}

TEST(PackInstaller, ACancelKeepsTheFinishedPartsAndTheNextInstallResumesWithARange)
{
    servicetest::ServiceSandbox box;
    ASSERT_TRUE(box.service.isRunning());
    auto served = servePack(box, "coral", 1, threeParts, 3);
    // The second part trickles, so the cancel lands in the middle of it.
    box.service.serve("/api/v1/library/files/coral-2.zip", served.zips[1],
                      object({ "ranges", true, "chunk", 16384, "chunk_delay_ms", 150 }));
    InstallRun run(served.pack);
    const auto partFile = packtest::libraries().getChildFile(".coral.part-2.download.part");
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return partFile.getSize() >= 32768; }, 60000));

    // A second installer of the same pack (id in another case) is turned away at once.
    auto same = served.pack;
    same.id = "CORAL";
    InstallRun twin(same);
    ASSERT_TRUE(twin.wait(10000));
    EXPECT_EQ(twin.outcome->message,
              juce::String::fromUTF8("Este pack j\xc3\xa1 est\xc3\xa1 sendo baixado em outra tela. Aguarde terminar."));

    const auto asked = juce::Time::getMillisecondCounterHiRes();
    run.installer->cancel();
    ASSERT_TRUE(run.wait(5000));
    const auto cancelMs = juce::Time::getMillisecondCounterHiRes() - asked;
    EXPECT_LT(cancelMs, 1000.0);
    EXPECT_EQ(run.outcome->message,
              "Download cancelado. O arquivo parcial esta vinculado ao journal e foi preservado para retomar.");
    const auto kept = partFile.getSize();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, (juce::int64) served.zips[1].getSize());
    LibraryResumeJournal journal;
    ASSERT_TRUE(readResumeJournal(packtest::libraries().getChildFile(".install-resume-coral.json"), journal));
    EXPECT_TRUE(journal.parts[0].extracted);
    EXPECT_FALSE(journal.parts[1].extracted);
    EXPECT_FALSE(packtest::libraries().getChildFile("coral").exists());

    // The service answers at full speed again; a new installer continues.
    box.service.serve("/api/v1/library/files/coral-2.zip", served.zips[1], object({ "ranges", true }));
    box.service.clearRequests();
    run.installer.reset();
    InstallRun again(served.pack);
    ASSERT_TRUE(again.wait());
    ASSERT_TRUE(again.outcome->ok) << again.outcome->message;
    expectInstalled(served, 1);
    EXPECT_TRUE(again.sawText("Parte 1 retomada do staging"));
    juce::StringArray asks;
    for (const auto& r : box.service.requests())
        asks.add(r["path"].toString() + " " + r["range"].toString());
    juce::StringArray expected;
    expected.add("/api/v1/library/files/coral-2.zip bytes=" + juce::String(kept) + "-");
    expected.add("/api/v1/library/files/coral-3.zip ");
    EXPECT_EQ(asks, expected);
    EXPECT_EQ(librariesItems(), juce::StringArray { "coral" });
}

namespace packinstallertest
{
juce::File writePackFile(const juce::File& file, const LibraryPack& pack)
{
    juce::Array<juce::var> parts;
    for (const auto& p : pack.parts)
        parts.add(object({ "download_url", p.download_url, "sha256", p.sha256, "download_bytes", p.download_bytes }));
    file.replaceWithText(
        servicetest::json(object({ "id", pack.id, "name", pack.name, "install_folder", pack.install_folder, "version",
                                   pack.version, "installed_bytes", pack.installed_bytes, "download_bytes",
                                   pack.download_bytes, "parts", juce::var(parts) })));
    return file;
}

// The install folder is absent, or holds the whole pack and nothing else.
juce::String installFolderState(const ServedPack& served)
{
    const auto folder = packtest::libraries().getChildFile(served.pack.install_folder);
    if (!folder.exists())
        return "none";
    auto files = packtest::filesBelow(folder);
    files.removeString(".tavreldaw-library.json");
    if (files.size() != (int) served.digests.size()
        || readInstalledLibraryVersion(folder, served.pack.id) != served.pack.version)
        return "partial: " + files.joinIntoString(",");
    for (const auto& [name, digest] : served.digests)
        if (packtest::sha256Of(folder.getChildFile(name)) != digest)
            return "wrong bytes: " + name;
    return "complete";
}

struct KilledChild
{
    int status = 0;
    bool ranToEnd = false;
};

// Starts the child, waits for its "R", lets it run for delayUs and kills it.
KilledChild runAndKill(const std::vector<std::string>& args, double delayUs)
{
    auto child = tavreltest::spawnPiped(args);
    KilledChild out;
    if (child.pid <= 0)
        return out;
    char c = 0;
    if (::read(child.out, &c, 1) == 1 && delayUs >= 0)
    {
        std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(delayUs));
        ::kill(child.pid, SIGKILL);
    }
    out.status = tavreltest::reapPiped(child);
    out.ranToEnd = WIFEXITED(out.status);
    return out;
}
} // namespace packinstallertest

TEST(PackInstaller, KilledAtAnyMomentTheInstallResumesAndTheLibraryIsNeverPartial)
{
    const juce::File program(TAVREL_PACK_INSTALL_CHILD);
    ASSERT_TRUE(program.existsAsFile());
    servicetest::ServiceSandbox box;
    ASSERT_TRUE(box.service.isRunning());
    const auto served = servePack(box, "coral", 1, threeParts, 9);
    const auto packFile = writePackFile(box.root.getChildFile("pack.json"), served.pack);
    const std::vector<std::string> args { program.getFullPathName().toStdString(), "install",
                                          packFile.getFullPathName().toStdString() };

    // How long one whole install takes here, from "R" to the exit.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto whole = runAndKill(args, -1);
    const double windowUs = (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0;
    ASSERT_TRUE(whole.ranToEnd && WEXITSTATUS(whole.status) == 0) << whole.status;
    ASSERT_EQ(installFolderState(served), "complete");

    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> delay(0.0, windowUs * 0.7);
    // The first install's time is only an estimate of the later ones (a loaded
    // or cold machine makes it longer), so a kill may come after the end: the
    // runs go on until enough of them were cut short, within a bound.
    int killed = 0, completed = 0;
    for (int i = 0; i < 40 && (i < 10 || killed < 4); ++i)
    {
        // Every other run starts afresh; the others resume what the previous kill left.
        if (i % 2 == 0)
            packtest::libraries().deleteRecursively();
        const auto run = runAndKill(args, delay(random));
        killed += run.ranToEnd ? 0 : 1;
        const auto state = installFolderState(served);
        ASSERT_TRUE(state == "none" || state == "complete") << "kill " << i << ": " << state;
        completed += state == "complete" ? 1 : 0;
    }
    EXPECT_GE(killed, 4);

    // Whatever the last kill left, the next install finishes the pack; a kill
    // in the middle of a part's expansion leaves files the journal does not
    // record, and that attempt discards the resume state and asks for a retry.
    const auto leftBehind = librariesItems().joinIntoString(", ");
    auto last = std::make_unique<InstallRun>(served.pack);
    ASSERT_TRUE(last->wait());
    if (!last->outcome->ok)
    {
        EXPECT_TRUE(last->outcome->message.endsWith("tente novamente."))
            << last->outcome->message << " (after the kills: " << leftBehind << ")";
        last = std::make_unique<InstallRun>(served.pack);
        ASSERT_TRUE(last->wait());
    }
    ASSERT_TRUE(last->outcome->ok) << last->outcome->message << " (after the kills: " << leftBehind << ")";
    EXPECT_EQ(installFolderState(served), "complete");
    EXPECT_EQ(librariesItems(), juce::StringArray { "coral" });
}

TEST(PackInstaller, ServerAnswersThatEndAPartAndWhatTheyLeave)
{
    servicetest::ServiceSandbox box;
    ASSERT_TRUE(box.service.isRunning());
    const std::vector<std::vector<std::pair<juce::String, int>>> onePart { { { "solo/a4.wav", 70000 } } };
    const auto served = servePack(box, "solo", 1, onePart, 4);
    const auto path = "/api/v1/library/files/solo-1.zip";
    const auto partFile = packtest::libraries().getChildFile(".solo.download.part");
    const auto& body = served.zips[0];
    // A part file belongs to a resume journal; without one it is discarded.
    const auto journalWithPart = [&](const void* bytes) {
        packtest::libraries().createDirectory();
        LibraryResumeJournal journal;
        juce::File staging;
        ASSERT_TRUE(
            resumeFromJournal(packtest::libraries(), served.pack, served.pack.downloadParts(), journal, staging, {})
                .wasOk());
        partFile.replaceWithData(bytes, 100);
    };
    const auto garbageBytes = juce::String::repeatedString("x", 100);
    const auto partial = [&] { journalWithPart(body.getData()); };
    const auto garbage = [&] { journalWithPart(garbageBytes.toRawUTF8()); };
    const struct
    {
        const char* label;
        std::function<void()> before;
        juce::var route;
        const char* message; // empty: installs
        bool partFileStays;
    } cases[] = {
        { "redirect", [] {}, object({ "status", 302, "location", "https://example.invalid/x.zip" }),
          "Falha no download da parte 1 (HTTP 302)", false },
        { "wrong bytes", [] {}, object({ "file", "wrong" }), "Checksum incorreto na parte 1. O arquivo foi descartado.",
          false },
        { "range answered with a wrong Content-Range", partial,
          object({ "ranges", true, "content_range", "bytes 100-199/300" }),
          "Servidor respondeu uma faixa invalida. A parte sera reiniciada.", false },
        { "range refused", partial, object({ "status", 416 }),
          "O servidor rejeitou a retomada. Tente novamente para reiniciar a parte.", false },
        { "range answered whole", garbage, juce::var(), "", false },
        { "range answered in part", partial, object({ "ranges", true }), "", false },
    };
    box.service.root().getChildFile("wrong").replaceWithData(body.getData(), body.getSize() - 1);
    box.service.root().getChildFile("wrong").appendText("!");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        packtest::libraries().deleteRecursively();
        c.before();
        if (c.route.isObject() && !c.route.hasProperty("status") && !c.route.hasProperty("file"))
            box.service.serve(path, body, c.route);
        else if (c.route.isObject())
            box.service.route(path, c.route);
        else
            box.service.serve(path, body);
        box.service.clearRequests();
        InstallRun run(served.pack);
        ASSERT_TRUE(run.wait());
        EXPECT_EQ(run.outcome->message, c.message);
        EXPECT_EQ(partFile.exists(), c.partFileStays);
        const auto requests = box.service.requests();
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests[0]["range"].toString(), juce::String(c.label).startsWith("range") ? "bytes=100-" : "");
        if (juce::String(c.message).isEmpty())
        {
            expectInstalled(served, 1);
            EXPECT_TRUE(run.sawText("Conectando..."));
            EXPECT_TRUE(run.sawText("Baixando "));
        }
        EXPECT_FALSE(packtest::libraries().getChildFile("solo").exists() && juce::String(c.message).isNotEmpty());
    }

    auto unsafe = served.pack;
    unsafe.parts[0].download_url = "http://" + TavrelDAWServices::endpoints::serviceHost() + path;
    InstallRun refused(unsafe);
    ASSERT_TRUE(refused.wait());
    EXPECT_EQ(refused.outcome->message, juce::String::fromUTF8("Pack sem URL segura ou checksum v\xc3\xa1lido"));
}

// A server that sends a little now and then, and one that closes the
// connection early: the part fails at once with a text that says what
// happened, what arrived stays with its journal, and the next install asks
// for the rest with a range.
TEST(PackInstaller, ATrickleOrAnEarlyCloseKeepsWhatArrivedForTheNextInstall)
{
    struct Case
    {
        const char* what;
        juce::String error;
    };
    const Case cases[] = {
        { "lento", "Download incompleto na parte 1: O servidor esta enviando dados devagar demais; o que ja chegou foi "
                   "guardado para retomar" },
        { "fechado", "Download incompleto na parte 1: A conexao terminou antes do tamanho esperado" },
    };
    for (const auto& c : cases)
    {
        servicetest::ServiceSandbox box;
        ASSERT_TRUE(box.service.isRunning());
        const std::vector<std::vector<std::pair<juce::String, int>>> onePart { { { "solo/a4.wav", 90000 } } };
        const juce::String id = c.what;
        const auto served = servePack(box, id, 1, onePart, 6);
        const auto path = "/api/v1/library/files/" + id + "-1.zip";
        const auto& zip = served.zips[0];
        if (id == "lento") // 200 bytes every 400 ms: 500 bytes a second, under the floor
            box.service.serve(path, zip, object({ "ranges", true, "chunk", 200, "chunk_delay_ms", 400 }));
        else // the whole length announced, 20000 bytes sent, the connection closed
            box.service.serve(path, juce::MemoryBlock(zip.getData(), 20000), object({ "length", (int) zip.getSize() }));
        const auto partFile = packtest::libraries().getChildFile("." + id + ".download.part");

        InstallRun run(served.pack, 0, 2000);
        ASSERT_TRUE(run.wait(15000)) << c.what;
        EXPECT_FALSE(run.outcome->ok) << c.what;
        EXPECT_EQ(run.outcome->message, c.error) << c.what;
        const auto kept = partFile.getSize();
        EXPECT_GT(kept, 0) << c.what;
        EXPECT_LT(kept, (juce::int64) zip.getSize()) << c.what;
        EXPECT_TRUE(packtest::libraries().getChildFile(".install-resume-" + id + ".json").existsAsFile()) << c.what;

        box.service.serve(path, zip, object({ "ranges", true }));
        box.service.clearRequests();
        run.installer.reset();
        InstallRun again(served.pack);
        ASSERT_TRUE(again.wait()) << c.what;
        ASSERT_TRUE(again.outcome->ok) << c.what << ": " << again.outcome->message;
        expectInstalled(served, 1);
        const auto requests = box.service.requests();
        ASSERT_EQ(requests.size(), 1) << c.what;
        EXPECT_EQ(requests[0]["range"].toString(), "bytes=" + juce::String(kept) + "-") << c.what;
    }
}
