#pragma once

#include "plugins/CandidateSearch.h"
#include "plugins/PluginQuarantine.h"
#include "plugins/PluginScanLocations.h"
#include "plugins/PreparedListScan.h"
#include "plugins/PreparedPluginFormat.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>

namespace TavrelDAWPluginScan
{
// One step of a batch: a candidate search of the format in the enabled scan
// folders followed by a scan of what it found, or (explicit) a scan of
// exactly the given files.
struct ScanBatchEntry
{
    juce::AudioPluginFormat* format = nullptr;
    juce::StringArray files;
    bool explicitFiles = false;
};

// Every scan the plug-in manager starts runs as a batch of steps: the
// candidate search runs in a worker process, the scan of the candidates in
// the prepared list scan (each candidate examined by further workers through
// the known list's custom scanner). A failed step never stops the batch; a
// revalidation of quarantined plug-ins settles the quarantine at the end.
// Thread: message thread only; a 100 ms timer polls the search and the scan.
class ScanBatch : private juce::Timer
{
public:
    using SearchStarter = std::function<std::unique_ptr<AsyncCandidateSearch>(const juce::String& formatName,
                                                                              const juce::StringArray& paths)>;
    // Candidate searches in fresh workers of `workerExecutable`.
    static SearchStarter workerSearches(const juce::File& workerExecutable);

    ScanBatch(juce::AudioPluginFormatManager& formats, juce::KnownPluginList& known, PluginScanLocations& locations,
              PluginQuarantine& quarantine, PreparedListScan& listScan, SearchStarter startSearch);
    // A revalidation still running is rolled back into the quarantine.
    ~ScanBatch() override;

    void startScan();
    void scanSingleFormat(juce::AudioPluginFormat& format);
    // Releases the quarantine plus `extra` for a new scan; false when nothing
    // was released (busy, or a backup or save failed).
    bool revalidateQuarantine(const juce::StringArray& extra);
    // "Fechar"/"CANCELAR": true when nothing runs (the caller closes),
    // otherwise the running batch is cancelled.
    bool cancelOrClose();

    bool isRunning() const { return batchRunning; }
    bool isBusy() const { return batchRunning || opening || listScan.isScanning() || !queue.isEmpty(); }
    const juce::String& getStatusText() const { return statusText; }
    const juce::String& getDetailText() const { return detailText; }
    double getProgress() const { return progress; }
    const juce::StringArray& getEnumerationErrors() const { return enumerationErrors; }
    bool isScanButtonEnabled() const { return scanButtonEnabled; }
    juce::String getScanButtonText() const { return batchRunning ? "ESCANEANDO..." : "Escanear plugins"; }
    juce::String getCloseButtonText() const { return batchRunning ? "CANCELAR" : "Fechar"; }

    bool opening = false;                       // a preview is being opened: no batch starts
    // The files the custom scanner found faulty since it was last asked, with
    // their reasons (the known list's scanner; empty: none reported).
    std::function<std::map<juce::String, juce::String>()> takeScanFaults;
    std::function<void()> onChanged;            // status, progress or buttons changed
    std::function<void(bool)> onRevalidationFinished; // called once, then cleared

private:
    void timerCallback() override;
    void runNextBatchEntry();
    void startPreparedScan(juce::AudioPluginFormat& format, const juce::StringArray& candidates);
    void finishBatch(bool completed);
    void beginBatch(const juce::String& status);
    void changed();
    // Keeps the reasons of the files this batch put on the blacklist; their count.
    int absorbScanFaults();
    void callRevalidationFinished(bool outcome);

    juce::AudioPluginFormatManager& formats;
    juce::KnownPluginList& known;
    PluginScanLocations& locations;
    PluginQuarantine& quarantine;
    PreparedListScan& listScan;
    SearchStarter startSearch;

    juce::Array<ScanBatchEntry> queue;
    bool batchRunning = false, scanButtonEnabled = true, revalidating = false;
    std::unique_ptr<AsyncCandidateSearch> candidateSearch;
    juce::AudioPluginFormat* currentFormat = nullptr;
    std::unique_ptr<PreparedPluginFormat> preparedFormat;
    juce::StringArray enumerationErrors, currentCandidates, releasedEntries, inconclusiveEntries;
    int knownTypesAtStart = 0;
    double progress = 0.0;
    juce::String statusText, detailText;
};
} // namespace TavrelDAWPluginScan
