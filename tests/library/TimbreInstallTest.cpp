// The single-timbre installer against the local HTTPS service: whole and
// sliced downloads, resume after a cancel, the archive checks of the
// extraction, and the journalled commit with its rollback and recovery. The
// archives are written by Python's zipfile, digests by the framework's hasher.
#include "library/services/TimbreInstaller.h"

#include "ServiceSandbox.h"
#include "library/services/ServiceEndpoints.h"
#include "support/MessagePump.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

#include <random>

using namespace TavrelDAWTimbreCatalog;
using tavreltest::LocalHttpsService;

namespace timbreinstalltest
{
juce::String installTimbreUrl(const juce::String& name)
{
    return "https://" + TavrelDAWServices::endpoints::serviceHost() + "/app/android/timbres/" + name;
}

juce::MemoryBlock noise(size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    juce::MemoryBlock block(bytes);
    for (size_t i = 0; i < bytes; ++i)
        block[i] = (char) (random() & 0xff);
    return block;
}

using ZipEntries = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

// ZIPs written by Python's zipfile in one run (entries: name and bytes),
// stored without compression, so the bytes of each entry appear in the
// archive as they are.
void makeZips(const std::vector<std::pair<juce::File, ZipEntries>>& zips)
{
    const auto work = zips.front().first.getSiblingFile("zip-sources");
    work.createDirectory();
    juce::Array<juce::var> archives;
    int n = 0;
    for (const auto& [zip, entries] : zips)
    {
        juce::Array<juce::var> list;
        for (const auto& [name, bytes] : entries)
        {
            const auto source = work.getChildFile("e" + juce::String(n++));
            if (bytes.getSize() > 0)
                source.replaceWithData(bytes.getData(), bytes.getSize());
            list.add(juce::Array<juce::var> { name, source.getFullPathName() });
        }
        archives.add(juce::Array<juce::var> { zip.getFullPathName(), list });
    }
    const auto spec = work.getChildFile("spec.json");
    spec.replaceWithText(juce::JSON::toString(archives));
    const juce::String script = "import json,os,sys,zipfile\n"
                                "for path,entries in json.load(open(sys.argv[1])):\n"
                                "    with zipfile.ZipFile(path,'w',zipfile.ZIP_STORED) as z:\n"
                                "        for name,src in entries:\n"
                                "            data=open(src,'rb').read() if os.path.exists(src) else b''\n"
                                "            z.writestr(zipfile.ZipInfo(name,(2026,1,1,0,0,0)),data)\n";
    EXPECT_EQ(tavreltest::runTool({ "python3", "-c", script, spec.getFullPathName() }), 0);
}

juce::File makeZip(const juce::File& zip, const ZipEntries& entries)
{
    makeZips({ { zip, entries } });
    return zip;
}

// SHA-256 by the framework's own hasher (the installer's goes through OpenSSL).
juce::String sha256Of(const juce::File& file)
{
    return juce::SHA256(file).toHexString();
}

// The digest of bytes, by way of a file of them (the framework's hasher reads files).
juce::String sha256Of(const juce::MemoryBlock& bytes, const juce::File& scratch)
{
    scratch.replaceWithData(bytes.getData(), bytes.getSize());
    return sha256Of(scratch);
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock b;
    file.loadFileAsData(b);
    return b;
}

struct Samples
{
    juce::MemoryBlock c4 = noise(70000, 1), e4 = noise(50000, 2), g4 = noise(1, 3);
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries() const
    {
        return { { "Piano Suave/", {} },
                 { "Piano Suave/Piano Suave C4.wav", c4 },
                 { "Piano Suave/Piano Suave E4.WAV", e4 },
                 { "Piano Suave/Piano Suave G4.flac", g4 },
                 { "Piano Suave/info.json", juce::MemoryBlock("{}", 2) },
                 { "Piano Suave/capa.png", noise(100, 4) } };
    }
};

TimbreCatalogEntry entryFor(const juce::String& id, const juce::File& zip)
{
    TimbreCatalogEntry e;
    e.id = id;
    e.name = "Piano Suave";
    e.raw_label = "Piano Suave";
    e.library_id = "tavrel-live";
    e.install_relative = "Imported";
    e.download_url = installTimbreUrl(id + ".zip");
    e.sha256 = sha256Of(zip);
    e.download_bytes = zip.getSize();
    e.file_count = 3;
    e.included = true;
    e.ready = true;
    return e;
}

// Runs one installer to its end on the message thread's terms.
struct TimbreInstallRun
{
    std::shared_ptr<std::vector<std::pair<float, juce::String>>> reports =
        std::make_shared<std::vector<std::pair<float, juce::String>>>();
    std::shared_ptr<std::optional<juce::Result>> result = std::make_shared<std::optional<juce::Result>>();
    std::unique_ptr<Installer> installer;

