#include "engine/sources/SoundListScan.h"

#include <juce_events/juce_events.h>

SoundListScan::SoundListScan(juce::ThreadPool& p, std::shared_ptr<std::atomic<bool>> cancelFlag, Handlers h)
    : pool(p), cancel(std::move(cancelFlag)), handlers(std::move(h)),
      root(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
               .getChildFile("TavrelDAW")
               .getChildFile("Libraries"))
{
}

void SoundListScan::setRoot(const juce::File& folder)
{
    {
        std::lock_guard<std::mutex> lock(libraryLock);
        root = folder;
    }
    scanned.store(false);
}

juce::File SoundListScan::getRoot() const
{
    std::lock_guard<std::mutex> lock(libraryLock);
    return root;
}

void SoundListScan::setLister(Lister newLister)
{
    std::lock_guard<std::mutex> lock(libraryLock);
    lister = std::move(newLister);
}

void SoundListScan::requestRescan(bool useSavedIndex)
{
    if (!queue(generation.fetch_add(1) + 1, cancel, useSavedIndex))
    {
        scanned.store(true);
        if (handlers.changed)
            handlers.changed();
    }
}

bool SoundListScan::queue(std::uint32_t scanGeneration, std::shared_ptr<std::atomic<bool>> cancelFlag, bool useSavedIndex)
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
                // The sound index belongs to the library; until it is wired in, a scan
                // brings no list and the parked sounds resolve against the known one.
                std::optional<std::vector<TimbreEntry>> list;
                if (scanner)
                    list = scanner(*cancelFlag, useSavedIndex);
                if (cancelFlag->load())
                    return;
                juce::MessageManager::callAsync([weak, scanGeneration, list]() {
                    if (auto* scan = weak.get())
                        scan->onScanned(scanGeneration, list);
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

void SoundListScan::onScanned(std::uint32_t scanGeneration, std::optional<std::vector<TimbreEntry>> list)
{
    if (generation.load() != scanGeneration)
        return;
    scanned.store(true);
    if (list.has_value())
    {
        if (handlers.install)
            handlers.install(std::move(*list));
    }
    // No list (the library's sound index is not connected yet): the parked sound
    // names stay parked rather than being resolved against an empty list, which
    // would clear restored channels and lose their references.
    else if (handlers.changed)
        handlers.changed();
}
