#include "plugins/PreparedListScan.h"

namespace TavrelDAWPluginScan
{
class PreparedListScan::Job : public juce::ThreadPoolJob
{
public:
    Job(PreparedListScan& o, juce::AudioPluginFormat& f, juce::StringArray c)
        : juce::ThreadPoolJob("TavrelDAW plugin scan"), owner(o), format(f), candidates(std::move(c))
    {}

    JobStatus runJob() override
    {
        {
            juce::PluginDirectoryScanner scanner(owner.list, format, {}, true, owner.crashGuard, true);
            scanner.setFilesOrIdentifiersToScan(candidates);
            for (;;)
            {
                if (shouldExit())
                    break;
                {
                    const juce::ScopedLock sl(owner.nameLock);
                    owner.scannedName = scanner.getNextPluginFileThatWillBeScanned();
                }
                juce::String name;
                const bool more = scanner.scanNextFile(true, name);
                owner.progress = juce::jlimit(0.0, 1.0, (double) scanner.getProgress());
                if (!more)
                    break;
            }
        } // the scanner's end tells the custom scanner the scan finished
        owner.cancelledFlag = shouldExit();
        if (owner.inconclusiveOfScanner && owner.inconclusiveOfScanner())
            owner.inconclusiveFlag = true;
        owner.scanning = false;
        return jobHasFinished;
    }

private:
    PreparedListScan& owner;
    juce::AudioPluginFormat& format;
    const juce::StringArray candidates;
};

PreparedListScan::PreparedListScan(juce::KnownPluginList& l, juce::File guard, std::function<bool()> take)
    : list(l), crashGuard(std::move(guard)), inconclusiveOfScanner(std::move(take))
{}

PreparedListScan::~PreparedListScan()
{
    cancelAndWait();
}

bool PreparedListScan::cancelAndWait()
{
    // Bounded: a scan step held by a file or a plug-in that never answers must
    // not hold the quit (and the single-instance lock) for good.
    if (pool.removeAllJobs(true, kCancelWaitMs))
        return true;
    juce::Logger::writeToLog("PLUGIN_SCAN: escaneamento ainda em curso apos o cancelamento; seguindo sem ele");
    return false;
}

void PreparedListScan::scanFor(juce::AudioPluginFormat& format, const juce::StringArray& candidates)
{
    // One scan at a time: a new one waits for the end of the previous.
    pool.removeAllJobs(true, -1);
    cancelledFlag = false;
    inconclusiveFlag = false;
    progress = 0.0;
    {
        const juce::ScopedLock sl(nameLock);
        scannedName.clear();
    }
    scanning = true;
    running = new Job(*this, format, candidates);
    pool.addJob(running, true);
}

juce::String PreparedListScan::getScannedName() const
{
    const juce::ScopedLock sl(nameLock);
    return scannedName;
}

void PreparedListScan::cancel()
{
    // Under the pool's lock, so a job that just ended is not touched; the
    // pool still deletes it when it returns.
    // A job taken out before it started never clears the flag itself.
    if (scanning.load() && running != nullptr && pool.removeJob(running, true, 0) && scanning.load())
    {
        cancelledFlag = true;
        scanning = false;
    }
}
} // namespace TavrelDAWPluginScan