    explicit TimbreInstallRun(const TimbreCatalogEntry& entry)
    {
        auto r = reports;
        auto done = result;
        installer = std::make_unique<Installer>(
            entry,
            [r](float f, const juce::String& t) {
                r->push_back({ f, t });
            },
            [done](juce::Result res) { *done = res; });
        installer->startThread(juce::Thread::Priority::normal);
    }
    juce::Result finish()
    {
        EXPECT_TRUE(tavreltest::pumpUntil([this] { return result->has_value(); }, 30000));
        return result->has_value() ? **result : juce::Result::fail("sem resultado");
    }
};

juce::File installFolder(const servicetest::Sandbox& s)
{
    return s.root.getChildFile("data/Libraries/tavrel-live/Imported");
}

juce::File downloads(const servicetest::Sandbox& s)
{
    return s.root.getChildFile("data/Downloads/timbres");
}
} // namespace timbreinstalltest
using namespace timbreinstalltest;

TEST(TimbreInstall, WholeAndSlicedFromTheService)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const Samples samples;
    const auto zip = makeZip(s.root.getChildFile("piano.zip"), samples.entries());
    const auto whole = entryFor("piano-suave", zip);
    ASSERT_TRUE(whole.hasValidDownload());
    s.service.serve("/app/android/timbres/piano-suave.zip", bytesOf(zip),
                    LocalHttpsService::options({ "ranges", true }));

    // A commit that fails (the catalog promises one sample more than the
    // archive holds) keeps the verified ZIP and removes the staging folder;
    // the next run verifies that ZIP again and asks the service for nothing.
    auto promisesMore = whole;
    promisesMore.file_count = 4;
    TimbreInstallRun failing(promisesMore);
    EXPECT_EQ(failing.finish().getErrorMessage(), "Staging divergente: 3/4 samples");
    EXPECT_EQ(downloads(s).getChildFile("piano-suave-download.zip").getSize(), zip.getSize());
    EXPECT_FALSE(downloads(s).getChildFile("piano-suave-staging").exists());
    s.service.clearRequests();

    TimbreInstallRun run(whole);
    const auto result = run.finish();
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    const auto folder = installFolder(s);
    EXPECT_EQ(bytesOf(folder.getChildFile("Piano Suave C4.wav")), samples.c4);
    EXPECT_EQ(bytesOf(folder.getChildFile("Piano Suave E4.WAV")), samples.e4); // spelled as the archive spells it
    EXPECT_EQ(bytesOf(folder.getChildFile("Piano Suave G4.flac")), samples.g4);
    EXPECT_TRUE(folder.getChildFile("info.json").existsAsFile());
    EXPECT_FALSE(folder.getChildFile("capa.png").exists());
    const auto marker = juce::JSON::parse(folder.getChildFile(".tavreldaw-timbre-piano-suave.json"));
    EXPECT_EQ((int) marker["audio_file_count"], 3);
    EXPECT_EQ(marker["sha256"].toString(), whole.sha256);
    EXPECT_TRUE(whole.isInstalled(folder));
    EXPECT_EQ(downloads(s).findChildFiles(juce::File::findFilesAndDirectories, false).size(), 0);
    EXPECT_FALSE(folder.getChildFile(".tavreldaw-timbre-piano-suave.installing").exists());
    ASSERT_FALSE(run.reports->empty());
    EXPECT_EQ(run.reports->back().second, "Pronto");
    EXPECT_EQ(run.reports->back().first, 1.0f);
    EXPECT_EQ(run.reports->front().second, "Preparando download...");
    EXPECT_TRUE(s.service.requestPaths().isEmpty());

    // Installed already: "Pronto" without a request and without a downloads folder.
    downloads(s).deleteRecursively();
    s.service.clearRequests();
    TimbreInstallRun again(whole);
    EXPECT_TRUE(again.finish().wasOk());
    EXPECT_TRUE(s.service.requestPaths().isEmpty());
    EXPECT_FALSE(downloads(s).exists());

    // The same ZIP in three slices, joined in order.
    auto sliced = entryFor("coro", zip);
    sliced.download_url = {};
    const auto bytes = bytesOf(zip);
    const size_t sizes[] = { 40000, 40000, bytes.getSize() - 80000 };
    size_t offset = 0;
    for (int k = 1; k <= 3; ++k)
    {
        juce::MemoryBlock slice(bytes.begin() + offset, sizes[k - 1]);
        offset += sizes[k - 1];
        const auto name = "coro.zip.part0" + juce::String(k);
        const auto file = s.root.getChildFile(name);
        file.replaceWithData(slice.getData(), slice.getSize());
        s.service.serve("/app/android/timbres/" + name, slice);
        sliced.parts.push_back({ installTimbreUrl(name), sha256Of(file), (juce::int64) slice.getSize() });
    }
    // Another timbre with the same sample names replaces the first one's files.
    TimbreInstallRun slicedRun(sliced);
    const auto slicedResult = slicedRun.finish();
    ASSERT_TRUE(slicedResult.wasOk()) << slicedResult.getErrorMessage();
    EXPECT_TRUE(sliced.isInstalled(folder));
    EXPECT_EQ(bytesOf(folder.getChildFile("Piano Suave C4.wav")), samples.c4);
    EXPECT_EQ(downloads(s).findChildFiles(juce::File::findFilesAndDirectories, false).size(), 0);
    bool assembling = false;
    for (const auto& [f, t] : *slicedRun.reports)
        assembling = assembling || t == "Montando parte 3/3...";
    EXPECT_TRUE(assembling);
}

