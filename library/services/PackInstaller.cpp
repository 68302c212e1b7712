/*
 * Takes one pack from its download addresses to an activated install folder. installPack claims
 * the pack id, restores journal and staging, hands the parts in order to installPart, and compares
 * the journal's totals with the real staging folder before activation. installPart ends in
 * expandPart, which either gets the part recorded or drops the pack's whole install state. The
 * journal passed by reference ties these steps together: it decides which parts are skipped and
 * how much space is still needed. The first failed juce::Result ends the flow, and run() posts it
 * to the message thread.
 */
#include "library/services/PackInstaller.h"
#include "platform/OutsidePath.h"

#include "library/LibraryServices.h"
#include "library/services/LibraryDetection.h"
#include "library/services/LibraryTransaction.h"
#include "library/services/PackExtraction.h"
#include "library/services/RefusedPacks.h"
#include "library/services/SafeZipExtract.h"
#include "platform/AppSettings.h"
#include "platform/HttpsStream.h"
#include "platform/LogLine.h"

#include <juce_events/juce_events.h>

namespace TavrelDAWServices
{
namespace packinstaller_detail
{
// Guards the id list below. As a function-local static it is built on first use, which C++ makes
// thread-safe.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

// The pack ids being installed right now in this process (compared without case).
juce::StringArray& activeLibraryDownloads()
{
    // Hold registryLock() around every use of this list; the guard class does so both when it adds
    // and when it removes an id.
    static juce::StringArray ids;
    return ids;
}

// Keeps the pack id in the registry for the life of one install.
class ActiveDownloadGuard
{
public:
    explicit ActiveDownloadGuard(const juce::String& packId) : id(packId)
    {
        // The look-up and the add share one hold of the lock, so two installers of the same pack
        // cannot both find the id absent.
        std::lock_guard<std::mutex> hold(registryLock());
        if (activeLibraryDownloads().contains(id, true))
            return;
        activeLibraryDownloads().add(id);
        held = true;
    }
    ~ActiveDownloadGuard()
    {
        // A guard that was turned away must not touch the list: removing the id here would erase
        // the entry of the install that is still running.
        if (!held)
            return;
        std::lock_guard<std::mutex> hold(registryLock());
        activeLibraryDownloads().removeString(id, true);
    }
    bool isHeld() const noexcept { return held; }

private:
    juce::String id;
    bool held = false;
};

// Registers the part's stream as the installer's current one and unregisters
// it (only if still the registered one) when the part's attempt ends.
class StreamScope
{
public:
    // The lock and slot are references to the installer's own members, so a scope must not outlive
    // the installer. The shared pointer in mine keeps the stream alive even after the slot is
    // emptied.
    StreamScope(std::mutex& l, std::shared_ptr<tavrelplatform::HttpsStream>& s,
                std::shared_ptr<tavrelplatform::HttpsStream> stream)
        : lock(l), slot(s), mine(std::move(stream))
    {
        std::lock_guard<std::mutex> hold(lock);
        slot = mine;
    }
    ~StreamScope()
    {
        std::lock_guard<std::mutex> hold(lock);
        // The comparison keeps this scope from clearing a stream that was put in the slot after
        // its own.
        if (slot == mine)
            slot.reset();
    }

private:
    std::mutex& lock;
    std::shared_ptr<tavrelplatform::HttpsStream>& slot;
    std::shared_ptr<tavrelplatform::HttpsStream> mine;
};

// Spare bytes (256 MiB) that checkFreeSpace asks for on top of its computed need. kLimit is the
// largest need to which they can still be added without overflowing an int64.
constexpr juce::int64 kSlack = 268435456;
constexpr juce::int64 kLimit = std::numeric_limits<juce::int64>::max() - kSlack;

// Adds value to sum, or returns false and leaves sum unchanged when value is negative or the
// result would overflow. The test subtracts from the maximum instead of adding first, because
// signed overflow is undefined; sum is expected to be non-negative.
bool addWithin(juce::int64& sum, juce::int64 value)
{
    if (value < 0 || sum > std::numeric_limits<juce::int64>::max() - value)
        return false;
    sum += value;
    return true;
}
} // namespace packinstaller_detail

LibraryInstaller::LibraryInstaller(LibraryPack p, std::function<void(float, const juce::String&)> pr,
                                   std::function<void(bool, const juce::String&)> c)
    : juce::Thread("TavrelDAW library installer"), pack(std::move(p)), progress(std::move(pr)), completion(std::move(c))
{}

LibraryInstaller::~LibraryInstaller()
{
    // cancel() comes first to unblock a pending connect or read; stopThread(-1) then waits without
    // a time limit. The wait belongs in this destructor, since run() uses members that are
    // destroyed right after it.
    cancel();
    stopThread(-1);
    std::lock_guard<std::mutex> hold(streamLock);
    currentStream.reset();
}

void LibraryInstaller::cancel()
{
    // The flag goes up before the stream is looked for, while installPart registers its stream
    // before it reads the flag. Whichever side is late sees the other, so a cancel that finds no
    // stream here is still noticed before connect().
    signalThreadShouldExit();
    std::shared_ptr<tavrelplatform::HttpsStream> stream;
    {
        std::lock_guard<std::mutex> hold(streamLock);
        // Only the pointer is copied under the lock. The copy keeps the stream alive for the
        // cancel() below, which runs unlocked and so cannot hold up a StreamScope.
        stream = currentStream;
    }
    if (stream != nullptr)
        stream->cancel();
}

void LibraryInstaller::run()
{
    const auto result = installPack();
    if (completion)
    {
        auto callback = completion;
        const bool ok = result.wasOk();
        const auto message = result.getErrorMessage();
        juce::MessageManager::callAsync([callback, ok, message] { callback(ok, message); });
    }
}

float LibraryInstaller::installProgressFraction(int i, double f, int n)
{
    // Part 1 (the second) of 4, half done, gives 1.5 / 4 * 0.92 + 0.02 = 0.365. Finished parts
    // reach 0.94 at most, which leaves the rest of the bar for the final checks and activation. A
    // count of 0 is treated as 1 to avoid dividing by zero.
    return (float) (((double) i + juce::jlimit(0.0, 1.0, f)) / (double) juce::jmax(n, 1) * 0.92 + 0.02);
}

void LibraryInstaller::reportProgress(float fraction, const juce::String& text)
{
    if (!progress)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // A report is dropped only if all the conditions hold: 0.300 to 0.301 after 50 ms is skipped,
    // the same step after 250 ms is sent. The distance is measured from the last report sent, so
    // small steps add up, and a dropped report loses its text too.
    if (reported && fraction < 0.9999f && std::abs(fraction - lastFraction) < 0.002f && now - lastReportMs < 200.0)
        return;
    reported = true;
    lastFraction = fraction;
    lastReportMs = now;
    auto callback = progress;
    juce::MessageManager::callAsync([callback, fraction, text] { callback(fraction, text); });
}

void LibraryInstaller::reportPart(int index, int count, double partFraction, const juce::String& text)
{
    reportProgress(installProgressFraction(index, partFraction, count), text);
}

juce::Result LibraryInstaller::checkFreeSpace(const juce::File& libraries, const LibraryResumeJournal& journal,
                                              const std::vector<LibraryPackPart>& parts)
{
    using packinstaller_detail::addWithin;
    // Sums what the journal says is already in staging. Totals above the pack's own limits mean
    // the journal cannot be trusted; refusing them also keeps the two subtractions further down
    // from going negative.
    juce::int64 extractedBytes = 0, extractedEntries = 0;
    bool valid = true;
    for (const auto& p : journal.parts)
    {
        valid = valid && addWithin(extractedBytes, p.expanded_bytes);
        extractedEntries += p.entry_count;
    }
    if (!valid || extractedEntries > kMaxPackEntries || extractedBytes > pack.installed_bytes)
        return juce::Result::fail("Journal de instalacao possui contadores invalidos");
    // Only the largest missing download counts, not their sum, because extractPart deletes a part
    // file once it is expanded. With 300 MB and 500 MB parts pending and 100 MB of the second on
    // disk, the figure is max(300, 400) = 400 MB.
    juce::int64 largest = 0;
    for (size_t i = 0; i < parts.size() && i < journal.parts.size(); ++i)
    {
        if (journal.parts[i].extracted)
            continue;
        const auto file = partDownloadFile(libraries, pack, (int) i, (int) parts.size());
        juce::int64 have = file.existsAsFile() ? file.getSize() : 0;
        // A file of impossible size counts as nothing downloaded, since installPart will delete it
        // and fetch the whole part again.
        if (have < 0 || have > parts[i].download_bytes)
            have = 0;
        largest = juce::jmax(largest, parts[i].download_bytes - have);
    }
    juce::int64 required = 0;
    // The need is the largest download, plus the bytes still to be expanded, plus 4096 bytes for
    // each entry the pack may still add. The kLimit test has to come before the slack is added
    // below.
    if (!addWithin(required, largest) || !addWithin(required, pack.installed_bytes - extractedBytes)
        || !addWithin(required, (kMaxPackEntries - extractedEntries) * 4096) || required > packinstaller_detail::kLimit)
        return juce::Result::fail("Tamanho da instalacao excede o limite suportado");
    required += packinstaller_detail::kSlack;
    const auto free = libraries.getBytesFreeOnVolume();
    // JUCE returns 0 when it cannot read the volume, so zero is reported as unknown space and not
    // as a full disk.
    if (free <= 0)
        return juce::Result::fail("Nao foi possivel confirmar o espaco livre do aparelho");
    if (free < required)
        return juce::Result::fail("Espaco insuficiente. Libere pelo menos " + formatByteSize(required - free)
                                  + " para continuar a instalacao por partes.");
    return juce::Result::ok();
}

juce::Result LibraryInstaller::expandPart(const juce::File& libraries, LibraryResumeJournal& journal,
                                          const juce::File& staging, const juce::File& partFile, int i)
{
    // The count serves the progress report only. The context holds a reference to the pack and
    // lambdas that capture this, so it is meant for this call alone.
    const int n = (int) journal.parts.size();
    const PackInstallContext context { pack, [this] { return threadShouldExit(); },
                                       [this, i, n](double f, const juce::String& text) {
                                           reportPart(i, n, f, text);
                                       } };
    // Stays false for a cancel, a disk error or lack of space; those return below with everything
    // kept, so that a later attempt can resume.
    bool refused = false;
    const auto result = extractPart(context, libraries, partFile, staging, journal, i, &refused);
    if (result.wasOk() || !refused)
        return result;
    // Every part matched its published digest: what was refused would come
    // back byte for byte, so nothing of it is kept for a retry.
    refusedpacks::remember(pack, result.getErrorMessage());
    {
        // Expansion ran without the journal lock; it is taken only for the removal. If files
        // remain, that is just logged, and the caller still receives the refusal itself.
        std::lock_guard<std::mutex> hold(libraryJournalLock());
        const auto removed = discardInstallState(libraries, pack, &journal);
        if (removed.failed())
            tavrel::logging::logLine("BIBLIOTECA: pack recusado, mas sobraram arquivos: " + removed.getErrorMessage());
    }
    tavrel::logging::logLine("BIBLIOTECA: pack recusado id=" + pack.id + " motivo=" + result.getErrorMessage()
                             + "; arquivos baixados removidos");
    return result;
}

juce::Result LibraryInstaller::installPart(const juce::File& libraries, LibraryResumeJournal& journal,
                                           const juce::File& staging, const std::vector<LibraryPackPart>& parts, int i)
{
    using juce::Result;
    // journal.parts is indexed with the same i as parts, so the two lists must describe the same
    // parts in the same order.
    const int n = (int) parts.size();
    const auto N = juce::String(i + 1), M = juce::String(n);
    const auto& part = parts[(size_t) i];

    if (threadShouldExit())
        return Result::fail(
            "Instalacao cancelada. Partes concluidas, staging e journal foram preservados para retomar.");
    const auto file = partDownloadFile(libraries, pack, i, n);
    // The content is already in staging, so a leftover download is only taking up space; it is
    // removed and the part is reported as complete without any network use.
    if (journal.parts[(size_t) i].extracted)
    {
        if (file.existsAsFile() && !file.deleteFile())
            return Result::fail("Uma parte ja instalada nao pode ser liberada");
        reportProgress(installProgressFraction(i, 1.0, n), "Parte " + N + " retomada do staging");
        return Result::ok();
    }
    // Repeated for each part although installPack has checked once, because every expansion
    // changes both the journal totals and the free space.
    const auto space = checkFreeSpace(libraries, journal, parts);
    if (space.failed())
        return space;

    // The size on disk chooses the path: too large is deleted, exactly full skips the download,
    // and anything between becomes the resume offset.
    juce::int64 existing = file.existsAsFile() ? file.getSize() : 0;
    if (existing < 0 || existing > part.download_bytes)
    {
        if (!file.deleteFile())
            return Result::fail("Nao foi possivel remover uma parte de tamanho invalido");
        existing = 0;
    }
    // A full-size file may come from an attempt that stopped after the download. A matching digest
    // leads straight to expansion; a wrong one deletes the file and falls through to a fresh
    // download from byte 0.
    if (existing == part.download_bytes)
    {
        reportPart(i, n, 0.52, "Verificando parte concluida " + N + " de " + M + "...");
        juce::String digest;
        const auto hash = verifyPartHash(file, digest);
        if (hash.failed())
            return hash;
        if (digest.equalsIgnoreCase(part.sha256))
            return expandPart(libraries, journal, staging, file, i);
        if (!file.deleteFile())
            return Result::fail("Nao foi possivel reiniciar uma parte corrompida");
        existing = 0;
    }

    tavrelplatform::HttpsStream::Options options;
    options.extraHeaders = "Accept: application/zip";
    // With 1000 bytes on disk (offsets 0 to 999) the header reads "bytes=1000-", that is,
    // everything from the first missing byte to the end.
    if (existing > 0)
        options.extraHeaders << "\nRange: bytes=" << juce::String(existing) << "-";
    options.connectTimeoutMs = 12000;
    applyDownloadLimits(options, limits);
    reportPart(i, n, 0.01, n < 2 ? juce::String("Conectando...") : "Conectando a parte " + N + " de " + M + "...");
    auto stream = std::make_shared<tavrelplatform::HttpsStream>(part.download_url, options);
    // Declared at method level, so the stream stays registered through the copy, the digest and
    // the expansion, until this method returns.
    const packinstaller_detail::StreamScope scope(streamLock, currentStream, stream);
    const char* cancelledDownload =
        "Download cancelado. O arquivo parcial esta vinculado ao journal e foi preservado para retomar.";
    if (threadShouldExit())
    {
        stream->cancel();
        return Result::fail(cancelledDownload);
    }
    const bool connected = stream->connect();
    if (threadShouldExit())
        return Result::fail(cancelledDownload);
    const int status = connected ? stream->getStatusCode() : 0;
    const auto httpFailure = Result::fail("Falha no download da parte " + N + " (HTTP " + juce::String(status) + ")");
    // A transfer that already ended in an error (the server closed the
    // connection early) still holds the bytes that came with the answer: the
    // copy below keeps them and says the part is incomplete.
    if (!connected || (stream->isError() && status != 200 && status != 206))
        return httpFailure;
    // A 200 carries the whole file even if a range was asked for, so the old bytes go and writing
    // restarts at 0. A 206 continues at the offset. A 416 to a range request deletes the file, so
    // that the next attempt asks for the whole part.
    if (status == 200)
    {
        if (file.existsAsFile() && !file.deleteFile())
            return Result::fail("Nao foi possivel reiniciar o download");
        existing = 0;
    }
    else if (status == 206)
    {
        // The answer must start at the offset requested and agree on the full size; otherwise its
        // bytes would be joined to the old ones at the wrong place.
        if (!isValidContentRange(stream->getResponseHeaders()["Content-Range"], existing, part.download_bytes))
        {
            stream->cancel();
            return Result::fail(file.deleteFile() ? "Servidor respondeu uma faixa invalida. A parte sera reiniciada."
                                                  : "Content-Range invalido e a parte antiga nao pode ser removida");
        }
    }
    else if (status == 416 && existing > 0 && file.deleteFile())
        return Result::fail("O servidor rejeitou a retomada. Tente novamente para reiniciar a parte.");
    else
        return httpFailure;

    juce::int64 written = existing;
    Result copy = Result::ok();
    {
        // JUCE opens an existing file without truncating it, which is what preserves the earlier
        // bytes. The enclosing block closes the file before its digest is read.
        juce::FileOutputStream out(file, 16384);
        if (!out.openedOk() || !out.setPosition(existing))
            return Result::fail("Nao foi possivel gravar o download");
        const auto prefix = n < 2 ? juce::String("Baixando ") : "Baixando parte " + N + " de " + M + " - ";
        const auto total = formatByteSize(part.download_bytes);
        copy = downloadByteRange(
            *stream, out, existing, part.download_bytes, [this] { return threadShouldExit(); },
            [&](juce::int64 onDisk) {
                // The download fills 0.02 to 0.50 of the part's share: half the bytes on disk
                // gives 0.26. The digest and structure steps report 0.52 and 0.56.
                reportPart(i, n, 0.02 + 0.48 * (double) onDisk / (double) part.download_bytes,
                           prefix + formatByteSize(onDisk) + " de " + total);
            },
            written);
        stream->cancel(); // closes the connection
        // Buffered bytes may reach the disk only here, so the stream's status is read after the
        // flush to catch a late write error.
        out.flush();
        if (out.getStatus().failed())
            return Result::fail("Erro ao confirmar os samples no armazenamento");
    }
    // Tested before the copy's own result, so that a cancelled transfer is reported as cancelled
    // and not as an incomplete download.
    if (threadShouldExit())
        return Result::fail(cancelledDownload);
    copy = explainCopyFailure(copy, *stream);
    if (copy.failed())
        return Result::fail("Download incompleto na parte " + N + ": " + copy.getErrorMessage());
    // The count started at the resume offset, so it is compared with the size of the whole part,
    // not with the bytes of this transfer.
    if (written != part.download_bytes)
        return Result::fail("Download incompleto na parte " + N);

    reportPart(i, n, 0.52, "Verificando parte " + N + " de " + M + "...");
    juce::String digest;
    const auto hash = verifyPartHash(file, digest);
    if (hash.failed())
        return hash;
    // The digest covers the whole file, including bytes from earlier attempts, so a mismatch
    // cannot be pinned on this transfer alone and the entire file is dropped.
    if (!digest.equalsIgnoreCase(part.sha256))
        return Result::fail(file.deleteFile() ? "Checksum incorreto na parte " + N + ". O arquivo foi descartado."
                                              : "Checksum incorreto e a parte corrompida nao pode ser removida");
    // The complete file stays, so the next attempt finds it at full size and only has to check its
    // digest again.
    if (threadShouldExit())
        return Result::fail("Instalacao cancelada. O ZIP validado e o staging foram preservados para retomar.");
    reportPart(i, n, 0.56, "Validando estrutura da parte " + N + "...");
    return expandPart(libraries, journal, staging, file, i);
}

juce::Result LibraryInstaller::installPack()
{
    using juce::Result;
    // Runs before any disk or network work, as install_folder later names a folder under
    // Libraries.
    if (!pack.hasValidDownload() || !isSafeLibraryId(pack.id) || !isSafeLibraryId(pack.install_folder))
        return Result::fail(juce::String::fromUTF8("Pack sem URL segura ou checksum v\xc3\xa1lido"));
    if (const auto refusal = refusedpacks::reasonFor(pack); refusal.isNotEmpty())
        return Result::fail(refusal);
    // Lives until the method returns, so the id stays claimed through activation and the clean-up
    // after it.
    const packinstaller_detail::ActiveDownloadGuard guard(pack.id);
    if (!guard.isHeld())
        return Result::fail(
            juce::String::fromUTF8("Este pack j\xc3\xa1 est\xc3\xa1 sendo baixado em outra tela. Aguarde terminar."));
    const auto libraries = getAppDataFolder().getChildFile("Libraries");
    if (!libraries.createDirectory().wasOk() || !libraries.isDirectory())
        return Result::fail("Nao foi possivel preparar o armazenamento");
    if (!recoverLibraryTransactions())
        return Result::fail("Uma instalacao anterior precisa ser recuperada antes de continuar");
    const auto parts = pack.downloadParts();
    const int n = (int) parts.size();

    LibraryResumeJournal journal;
    juce::File staging;
    {
        // The lock covers only this preparation and is released before the downloads. A failed
        // backup clean-up skips the resume step, which fills the journal and staging used by
        // everything below.
        std::lock_guard<std::mutex> hold(libraryJournalLock());
        auto r = cleanupBackups(libraries, pack);
        if (r.wasOk())
            r = resumeFromJournal(libraries, pack, parts, journal, staging, [this] { return threadShouldExit(); });
        if (r.failed())
            return r;
    }
    if (threadShouldExit())
        return Result::fail("Instalacao cancelada. O staging e o journal foram preservados para retomar.");
    const auto space = checkFreeSpace(libraries, journal, parts);
    if (space.failed())
        return space;

    for (int i = 0; i < n; ++i)
    {
        const auto r = installPart(libraries, journal, staging, parts, i);
        if (r.failed())
            return r;
    }
    if (threadShouldExit())
        return Result::fail("Instalacao cancelada. O staging completo foi preservado antes da ativacao.");

    // All parts are in, so the byte total must now equal the declared size exactly, where
    // checkFreeSpace only applied an upper bound. At least one file is required, and files cannot
    // outnumber entries.
    juce::int64 bytes = 0, entries = 0, files = 0;
    bool totalsOk = true;
    for (const auto& p : journal.parts)
    {
        totalsOk = totalsOk && packinstaller_detail::addWithin(bytes, p.expanded_bytes);
        entries += p.entry_count;
        files += p.file_count;
    }
    if (!totalsOk || bytes != pack.installed_bytes || entries < 1 || entries > kMaxPackEntries || files < 1
        || files > entries)
        return Result::fail("Pack expandido nao corresponde ao tamanho declarado");
    // The journal says what was expanded; this walk counts what is there. Comparing both catches
    // staging files that vanished, appeared or changed size between attempts.
    StagingStats stats;
    const auto walk = validateStaging(
        staging, pack, [this] { return threadShouldExit(); }, stats);
    if (walk.failed())
        return walk;
    if (stats.fileCount != files || stats.byteTotal != bytes)
        return Result::fail("Conteudo real do staging nao corresponde ao journal");
    if (!hasLibrarySampleFiles(staging))
        return Result::fail("Pack instalado nao contem nenhum sample de audio suportado");
    // Written only after the content checks and before activation, so the folder that becomes the
    // install already carries its record.
    if (!writeLibraryMarker(staging, pack, bytes, (int) files))
        return Result::fail("Falha ao finalizar o registro do pack");
    // The last point at which a cancel is honoured; from here on the flow no longer reads the exit
    // flag.
    if (threadShouldExit())
        return Result::fail(
            "Instalacao cancelada. O staging completo e o journal foram preservados antes da ativacao.");

    const auto activated = activateStaging(libraries, staging, pack);
    // A reported failure is not final: recovery runs, and the version then found in the install
    // folder decides. For pack version 3, finding 2 returns the error, while finding 3 continues
    // as a success.
    if (activated.failed())
    {
        recoverLibraryTransactions();
        if (readInstalledLibraryVersion(tavrel::paths::plainChild(libraries, pack.install_folder), pack.id)
            < pack.version)
            return activated;
    }
    // The pack is in place by now, so leftovers that cannot be deleted are logged and do not turn
    // the result into a failure.
    const auto journalFile = resumeJournalFile(libraries, pack);
    if (journalFile.existsAsFile() && !journalFile.deleteFile())
        tavrel::logging::logLine("BIBLIOTECA: instalada; journal de retomada sera limpo na proxima manutencao");
    const auto leftovers = cleanupOldDownloadParts(libraries, pack);
    if (leftovers.failed())
        tavrel::logging::logLine("BIBLIOTECA: instalada, mas sobraram partes no disco: " + leftovers.getErrorMessage());
    reportProgress(1.0f, "Biblioteca instalada");
    return Result::ok();
}
} // namespace TavrelDAWServices
