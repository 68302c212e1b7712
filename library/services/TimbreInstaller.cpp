/*
 * Runs one timbre installation on a background thread: it recovers an interrupted install, checks
 * disk space, downloads, verifies, extracts to a staging folder and moves the files to the target.
 * Progress and the final result are posted to the message thread. File names depend only on the
 * timbre id, so a later run finds what an earlier one left and resumes it. The active stream is
 * the state shared with other threads, guarded by streamMutex so that destroying the Installer can
 * break off a blocked transfer.
 */
#include "library/services/TimbreInstaller.h"
#include "platform/OutsidePath.h"

#include "library/LibraryServices.h"
#include "library/services/RefusedPacks.h"
#include "platform/AppSettings.h"
#include "platform/HttpsStream.h"

#include <juce_events/juce_events.h>

#include <limits>

namespace TavrelDAWTimbreCatalog
{
namespace timbreinstaller_detail
{

// The result of the delete is ignored: the next install clears the folder again and stops if it
// can't.
void removeStaging(const juce::File& staging)
{
    if (staging.exists())
        staging.deleteRecursively();
}
} // namespace timbreinstaller_detail
using namespace timbreinstaller_detail;

// A function-local static is created on first use, safely across threads, so every caller gets the
// same mutex.
std::mutex& timbreInstallLock()
{
    static std::mutex lock;
    return lock;
}

juce::File timbreDownloadsFolder()
{
    return getAppDataFolder().getChildFile("Downloads").getChildFile("timbres");
}

juce::File timbreZipFile(const juce::File& downloads, const juce::String& id)
{
    return tavrel::paths::plainChild(downloads, id + "-download.zip");
}

// Slice numbers start at 1 and are padded to at least two digits: slice 3 ends in
// "-p03.download.part", slice 100 in "-p100.download.part".
juce::File timbreSliceFile(const juce::File& downloads, const juce::String& id, int sliceNumber)
{
    return tavrel::paths::plainChild(downloads,
                                     id + "-p" + juce::String(sliceNumber).paddedLeft('0', 2) + ".download.part");
}

juce::File timbreStagingFolder(const juce::File& downloads, const juce::String& id)
{
    return tavrel::paths::plainChild(downloads, id + "-staging");
}

// Zero or negative free space is taken as a failed query and not as a full disk. Needing 1000
// bytes with 400 free fails and names the missing 600. A negative requirement doesn't pass either.
juce::Result judgeFreeSpace(juce::int64 freeBytes, juce::int64 bytes, const juce::String& purpose)
{
    if (freeBytes <= 0)
        return juce::Result::fail("Nao foi possivel confirmar o espaco livre para " + purpose);
    if (bytes >= 0 && freeBytes >= bytes)
        return juce::Result::ok();
    return juce::Result::fail("Espaco insuficiente para " + purpose + ". Libere pelo menos "
                              + TavrelDAWServices::formatByteSize(bytes - freeBytes) + ".");
}

juce::Result checkTimbreFreeSpace(const juce::File& folder, juce::int64 bytes, const juce::String& purpose)
{
    return judgeFreeSpace(folder.getBytesFreeOnVolume(), bytes, purpose);
}

Installer::Installer(TimbreCatalogEntry e, Progress p, Finished f)
    : juce::Thread("TavrelDAW timbre installer"), entry(std::move(e)), progress(std::move(p)), finished(std::move(f))
{}

// The flag is set before the stream is looked up, so a download registering at that moment sees
// one or the other. The wait has no time limit because the thread uses this object's members,
// which must outlive it.
Installer::~Installer()
{
    signalThreadShouldExit();
    std::shared_ptr<tavrelplatform::HttpsStream> stream;
    {
        // The pointer is copied under the lock and cancelled outside it, so the worker can take
        // the same mutex to clear its stream meanwhile.
        std::lock_guard<std::mutex> g(streamMutex);
        stream = activeStream;
    }
    if (stream != nullptr)
        stream->cancel();
    stopThread(-1);
}

void Installer::setActiveStream(std::shared_ptr<tavrelplatform::HttpsStream> stream)
{
    std::lock_guard<std::mutex> g(streamMutex);
    activeStream = std::move(stream);
}

void Installer::clearActiveStream(const tavrelplatform::HttpsStream* stream)
{
    std::lock_guard<std::mutex> g(streamMutex);
    // Clears only the stream the caller registered, so a late call can't drop a newer one.
    if (activeStream.get() == stream)
        activeStream.reset();
}

void Installer::run()
{
    const auto result = installTimbre();
    // The lambda holds copies of the callback and the result, not this, so it can still run after
    // the Installer is destroyed. Without a message manager the callback isn't called.
    if (finished && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync([done = finished, result] { done(result); });
}

void Installer::reportProgress(float fraction, const juce::String& text)
{
    if (!progress)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // Limits how many messages are queued. A step from 0.500 to 0.501 within 200 ms is dropped,
    // even if its text is new; a step of 0.002, a wait of 200 ms or reaching the end gets through.
    const bool post = fraction >= 0.9999f || lastFraction < 0.0f || std::abs(fraction - lastFraction) >= 0.002f
                      || now - lastReportMs >= 200.0;
    if (!post)
        return;
    lastFraction = fraction;
    lastReportMs = now;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync([report = progress, fraction, text] { report(fraction, text); });
}

// The steps run in a fixed order, and a failure or cancel returns at once. Downloaded files are
// mostly kept on failure so the next run can go on from them; they are deleted when their digest
// is wrong, the archive is refused or the install is done.
juce::Result Installer::installTimbre()
{
    if (!entry.ready || !entry.included || !entry.hasValidDownload())
        return juce::Result::fail("Timbre ainda nao disponivel para download individual");
    if (const auto refusal = TavrelDAWServices::refusedtimbres::reasonFor(entry); refusal.isNotEmpty())
        return juce::Result::fail(refusal);

    const auto target = timbreInstallFolder(entry);
    {
        // Recovery comes before the isInstalled check, so that check sees the folder after any
        // repair. The lock covers just this step and isn't held through the download.
        std::lock_guard<std::mutex> g(timbreInstallLock());
        const auto recovered = recoverTimbreInstall(entry.id, target);
        if (recovered.failed())
            return recovered;
    }
    if (entry.isInstalled(target))
    {
        reportProgress(1.0f, "Pronto");
        return juce::Result::ok();
    }

    reportProgress(0.02f, "Preparando download...");
    const auto downloads = timbreDownloadsFolder();
    if (!downloads.createDirectory())
        return juce::Result::fail("Nao foi possivel criar a pasta de downloads");
    const auto staging = timbreStagingFolder(downloads, entry.id);
    // Extraction has to start from an empty folder, or files from an interrupted run could end up
    // in the install.
    if (staging.exists() && !staging.deleteRecursively())
        return juce::Result::fail("Nao foi possivel limpar a extracao interrompida");

    const auto zip = timbreZipFile(downloads, entry.id);
    constexpr auto kMax = std::numeric_limits<juce::int64>::max();
    // The space needed is the rest of the download, the margin and the unpacked size, since zip
    // and extracted files exist side by side. Each addition is checked against the limit first, so
    // the sum can't wrap to a small number and pass.
    auto need = entry.remainingDownloadBytes(downloads, zip);
    const juce::String tooLarge = "Tamanho da instalacao excede o limite suportado";
    if (need > kMax - kTimbreSpaceMargin)
        return juce::Result::fail(tooLarge);
    need += kTimbreSpaceMargin;
    if (entry.installed_bytes > 0)
    {
        if (need > kMax - entry.installed_bytes)
            return juce::Result::fail(tooLarge);
        need += entry.installed_bytes;
    }
    const auto space = checkTimbreFreeSpace(downloads, need, "baixar este timbre");
    if (space.failed())
        return space;

    if (entry.parts.empty())
    {
        const auto downloaded = downloadTimbreZip(*this, entry.download_url, zip, entry.download_bytes, entry.sha256,
                                                  0.05f, 0.72f, "Baixando " + entry.name);
        if (downloaded.failed())
            return downloaded;
    }
    else
    {
        int k0 = 0;
        juce::int64 assembled = 0;
        const auto resumed = resumeMultipartAssembly(entry, downloads, zip, k0, assembled);
        if (resumed.failed())
            return resumed;
        const int n = (int) entry.parts.size();
        // Starts after the k0 slices already in the zip. k counts from 1 to match the file names,
        // while the parts vector counts from 0.
        for (int k = k0 + 1; k <= n; ++k)
        {
            if (threadShouldExit())
                return juce::Result::fail("Cancelado");
            const auto& part = entry.parts[(size_t) (k - 1)];
            if (assembled < 0 || part.download_bytes < 0 || assembled > kMax - part.download_bytes)
                return juce::Result::fail("Tamanho multipart excedeu o limite");
            const auto D = (double) entry.download_bytes;
            // Parts share the range 0.05 to 0.72 by size. For a part of 250 bytes after 500 of
            // 1000, the bar runs from 0.385 to about 0.553.
            const auto start = (float) ((double) assembled / D * 0.67 + 0.05);
            const auto end = (float) ((double) (assembled + part.download_bytes) / D * 0.67 + 0.05);
            const auto slice = timbreSliceFile(downloads, entry.id, k);
            const auto label = "Parte " + juce::String(k) + "/" + juce::String(n) + " - " + entry.name;
            const auto downloaded =
                downloadTimbreZip(*this, part.download_url, slice, part.download_bytes, part.sha256, start, end, label);
            if (downloaded.failed())
                return downloaded;
            const auto appended = appendPartToAssembly(*this, slice, zip, assembled, part, k - 1, n);
            if (appended.failed())
                return appended;
            assembled += part.download_bytes;
            // The slice goes only after it is in the zip. If the delete fails, or the program
            // stops before it, the next resume or the cleanup at the end removes it.
            if (!deleteFileRetrying(slice, 10, 80))
                juce::Logger::writeToLog("TIMBRE-DOWNLOAD: parte validada sera limpa depois "
                                         + slice.getFullPathName());
        }
        if (assembled != entry.download_bytes || zip.getSize() != entry.download_bytes)
            return juce::Result::fail("Montagem incompleta do timbre");
        reportProgress(0.76f, "Verificando arquivo completo...");
        // Slices joined in an earlier run were recognised by size alone, so the whole zip is
        // hashed even though each download was verified.
        const auto verified = verifyTimbreHash(*this, zip, entry.sha256, entry.name);
        if (verified.failed())
        {
            if (!threadShouldExit())
                deleteFileRetrying(zip, 10, 80);
            return verified;
        }
    }

    reportProgress(0.80f, "Extraindo...");
    bool refused = false;
    const auto extracted = extractTimbreZip(*this, zip, staging, &refused);
    if (extracted.failed())
    {
        removeStaging(staging);
        // When the failure isn't a refusal, the zip stays and the next run verifies it again
        // without downloading.
        if (refused)
        {
            // Its digest matched: a new download brings the same archive, so
            // none of it is kept for a retry and none is offered.
            TavrelDAWServices::refusedtimbres::remember(entry, extracted.getErrorMessage());
            deleteFileRetrying(zip, 10, 80);
            juce::Logger::writeToLog("TIMBRE-DOWNLOAD: timbre recusado id=" + entry.id
                                     + " motivo=" + extracted.getErrorMessage());
        }
        return extracted;
    }
    reportProgress(0.92f, "Instalando...");
    const auto committed = installTimbreFiles(
        entry, staging, target, [this] { return threadShouldExit(); },
        [this](int k, int n) {
            // Moves from 0.92 to 0.99 as files are installed; jmax avoids a division by zero when
            // n is 0.
            reportProgress(0.92f + 0.07f * (float) k / (float) juce::jmax(1, n),
                           "Instalando " + juce::String(k) + "/" + juce::String(n) + "...");
        });
    // Staging goes whether or not the install worked. The zip is kept until success is known, so a
    // failed install can be repeated from it.
    removeStaging(staging);
    if (committed.result.failed())
        return committed.result;

    deleteFileRetrying(zip, 10, 80);
    // Catches slices whose earlier delete failed.
    for (int k = 1; k <= (int) entry.parts.size(); ++k)
        deleteFileRetrying(timbreSliceFile(downloads, entry.id, k), 10, 80);
    reportProgress(1.0f, "Pronto");
    return juce::Result::ok();
}
} // namespace TavrelDAWTimbreCatalog