// A cancel (destroying the installer) during the download keeps the partial
// ZIP; the next run asks for the rest with a Range header and completes.
TEST(TimbreInstall, ResumesAfterACancel)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    Samples samples;
    samples.c4 = noise(600000, 9);
    const auto zip = makeZip(s.root.getChildFile("piano.zip"), samples.entries());
    const auto entry = entryFor("piano-lento", zip);
    s.service.serve("/app/android/timbres/piano-lento.zip", bytesOf(zip),
                    LocalHttpsService::options({ "ranges", true, "chunk", 16384, "chunk_delay_ms", 40 }));
    const auto partial = downloads(s).getChildFile("piano-lento-download.zip");
    juce::int64 kept = 0;
    {
        TimbreInstallRun run(entry);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return partial.getSize() > 60000; }, 20000));
        const double before = juce::Time::getMillisecondCounterHiRes();
        run.installer.reset();
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - before, 200.0);
        kept = partial.getSize();
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, zip.getSize());
    }
    s.service.clearRequests();
    TimbreInstallRun resumed(entry);
    const auto result = resumed.finish();
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    const auto requests = s.service.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["range"].toString(), "bytes=" + juce::String(kept) + "-");
    EXPECT_EQ(bytesOf(installFolder(s).getChildFile("Piano Suave C4.wav")), samples.c4);
    bool saidResuming = false;
    for (const auto& [f, t] : *resumed.reports)
        saidResuming = saidResuming || t == "Retomando Baixando Piano Suave";
    EXPECT_TRUE(saidResuming);
}

