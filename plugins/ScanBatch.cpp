/*
 * Runs plug-in scans as a queue of entries, one at a time, driven by a 100 ms timer. An entry
 * without explicit files first gets a candidate search; its result feeds a prepared scan into the
 * known list, while an entry with explicit files goes straight to that scan. When a step ends, the
 * timer moves to the next entry, and an empty queue or a cancel ends in finishBatch. Revalidation
 * uses the same queue, but first takes quarantined entries out of the known list and its
 * blacklist, and settles their fate at the end.
 */
#include "plugins/ScanBatch.h"

#include "plugins/PluginIdentity.h"

namespace TavrelDAWPluginScan
{
namespace
{
void log(const juce::String& line)
{
    juce::Logger::writeToLog(line);
}
} // namespace

// The starter captures the executable by value because it outlives the reference passed in. Each
// search likewise gets its own copies of the format name and paths.
ScanBatch::SearchStarter ScanBatch::workerSearches(const juce::File& workerExecutable)
{
    return [workerExecutable](const juce::String& formatName, const juce::StringArray& paths) {
        return std::make_unique<AsyncCandidateSearch>(
            [workerExecutable, formatName, paths](const std::atomic<bool>& cancelled) {
                return runCandidateSearch(workerExecutable, formatName, paths, cancelled);
            });
    };
}

ScanBatch::ScanBatch(juce::AudioPluginFormatManager& f, juce::KnownPluginList& k, PluginScanLocations& l,
                     PluginQuarantine& q, PreparedListScan& s, SearchStarter start)
    : formats(f), known(k), locations(l), quarantine(q), listScan(s), startSearch(std::move(start))
{}

// The timer and the search stop first, so neither can start another scan during the wait. Entries
// still released by an unfinished revalidation go back to the quarantine.
ScanBatch::~ScanBatch()
{
    stopTimer();
    candidateSearch.reset();
    // The scan thread reads the prepared format this batch owns: one that
    // does not let go in time keeps it (left behind, never freed under it).
    if (!listScan.cancelAndWait())
        [[maybe_unused]] auto* leftBehind = preparedFormat.release();
    if (revalidating)
        quarantine.restoreReleased(releasedEntries);
}

void ScanBatch::changed()
{
    if (onChanged)
        onChanged();
}

// Empties the stored callback before calling it, so it fires once per revalidation and may itself
// set a new one without that being overwritten.
void ScanBatch::callRevalidationFinished(bool outcome)
{
    if (auto callback = std::exchange(onRevalidationFinished, nullptr))
        callback(outcome);
}

void ScanBatch::beginBatch(const juce::String& status)
{
    queue.clear();
    enumerationErrors.clear();
    releasedEntries.clear();
    inconclusiveEntries.clear();
    currentCandidates.clear();
    revalidating = false;
    scanButtonEnabled = false;
    batchRunning = true;
    // Baseline for the count of new plug-ins reported by finishBatch.
    knownTypesAtStart = known.getNumTypes();
    statusText = status;
    progress = 0.0;
}

void ScanBatch::startScan()
{
    if (batchRunning || opening || listScan.isScanning())
        return;
    beginBatch("Preparando locais selecionados...");
    juce::Array<juce::AudioPluginFormat*> audioUnits, others;
    // Split so that Audio Units are queued ahead of the other formats. They also count as
    // something to scan when no folder is enabled.
    for (auto* format : formats.getFormats())
        if (format->canScanForPlugins())
            (format->getName().contains("AudioUnit") ? audioUnits : others).add(format);
    if (locations.enabledPaths().isEmpty() && audioUnits.isEmpty())
    {
        // Undoes the busy state set by beginBatch, since no entry was queued and finishBatch will
        // not run.
        batchRunning = false;
        scanButtonEnabled = true;
        statusText = "Selecione ao menos uma pasta de plugins";
        changed();
        return;
    }
    for (auto* format : audioUnits)
        queue.add({ format, {}, false });
    for (auto* format : others)
        queue.add({ format, {}, false });
    runNextBatchEntry();
}

void ScanBatch::scanSingleFormat(juce::AudioPluginFormat& format)
{
    if (batchRunning || opening || listScan.isScanning())
        return;
    beginBatch("Preparando " + format.getName() + "...");
    queue.add({ &format, {}, false });
    runNextBatchEntry();
}

// Starts the next entry that has work and returns without waiting for it. An explicit entry with
// no files falls through both branches and is skipped by the loop.
void ScanBatch::runNextBatchEntry()
{
    for (;;)
    {
        // The wrapper belongs to the scan that has ended; it must not be dropped while a scan
        // still reads it.
        preparedFormat.reset();
        if (queue.isEmpty())
        {
            finishBatch(true);
            return;
        }
        const auto entry = queue.removeAndReturn(0);
        if (entry.format != nullptr && !entry.explicitFiles)
        {
            currentCandidates.clear();
            // Kept until the search answers, because the timer needs the format to start the scan
            // on the candidates found.
            currentFormat = entry.format;
            statusText = "Procurando plugins " + entry.format->getName() + "...";
            detailText.clear();
            progress = 0.0;
            candidateSearch.reset(); // a search still running is cancelled
            candidateSearch = startSearch(entry.format->getName(), locations.enabledPaths());
            break;
        }
        if (entry.format != nullptr && !entry.files.isEmpty())
        {
            log("PLUGIN_SCAN explicit_revalidation format=" + entry.format->getName()
                + " count=" + juce::String(entry.files.size()));
            startPreparedScan(*entry.format, entry.files);
            return;
        }
    }
    startTimer(100);
    changed();
}

void ScanBatch::startPreparedScan(juce::AudioPluginFormat& format, const juce::StringArray& candidates)
{
    currentCandidates = candidates;
    // The scan before this one has ended (the timer saw it), so its format can go.
    listScan.cancelAndWait();
    preparedFormat = std::make_unique<PreparedPluginFormat>(format, candidates);
    statusText = "Escaneando " + format.getName() + " - " + juce::String(candidates.size()) + " candidato(s)";
    detailText.clear();
    progress = 0.0;
    listScan.scanFor(*preparedFormat, candidates);
    startTimer(100);
    changed();
}

// Has two phases, told apart by candidateSearch: while it is set the tick polls the search,
// otherwise it follows the prepared scan.
void ScanBatch::timerCallback()
{
    if (candidateSearch != nullptr)
    {
        auto result = candidateSearch->takeResult();
        if (!result.has_value())
            return;
        // Cleared before going on, so the next tick reads the scan instead of the finished search.
        candidateSearch.reset();
        auto* format = std::exchange(currentFormat, nullptr);
        if (result->error.isNotEmpty())
        {
            // A failed search costs just this format; the queue goes on and the text surfaces in
            // the final status, which then reads as an incomplete search.
            enumerationErrors.add(result->error);
            log("PLUGIN_SCAN enumeration_failed " + result->error);
            runNextBatchEntry();
            return;
        }
        const auto candidates = withoutNonMusicalSystemAudioUnits(result->candidates);
        log("PLUGIN_SCAN enumeration_completed format=" + format->getName()
            + " candidates=" + juce::String(candidates.size()));
        if (!candidates.isEmpty())
            startPreparedScan(*format, candidates);
        else
            runNextBatchEntry();
        return;
    }

    // Read before the end test, so the last progress and name are still shown on the tick that
    // finds the scan over.
    progress = listScan.getProgress();
    if (const auto name = listScan.getScannedName(); name.isNotEmpty())
        detailText = name;
    changed();
    if (listScan.isScanning())
        return;
    // The scan job stores these flags before it clears its scanning flag, so once isScanning() is
    // false they hold their final values. Taking them also clears them for the next scan.
    const bool cancelled = listScan.takeCancelled();
    if (listScan.takeInconclusive())
    {
        // Blames the scan's whole candidate list. In a revalidation that list holds a single
        // entry, so no other entry is marked by mistake.
        if (revalidating)
            inconclusiveEntries.addArray(currentCandidates);
        log("PLUGIN_SCAN scan_inconclusive retry_count=" + juce::String(currentCandidates.size()));
    }
    currentCandidates.clear();
    if (cancelled)
    {
        queue.clear();
        log("PLUGIN_SCAN batch_cancelled remaining_formats_discarded");
        finishBatch(false);
    }
    else
        runNextBatchEntry();
}

// Counts the faults whose id is also blacklisted, ignoring case; other faults are taken and
// dropped. Taking them empties nothing here, but the reasons are saved at once when at least one
// was recorded.
int ScanBatch::absorbScanFaults()
{
    if (!takeScanFaults)
        return 0;
    const auto blacklist = known.getBlacklistedFiles();
    int count = 0;
    for (const auto& [id, reason] : takeScanFaults())
        if (blacklist.contains(id, true))
        {
            quarantine.noteFaultReason(id, reason);
            log("PLUGIN_SCAN quarantined path=" + id + " reason=\"" + reason + "\"");
            ++count;
        }
    if (count > 0 && quarantine.getSettings() != nullptr)
        quarantine.getSettings()->saveIfNeeded();
    return count;
}

void ScanBatch::finishBatch(bool completed)
{
    stopTimer();
    scanButtonEnabled = true;
    batchRunning = false;
    progress = completed ? 1.0 : 0.0;
    // Every plug-in a scan found ends as a card or under "Com erro", and the
    // footer says how many went there.
    const int faulty = absorbScanFaults();
    if (!completed)
        statusText = "Escaneamento cancelado";
    else
        statusText = "Concluido - " + juce::String(juce::jmax(0, known.getNumTypes() - knownTypesAtStart))
                     + " plugin(s) novo(s)";
    if (completed && !enumerationErrors.isEmpty())
        statusText = "Busca incompleta - " + enumerationErrors.joinIntoString(" ");
    else if (completed)
        locations.markVerifiedNow();
    if (faulty > 0)
        statusText << " - " << faulty << " com erro (veja \"Com erro\")";

    bool outcome = completed && enumerationErrors.isEmpty();
    if (revalidating)
    {
        // Settling replaces the plain outcome: it gets what was released, what stayed inconclusive
        // and whether the batch was cancelled. The lists are cleared after it has read them.
        outcome = quarantine.settleRevalidation(releasedEntries, inconclusiveEntries, !completed);
        releasedEntries.clear();
        inconclusiveEntries.clear();
        currentCandidates.clear();
        revalidating = false;
    }
    // Called with batchRunning and revalidating already false, so the callback sees the batch as
    // over.
    callRevalidationFinished(outcome);
    changed();
}

// Returns true when idle, meaning the caller may close. Otherwise it starts the cancel and returns
// false; a running scan ends later through the timer, while a pending search is dropped and the
// batch finished right here.
bool ScanBatch::cancelOrClose()
{
    if (!batchRunning && !listScan.isScanning() && queue.isEmpty())
        return true;
    statusText = "Cancelando o escaneamento...";
    if (listScan.isScanning())
        listScan.cancel(); // the timer ends the batch as cancelled
    else
    {
        candidateSearch.reset();
        currentFormat = nullptr;
        queue.clear();
        finishBatch(false);
    }
    changed();
    return false;
}

// Order matters: backup, saved quarantine and cleared guard file come before any release, so a
// failure in one of them returns false with no plug-in released. True means the revalidation
// started or had nothing to do.
bool ScanBatch::revalidateQuarantine(const juce::StringArray& extra)
{
    auto warn = [this](const char* text) {
        if (quarantine.showWarning)
            quarantine.showWarning(juce::String::fromUTF8("Não foi possível revalidar"), juce::String::fromUTF8(text));
    };
    if (isBusy())
    {
        log("PLUGIN_SCAN revalidate_ignored reason=batch_in_progress");
        return false;
    }
    enumerationErrors.clear();
    // A reference, so the edits below change the quarantine itself, while the set is a separate
    // copy.
    auto& held = quarantine.entries();
    juce::StringArray set = held;
    set.addArray(extra);
    set.addArray(known.getBlacklistedFiles());
    set = PluginQuarantine::withoutBlankOrDuplicates(set);
    // Walks backwards because removing an item shifts those after it.
    for (int i = set.size(); --i >= 0;)
        if (isNonMusicalSystemAudioUnitId(set[i]))
        {
            known.removeFromBlacklist(set[i]);
            held.removeString(set[i], true);
            set.remove(i);
        }
    PluginQuarantine::dropSystemAudioUnits(held);

    auto* settings = quarantine.getSettings();
    if (!set.isEmpty())
    {
        const auto backup = quarantine.settingsFolder().getChildFile("PluginsDesativados-antes-da-revalidacao.txt");
        if (settings == nullptr || !backup.replaceWithText(set.joinIntoString("\n"), true, true, "\r\n"))
        {
            log("PLUGIN_SCAN revalidate_failed reason=backup_write");
            warn("Não foi possível criar a cópia de segurança da lista de plugins desativados. Nenhum plugin foi "
                 "liberado.");
            return false;
        }
        held.addArray(set);
        PluginQuarantine::dropSystemAudioUnits(held);
        settings->setValue("pluginBlacklistMigrationBackupsReady", true);
    }
    if (!quarantine.persist(true))
    {
        log("PLUGIN_SCAN revalidate_failed reason=quarantine_persist");
        warn("Não foi possível gravar a quarentena de plugins. Nenhum plugin foi liberado; verifique o espaço e as "
             "permissões da pasta de configuração.");
        return false;
    }
    const auto guard = quarantine.crashGuardFile();
    // Emptying the file is the fallback when it cannot be deleted. The framework's scanner uses it
    // to remember plug-ins that crashed, so old names must not carry over into the new attempt.
    if (guard.existsAsFile() && !guard.deleteFile() && !guard.replaceWithText({}, true, true, "\r\n"))
    {
        const auto message = juce::String::fromUTF8("Não foi possível limpar o arquivo de segurança do scanner:") + "\n"
                             + guard.getFullPathName();
        log("PLUGIN_SCAN revalidate_failed " + message);
        if (quarantine.showWarning)
            quarantine.showWarning(juce::String::fromUTF8("Não foi possível revalidar"), message);
        return false;
    }
    if (set.isEmpty())
    {
        log("PLUGIN_SCAN user_revalidate_disabled count=0");
        callRevalidationFinished(true);
        return true;
    }

    // Release: the entries leave the list and the blacklist in memory only;
    // the saved quarantine keeps them until the scan settles.
    juce::Array<juce::PluginDescription> removed;
    for (const auto& type : known.getTypes())
        if (set.contains(type.fileOrIdentifier, true))
        {
            removed.add(type);
            known.removeType(type);
        }
    // A copy: removing an entry edits the list being walked, which would skip
    // the entry after each removed one and read past the list's end.
    const juce::StringArray blacklisted = known.getBlacklistedFiles();
    for (const auto& entry : blacklisted)
        if (set.contains(entry, true))
            known.removeFromBlacklist(entry);
    log("PLUGIN_SCAN user_revalidate_disabled count=" + juce::String(set.size()));
    queue.clear();
    releasedEntries = set;
    inconclusiveEntries.clear();
    currentCandidates.clear();
    revalidating = true;
    batchRunning = true;
    // Taken after the release, so a plug-in that returns counts as new.
    knownTypesAtStart = known.getNumTypes();
    progress = 0.0;
    scanButtonEnabled = false;

    juce::StringArray queued;
    for (auto* format : formats.getFormats())
    {
        if (!format->canScanForPlugins())
            continue;
        for (const auto& entry : set)
        {
            // The first matching format takes the entry, so none is scanned twice in this batch.
            if (queued.contains(entry))
                continue;
            bool matches = false;
            for (const auto& r : removed)
                matches = matches || (r.fileOrIdentifier == entry && r.pluginFormatName == format->getName());
            // An identifier with this prefix is not a file path, so it is matched by the format's
            // name.
            if (!matches && entry.startsWith("AudioUnit:"))
                matches = format->getName().containsIgnoreCase("AudioUnit");
            else if (!matches)
                matches = format->fileMightContainThisPluginType(entry);
            if (matches)
            {
                // One queue item per entry keeps an inconclusive result tied to that entry, and
                // the explicit flag skips the candidate search.
                queue.add({ format, { entry }, true });
                queued.add(entry);
            }
        }
    }
    juce::StringArray unmatched;
    for (const auto& entry : set)
        if (!queued.contains(entry))
            unmatched.add(entry);
    if (!unmatched.isEmpty())
    {
        // No format will try these, so they are settled as inconclusive instead of passing for
        // tested.
        inconclusiveEntries.addArray(unmatched);
        log("PLUGIN_SCAN quarantine_unmatched count=" + juce::String(unmatched.size())
            + " ids=" + unmatched.joinIntoString(" | "));
    }
    // If no entry matched, the queue is empty and the batch finishes inside this call, callback
    // included, before true is returned.
    runNextBatchEntry();
    return true;
}
} // namespace TavrelDAWPluginScan
