#include "engine/sources/SoundListScan.h"

#include "library/LibraryScan.h"

#include <juce_events/juce_events.h>

namespace
{
// The library's timbre index as the engine's timbre list: the library's display name
// is the location a channel saves with its sound ("lib") and the pack it names.
std::vector<TimbreEntry> scanInstalledLibraries(const std::atomic<bool>& cancelled, bool useSavedIndex)
{
    std::vector<TimbreEntry> list;
    auto found = rebuildTimbreIndex(&cancelled, useSavedIndex);
    list.reserve(found.size());
    for (auto& t : found)
    {
        TimbreEntry e;
        e.name = std::move(t.name);
        e.files.ensureStorageAllocated(t.files.size());
        for (auto& f : t.files)
            e.files.add(f.getFullPathName());
        e.category = std::move(t.category);
        e.path = t.library;
        e.pack = std::move(t.library);
        list.push_back(std::move(e));
    }
    return list;
}
} // namespace

SoundListScan::SoundListScan(juce::ThreadPool& p, std::shared_ptr<std::atomic<bool>> cancelFlag, Handlers h)
    : pool(p), cancel(std::move(cancelFlag)), handlers(std::move(h)),
      root(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
               .getChildFile("TavrelDAW")
               .getChildFile("Libraries"))
{
}

void SoundListScan::setLibraryRoot(const juce::File& folder)
{
    {
        std::lock_guard<std::mutex> lock(libraryLock);
        root = folder;
    }
    scanned.store(false);
    requestSoundListRescan(true);
}

juce::File SoundListScan::getLibraryRoot() const
{
    std::lock_guard<std::mutex> lock(libraryLock);
    return root;
}

void SoundListScan::setLister(Lister newLister)
{
    std::lock_guard<std::mutex> lock(libraryLock);
    lister = std::move(newLister);
}

void SoundListScan::setScannerForTesting(Scanner scanner)
{
    Lister wrapped;
    if (scanner)
        wrapped = [scanner](const std::atomic<bool>& cancelled, bool useSavedIndex) -> std::optional<std::vector<TimbreEntry>> {
            scanner(cancelled, useSavedIndex);
            return std::nullopt;
        };
    setLister(std::move(wrapped));
}

void SoundListScan::requestSoundListRescan(bool useSavedIndex)
{
    if (!queueSoundListScan(generation.fetch_add(1) + 1, cancel, useSavedIndex))
    {
        scanned.store(true);
        if (handlers.changed)
            handlers.changed();
    }
}

bool SoundListScan::queueSoundListScan(std::uint32_t scanGeneration, std::shared_ptr<std::atomic<bool>> cancelFlag, bool useSavedIndex)
{
    Lister scanner;
    {
        std::lock_guard<std::mutex> lock(libraryLock);
        scanner = lister;
    }
    try
    {
        pool.addJob([weak = juce::WeakReference<SoundListScan>(this), scanGeneration, cancelFlag, useSavedIndex, scanner]() {
            try
            {
                if (cancelFlag->load())
                    return;
                // The installed libraries' timbre index, unless a test put its own
                // lister in place.
                auto list = std::make_shared<std::optional<std::vector<TimbreEntry>>>();
                if (scanner)
                    *list = scanner(*cancelFlag, useSavedIndex);
                else
                    *list = scanInstalledLibraries(*cancelFlag, useSavedIndex);
                if (cancelFlag->load())
                    return;
                // Moved, not copied, into the message thread's hand-over: thousands of
                // entries must not hold that thread up.
                juce::MessageManager::callAsync([weak, scanGeneration, list]() {
                    if (auto* scan = weak.get())
                        scan->onTimbreListScanned(scanGeneration, std::move(*list));
                });
            }
            catch (...)
            {
            }
        });
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void SoundListScan::supersedeScansInFlight()
{
    generation.fetch_add(1);
    scanned.store(true);
}

void SoundListScan::onTimbreListScanned(std::uint32_t scanGeneration, std::optional<std::vector<TimbreEntry>> list)
{
    if (generation.load() != scanGeneration)
        return;
    scanned.store(true);
    if (list.has_value())
    {
        if (handlers.install)
            handlers.install(std::move(*list));
    }
    // No list (a lister that brought none): the parked sound names stay parked
    // rather than being resolved against an empty list.
    else if (handlers.changed)
        handlers.changed();
}