TEST(TimbreInstall, ExtractionRefusesHostileArchives)
{
    servicetest::Sandbox s;
    const auto staging = s.root.getChildFile("staging");
    Installer installer(TimbreCatalogEntry {}, {}, {});
    const juce::MemoryBlock wav = noise(2000, 5);
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
        juce::String error; // empty: accepted
    };
    const Case cases[] = {
        { "dot-dot", { { "a.wav", wav }, { "../fora.txt", wav } }, "ZIP contem um caminho inseguro" },
        { "leading slash", { { "/etc/x.wav", wav } }, "ZIP contem um caminho inseguro" },
        { "drive colon", { { "C:x.wav", wav } }, "ZIP contem um caminho inseguro" },
        { "same name twice", { { "a/x.wav", wav }, { "b/x.wav", wav } }, "ZIP contem nomes duplicados ou invalidos" },
        { "case only", { { "x.wav", wav }, { "X.WAV", wav } }, "ZIP contem nomes duplicados ou invalidos" },
        { "no samples", { { "a.json", wav }, { "b.txt", wav } }, "Nenhum sample no pacote do timbre" },
        { "accepted", { { "pasta/", {} }, { "pasta/x.wav", wav }, { "vazio.aiff", {} }, { "foto.jpg", wav } }, {} },
    };
    std::vector<std::pair<juce::File, ZipEntries>> zips;
    for (const auto& c : cases)
        zips.push_back({ s.root.getChildFile("case" + juce::String((int) zips.size()) + ".zip"), c.entries });
    zips.push_back({ s.root.getChildFile("crc.zip"), { { "x.wav", wav } } });
    makeZips(zips);
    int n = 0;
    for (const auto& c : cases)
    {
        const auto zip = zips[(size_t) n++].first;
        const auto result = extractTimbreZip(installer, zip, staging);
        EXPECT_EQ(result.failed() ? result.getErrorMessage() : juce::String(), c.error) << c.what;
    }
    EXPECT_EQ(bytesOf(staging.getChildFile("x.wav")), wav);
    EXPECT_TRUE(staging.getChildFile("vazio.aiff").existsAsFile());
    EXPECT_EQ(staging.getChildFile("vazio.aiff").getSize(), 0);
    EXPECT_FALSE(staging.getChildFile("foto.jpg").exists());

    // A stored entry whose bytes were changed after its CRC was written.
    auto zip = zips.back().first;
    auto bytes = bytesOf(zip);
    for (size_t i = 0; i + wav.getSize() <= bytes.getSize(); ++i)
        if (std::memcmp(bytes.begin() + i, wav.getData(), wav.getSize()) == 0)
        {
            bytes[i + 10] = (char) (bytes[i + 10] ^ 0x5a);
            break;
        }
    zip.replaceWithData(bytes.getData(), bytes.getSize());
    const auto crc = extractTimbreZip(installer, zip, staging);
    EXPECT_TRUE(crc.getErrorMessage().startsWith("Falha ao extrair x.wav: ")) << crc.getErrorMessage();
    const auto empty = s.root.getChildFile("empty.zip");
    empty.replaceWithText("not a zip");
    EXPECT_EQ(extractTimbreZip(installer, empty, staging).getErrorMessage(), "ZIP vazio ou invalido");
}

// A sample whose name begins with "~" is a file of the timbre's folder: the
// whole install (download, staging and commit) with the home folder and the
// working directory in the sandbox leaves nothing in either, and the file is
// in the install folder under its own name.
TEST(TimbreInstall, ANameBeginningWithATildeLandsInTheTimbresFolder)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto cwd = s.root.getChildFile("cwd");
    ASSERT_TRUE(cwd.createDirectory());
    struct WorkingDirectory
    {
        juce::File before = juce::File::getCurrentWorkingDirectory();
        ~WorkingDirectory() { before.setAsCurrentWorkingDirectory(); }
    } restore;
    ASSERT_TRUE(cwd.setAsCurrentWorkingDirectory());

    const auto d4 = noise(48000, 7), e4 = noise(30000, 8);
    const auto zip =
        makeZip(s.root.getChildFile("flauta.zip"), { { "Flauta/~Flauta D4.wav", d4 }, { "Flauta/Flauta E4.wav", e4 } });
    auto entry = entryFor("flauta", zip);
    entry.name = entry.raw_label = "Flauta";
    entry.file_count = 2;
    ASSERT_TRUE(entry.hasValidDownload());
    s.service.serve("/app/android/timbres/flauta.zip", bytesOf(zip));

    TimbreInstallRun run(entry);
    const auto result = run.finish();
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();

    const auto home = s.root.getChildFile("home");
    EXPECT_EQ(cwd.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 0);
    EXPECT_EQ(home.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 0);
    // The folder listed by the system, names as it spells them.
    juce::StringArray names;
    for (const auto& f : installFolder(s).findChildFiles(juce::File::findFiles, false))
        names.add(f.getFileName());
    names.sort(false);
    EXPECT_EQ(names.joinIntoString("|"), ".tavreldaw-timbre-flauta.json|Flauta E4.wav|~Flauta D4.wav");
    const juce::File written(installFolder(s).getFullPathName() + "/~Flauta D4.wav");
    EXPECT_EQ(bytesOf(written), d4);
    EXPECT_TRUE(entry.isInstalled(installFolder(s)));
}

