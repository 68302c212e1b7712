#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace TavrelDAWPluginScan
{
// The scan engine of the plug-in manager: scans one format over a list of
// candidates into the known list on one background thread, with the
// framework's crash-guard file, and reports progress, the plug-in being
// scanned and, once after the scan ended, whether it was cancelled and
// whether the custom scanner found it inconclusive. The known list's custom
// scanner sees its cancel through the pool job's exit flag.
// Thread: every call from the message thread; the scan runs on the pool's
// thread and shares only atomics and the name (under a lock) with it.
class PreparedListScan
{
public:
    // `takeInconclusive` asks the known list's custom scanner for its
    // inconclusive flag (answered once); it runs on the scanning thread.
    PreparedListScan(juce::KnownPluginList& list, juce::File crashGuardFile, std::function<bool()> takeInconclusive);
    // Cancels a running scan and waits for it.
    ~PreparedListScan();

    // `format` must stay alive until the scan ended.
    void scanFor(juce::AudioPluginFormat& format, const juce::StringArray& candidates);
    bool isScanning() const { return scanning.load(); }
    double getProgress() const { return progress.load(); }
    juce::String getScannedName() const;
    void cancel();
    // Cancels and waits until the scan thread let go of the format, at most
    // kCancelWaitMs: false when it still holds it (then the format must be
    // left alive).
    bool cancelAndWait();
    static constexpr int kCancelWaitMs = 10000;
    // Each answered once per ended scan, then cleared.
    bool takeCancelled() { return cancelledFlag.exchange(false); }
    bool takeInconclusive() { return inconclusiveFlag.exchange(false); }

private:
    class Job;
    juce::KnownPluginList& list;
    const juce::File crashGuard;
    std::function<bool()> inconclusiveOfScanner;
    juce::ThreadPool pool { 1 };
    Job* running = nullptr; // owned by the pool while it runs
    std::atomic<bool> scanning { false }, cancelledFlag { false }, inconclusiveFlag { false };
    std::atomic<double> progress { 0.0 };
    mutable juce::CriticalSection nameLock;
    juce::String scannedName;
};
} // namespace TavrelDAWPluginScan
