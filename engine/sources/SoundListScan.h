#pragma once

#include "engine/sources/TimbreEntry.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The list of available sounds: the library folder it is built from, the background
// scan on the library pool and the generation that lets only the newest scan count.
// A scan hands its list (or none) back to the message thread, where a list goes to
// the install handler and "no list" to the change handler.
//
// Thread contract: message thread, except the library root and the lister seam
// (library lock, any thread) and the scanned flag and generation (atomics, any
// thread). The scan job runs on a library-pool thread and reaches this object only
// through a weak reference, on the message thread.
class SoundListScan
{
public:
    // The job body: gets the cancel flag and the use-saved-index flag, returns a list or none.
    using Lister = std::function<std::optional<std::vector<TimbreEntry>>(const std::atomic<bool>& cancelled, bool useSavedIndex)>;

    struct Handlers
    {
        std::function<void(std::vector<TimbreEntry>)> install; // a scan brought a list
        std::function<void()> changed;                         // the list is scanned without a new one
    };

    SoundListScan(juce::ThreadPool& pool, std::shared_ptr<std::atomic<bool>> cancel, Handlers handlers);

    // The library folder ("TavrelDAW/Libraries" in the user's application data by
    // default). Setting it marks the list as not scanned and requests a scan of
    // the new folder (with its saved index).
    void setLibraryRoot(const juce::File& folder);
    juce::File getLibraryRoot() const;

    // Test seams for the scan job: a lister hands back a list (or none); a
    // scanner only says whether it produced one, and the scan then hands back
    // none. Any thread.
    void setLister(Lister lister);
    using Scanner = std::function<bool(const std::atomic<bool>& cancelled, bool useSavedIndex)>;
    void setScannerForTesting(Scanner scanner);

    bool isScanned() const noexcept { return scanned.load(); }
    std::uint32_t getGeneration() const noexcept { return generation.load(); }

    // Starts a scan of a new generation; when it cannot be queued the list counts as
    // scanned at once and the change handler runs.
    void requestSoundListRescan(bool useSavedIndex);
    // Adds the scan job for `scanGeneration` to the pool; false when adding it threw.
    bool queueSoundListScan(std::uint32_t scanGeneration, std::shared_ptr<std::atomic<bool>> cancelFlag, bool useSavedIndex);
    // A list installed directly (not by a scan) supersedes the scans in flight: their
    // answers, made before it, are ignored. The list counts as scanned.
    void supersedeScansInFlight();
    // A scan's answer on the message thread: ignored unless it is of the current
    // generation; then the list counts as scanned and the list is installed, or
    // without one the change handler runs.
    void onTimbreListScanned(std::uint32_t scanGeneration, std::optional<std::vector<TimbreEntry>> list);

private:
    juce::ThreadPool& pool;
    std::shared_ptr<std::atomic<bool>> cancel;
    Handlers handlers;
    mutable std::mutex libraryLock;
    juce::File root;
    Lister lister;
    std::atomic<bool> scanned { false };
    std::atomic<std::uint32_t> generation { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE(SoundListScan)
    JUCE_DECLARE_NON_COPYABLE(SoundListScan)
};