// The commit into the shared folder: a rollback on cancel puts the previous
// version back, an interrupted commit is undone (or finished) by the next
// install's recovery, and a user's own file of the same name is never replaced.
TEST(TimbreInstall, CommitRollbackRecoveryAndTheUsersFile)
{
    servicetest::Sandbox s;
    const auto folder = installFolder(s);
    const auto staging = s.root.getChildFile("staging");
    TimbreCatalogEntry entry;
    entry.id = "orgao";
    entry.name = "Orgao";
    entry.sha256 = juce::String::repeatedString("0", 64);
    entry.download_bytes = 10;
    entry.file_count = 2;
    const auto stage = [&] {
        staging.deleteRecursively();
        staging.createDirectory();
        staging.getChildFile("Orgao C4.wav").replaceWithText("novo C4");
        staging.getChildFile("Orgao E4.wav").replaceWithText("novo E4");
    };
    const auto noCancel = [] { return false; };

    // First install, then a second one cancelled after its first file.
    stage();
    auto first = installTimbreFiles(entry, staging, folder, noCancel, {});
    ASSERT_TRUE(first.result.wasOk()) << first.result.getErrorMessage();
    EXPECT_EQ(first.audio_file_count, 2);
    EXPECT_TRUE(entry.isInstalled(folder));
    stage();
    staging.getChildFile("Orgao C4.wav").replaceWithText("versao 2");
    int files = 0;
    const auto cancelled = installTimbreFiles(
        entry, staging, folder, [&files] { return files >= 1; }, [&files](int, int) { ++files; });
    EXPECT_EQ(cancelled.result.getErrorMessage(), "Cancelado");
    EXPECT_EQ(folder.getChildFile("Orgao C4.wav").loadFileAsString(), "novo C4");
    EXPECT_TRUE(entry.isInstalled(folder));
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, ".installing*").size(), 0);
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, ".backup*").size(), 0);
    EXPECT_FALSE(timbreJournalFile(folder, "orgao").exists());

    // A crash in the middle of a commit: the new C4 is in place, the old one is
    // its backup. Recovery puts the old one back.
    folder.getChildFile(".backup-orgao-1").replaceWithText("novo C4");
    folder.getChildFile("Orgao C4.wav").replaceWithText("meio commit");
    folder.getChildFile(".installing-orgao-2").replaceWithText("E4 a caminho");
    const auto journal = [&](const juce::String& id, const juce::String& phase) {
        timbreJournalFile(folder, "orgao")
            .replaceWithText(
                "{\"schema_version\":2,\"id\":\"" + id + "\",\"phase\":\"" + phase
                + "\",\"entries\":[{\"name\":\"Orgao C4.wav\",\"bytes\":11,\"temporary\":\".installing-"
                  "orgao-3\",\"backup\":\".backup-orgao-1\",\"had_target\":true},{\"name\":\"Orgao "
                  "E4.wav\",\"bytes\":7,\"temporary\":\".installing-orgao-2\",\"backup\":\".backup-orgao-4\","
                  "\"had_target\":true}]}");
    };
    journal("Orgao", "committing");
    EXPECT_FALSE(entry.isInstalled(folder));
    EXPECT_EQ(recoverTimbreInstall("orgao", folder).getErrorMessage(), "Journal pertence a outro timbre");
    journal("orgao", "committing");
    EXPECT_TRUE(recoverTimbreInstall("orgao", folder).wasOk());
    EXPECT_EQ(folder.getChildFile("Orgao C4.wav").loadFileAsString(), "novo C4");
    EXPECT_EQ(folder.getChildFile("Orgao E4.wav").loadFileAsString(), "novo E4");
    EXPECT_FALSE(folder.getChildFile(".installing-orgao-2").exists());
    EXPECT_FALSE(timbreJournalFile(folder, "orgao").exists());
    EXPECT_TRUE(entry.isInstalled(folder));

    // A crash after "committed": the backups go, the new files stay.
    folder.getChildFile(".backup-orgao-1").replaceWithText("antigo");
    journal("orgao", "committed");
    EXPECT_TRUE(recoverTimbreInstall("orgao", folder).wasOk());
    EXPECT_FALSE(folder.getChildFile(".backup-orgao-1").exists());
    EXPECT_EQ(folder.getChildFile("Orgao C4.wav").loadFileAsString(), "novo C4");

    // A legacy journal is swept away.
    timbreJournalFile(folder, "orgao").replaceWithText("{\"schema_version\":1}");
    EXPECT_TRUE(recoverTimbreInstall("orgao", folder).wasOk());
    EXPECT_FALSE(timbreJournalFile(folder, "orgao").exists());

    // The marker lists sizes: a changed file makes the timbre not installed.
    folder.getChildFile("Orgao E4.wav").replaceWithText("outro tamanho");
    EXPECT_FALSE(entry.isInstalled(folder));

    // The user's own sample of the same name (no timbre wrote it) survives.
    auto violao = entry;
    violao.id = "violao";
    violao.file_count = 1;
    folder.getChildFile("Violao C4.wav").replaceWithText("gravado pelo usuario");
    staging.deleteRecursively();
    staging.createDirectory();
    staging.getChildFile("Violao C4.wav").replaceWithText("do timbre");
    const auto refused = installTimbreFiles(violao, staging, folder, noCancel, {});
    EXPECT_TRUE(refused.result.getErrorMessage().contains("Violao C4.wav")) << refused.result.getErrorMessage();
    EXPECT_EQ(folder.getChildFile("Violao C4.wav").loadFileAsString(), "gravado pelo usuario");
    EXPECT_FALSE(timbreJournalFile(folder, "violao").exists());
    EXPECT_FALSE(timbreMarkerFile(folder, "violao").exists());

    // The staging must hold the declared number of samples.
    stage();
    staging.getChildFile("Orgao G4.wav").replaceWithText("a mais");
    EXPECT_EQ(installTimbreFiles(entry, staging, folder, noCancel, {}).result.getErrorMessage(),
              "Staging divergente: 3/2 samples");
}

TEST(TimbreInstall, RangesSlicesAndSpace)
{
    servicetest::Sandbox s;
    EXPECT_TRUE(isValidTimbreContentRange("bytes 1000-4999/5000", 1000, 5000));
    EXPECT_TRUE(isValidTimbreContentRange(" BYTES 1000-4999/5000 ", 1000, 5000));
    for (const auto* bad : { "bytes 999-4999/5000", "bytes 1000-4998/5000", "bytes 1000-4999/5001", "bytes */5000",
                             "1000-4999/5000", "" })
        EXPECT_FALSE(isValidTimbreContentRange(bad, 1000, 5000)) << bad;

    EXPECT_EQ(judgeFreeSpace(0, 10, "baixar este timbre").getErrorMessage(),
              "Nao foi possivel confirmar o espaco livre para baixar este timbre");
    EXPECT_EQ(judgeFreeSpace(1000000, 2500000, "baixar este timbre").getErrorMessage(),
              "Espaco insuficiente para baixar este timbre. Libere pelo menos 1,5 MB.");
    EXPECT_TRUE(judgeFreeSpace(10, 10, "x").wasOk());

    // Two whole slices and half of the third in the ZIP: cut back to two,
    // slice files 01 and 02 removed, slice 03 resumes from its own file.
    TimbreCatalogEntry e;
    e.id = "coro";
    e.download_bytes = 300;
    for (int i = 1; i <= 3; ++i)
        e.parts.push_back({ {}, {}, 100 });
    const auto dl = downloads(s);
    dl.createDirectory();
    const auto zip = timbreZipFile(dl, "coro");
    zip.replaceWithData(noise(250, 7).getData(), 250);
    for (int k = 1; k <= 3; ++k)
        timbreSliceFile(dl, "coro", k).replaceWithData(noise(40, 8).getData(), 40);
    EXPECT_EQ(e.remainingDownloadBytes(dl, zip), 300 - 200 - 40);
    timbreSliceFile(dl, "coro", 3).replaceWithData(noise(140, 8).getData(), 140); // longer than declared
    EXPECT_EQ(e.remainingDownloadBytes(dl, zip), 100);
    int k = 0;
    juce::int64 b = 0;
    ASSERT_TRUE(resumeMultipartAssembly(e, dl, zip, k, b).wasOk());
    EXPECT_EQ(k, 2);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(zip.getSize(), 200);
    EXPECT_FALSE(timbreSliceFile(dl, "coro", 1).exists());
    EXPECT_FALSE(timbreSliceFile(dl, "coro", 2).exists());
    EXPECT_TRUE(timbreSliceFile(dl, "coro", 3).exists());
    EXPECT_EQ(timbreSliceFile(dl, "coro", 3).getFileName(), "coro-p03.download.part");
}

// One download's answers to the ways a server can respond to a resume.
TEST(TimbreInstall, DownloadAnswersToAResume)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto body = noise(5000, 11);
    const auto digest = sha256Of(body, s.root.getChildFile("reference.bin"));
    const juce::String path = "/app/android/timbres/t.zip";
    const auto url = installTimbreUrl("t.zip");
    const auto partial = s.root.getChildFile("dl/t-download.zip");
    const juce::String label = "Baixando T";
    Installer installer(TimbreCatalogEntry {}, {}, {});
    const auto start = [&](size_t bytes) {
        partial.getParentDirectory().createDirectory();
        partial.replaceWithData(body.getData(), bytes);
    };
    struct Case
    {
        const char* what;
        size_t kept;           // bytes on disk before the run
        juce::var options;     // the route
        juce::String error;    // empty: completed
        juce::int64 leftAfter; // size on disk after a failure (-1: no file)
        juce::String range;    // the Range header sent
    };
    const auto o = [](std::initializer_list<juce::var> v) { return LocalHttpsService::options(v); };
    const Case cases[] = {
        { "fresh, no Range", 0, o({ "ranges", true }), {}, 0, {} },
        { "resume", 1000, o({ "ranges", true }), {}, 0, "bytes=1000-" },
        { "range ignored: starts over", 1000, o({}), {}, 0, "bytes=1000-" },
        { "another offset", 1000, o({ "ranges", true, "content_range", "bytes 999-4999/5000" }),
          "Servidor respondeu uma faixa invalida: " + label, 1000, "bytes=1000-" },
        { "another total", 1000, o({ "ranges", true, "content_range", "bytes 1000-4999/5001" }),
          "Servidor respondeu uma faixa invalida: " + label, 1000, "bytes=1000-" },
        { "416", 1000, o({ "status", 416 }), "Falha ao baixar " + label + " (HTTP 416)", -1, "bytes=1000-" },
        { "404", 0, o({ "status", 404 }), "Falha ao baixar " + label + " (HTTP 404)", -1, {} },
        { "length 0", 0, o({ "length", 0 }), "Tamanho HTTP divergente: " + label, -1, {} },
        { "complete and right: no request", 5000, o({ "status", 500 }), {}, 0, "none" },
    };
    for (const auto& c : cases)
    {
        partial.deleteFile();
        if (c.kept > 0)
            start(c.kept);
        s.service.serve(path, body, c.options);
        s.service.clearRequests();
        const auto result = downloadTimbreZip(installer, url, partial, 5000, digest, 0.05f, 0.72f, label);
        EXPECT_EQ(result.failed() ? result.getErrorMessage() : juce::String(), c.error) << c.what;
        const auto requests = s.service.requests();
        if (c.range == "none")
            EXPECT_TRUE(requests.isEmpty()) << c.what;
        else
            EXPECT_EQ(requests.isEmpty() ? juce::String("no request") : requests[0]["range"].toString(), c.range)
                << c.what;
        if (c.error.isEmpty())
            EXPECT_EQ(bytesOf(partial), body) << c.what;
        else
            EXPECT_EQ(partial.existsAsFile() ? partial.getSize() : -1, c.leftAfter) << c.what;
    }

    // A complete file with a wrong digest is deleted and fetched again in the same run.
    auto damaged = body;
    damaged[100] = (char) (damaged[100] ^ 1);
    partial.replaceWithData(damaged.getData(), damaged.getSize());
    s.service.serve(path, body, o({ "ranges", true }));
    EXPECT_TRUE(downloadTimbreZip(installer, url, partial, 5000, digest, 0.05f, 0.72f, label).wasOk());
    EXPECT_EQ(bytesOf(partial), body);
}

// A server that keeps the connection open and sends nothing more: the
// download fails within the stall time and says so, what arrived stays on
// disk, and the next download asks for the rest.
TEST(TimbreInstall, AServerThatStopsSendingFailsAndTheNextDownloadResumes)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto body = noise(50000, 12);
    const auto digest = sha256Of(body, s.root.getChildFile("reference.bin"));
    const juce::String path = "/app/android/timbres/parado.zip";
    const auto url = installTimbreUrl("parado.zip");
    const auto partial = s.root.getChildFile("dl/parado-download.zip");
    partial.getParentDirectory().createDirectory();
    Installer installer(TimbreCatalogEntry {}, {}, {});
    installer.setStallTimeout(1000);

    s.service.serve(path, body, LocalHttpsService::options({ "ranges", true, "chunk", 20000, "chunk_delay_ms", 60000 }));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto stopped = downloadTimbreZip(installer, url, partial, 50000, digest, 0.05f, 0.72f, "Baixando P");
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 10000.0) << "not the minute the server waits";
    EXPECT_EQ(stopped.getErrorMessage(), "Download incompleto: Baixando P. O servidor parou de enviar dados; o que ja "
                                         "chegou foi guardado para retomar");
    EXPECT_EQ(partial.getSize(), 20000);

    s.service.serve(path, body, LocalHttpsService::options({ "ranges", true }));
    s.service.clearRequests();
    EXPECT_TRUE(downloadTimbreZip(installer, url, partial, 50000, digest, 0.05f, 0.72f, "Baixando P").wasOk());
    const auto requests = s.service.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["range"].toString(), "bytes=20000-");
    EXPECT_EQ(bytesOf(partial), body);
}

// A server that sends a little now and then, and one that closes the
// connection early: both fail at once with a text that says what happened,
// what arrived stays on disk, and the next download asks for the rest.
TEST(TimbreInstall, ATrickleOrAnEarlyCloseKeepsWhatArrivedForTheNextDownload)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto body = noise(50000, 13);
    const auto digest = sha256Of(body, s.root.getChildFile("reference.bin"));
    struct Case
    {
        const char* what;
        juce::var route;
        juce::String error;
    };
    const juce::MemoryBlock head(body.getData(), 20000);
    const Case cases[] = {
        // 200 bytes every 400 ms: 500 bytes a second, under the floor.
        { "trickle", LocalHttpsService::options({ "ranges", true, "chunk", 200, "chunk_delay_ms", 400 }),
          "Download incompleto: Baixando P. O servidor esta enviando dados devagar demais; o que ja chegou foi "
          "guardado para retomar" },
        // The whole length announced, 20000 bytes sent, the connection closed.
        { "early close", LocalHttpsService::options({ "length", 50000 }),
          "Download incompleto: Baixando P. A conexao terminou antes do tamanho esperado" },
    };
    for (const auto& c : cases)
    {
        const juce::String path = "/app/android/timbres/lento.zip";
        const auto url = installTimbreUrl("lento.zip");
        const auto partial = s.root.getChildFile(juce::String("dl-") + c.what + "/lento-download.zip");
        partial.getParentDirectory().createDirectory();
        Installer installer(TimbreCatalogEntry {}, {}, {});
        // The floor as every download has it, over a stretch of 2 s instead of 30.
        TavrelDAWServices::DownloadLimits limits;
        limits.floorWindowMs = 2000;
        installer.setDownloadLimits(limits);

        s.service.serve(path, juce::String(c.what) == "trickle" ? body : head, c.route);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto cut = downloadTimbreZip(installer, url, partial, 50000, digest, 0.05f, 0.72f, "Baixando P");
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 15000.0) << c.what;
        EXPECT_EQ(cut.getErrorMessage(), c.error) << c.what;
        const auto kept = partial.getSize();
        EXPECT_GT(kept, 0) << c.what;
        EXPECT_LT(kept, 50000) << c.what;
        EXPECT_EQ(bytesOf(partial), juce::MemoryBlock(body.getData(), (size_t) juce::jmax<juce::int64>(0, kept)))
            << c.what;

        s.service.serve(path, body, LocalHttpsService::options({ "ranges", true }));
        s.service.clearRequests();
        EXPECT_TRUE(downloadTimbreZip(installer, url, partial, 50000, digest, 0.05f, 0.72f, "Baixando P").wasOk())
            << c.what;
        const auto requests = s.service.requests();
        ASSERT_EQ(requests.size(), 1) << c.what;
        EXPECT_EQ(requests[0]["range"].toString(), "bytes=" + juce::String(kept) + "-") << c.what;
        EXPECT_EQ(bytesOf(partial), body) << c.what;
    }
}
