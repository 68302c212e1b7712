#pragma once

#include "plugins/PluginEnvironment.h"
#include "plugins/ScanReports.h"
#include "plugins/ScannerSuperprocess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>

namespace TavrelDAWPluginScan
{
// The known-plug-in list's custom scanner. It never loads plug-in code in this
// process: every step runs in a fresh worker (the program itself started with
// "tavreldaw-plugin-scan"): discovery then one validation per description, or,
// for VST3, an inventory then one validation per factory class. Only
// validated descriptions reach the list; every step is reported to the
// session log. findPluginTypesFor answers false (the list then blacklists the
// file) only when the candidate crashed inside plug-in code and nothing of it
// validated or can be retried.
// Thread: findPluginTypesFor runs on the list's scanning thread, one call at a
// time (the environment cache has no lock); the log and the flags are safe
// from any thread.
class TavrelDAWPluginScanner : public juce::KnownPluginList::CustomScanner
{
public:
    // `workerExecutable`: the program to start as worker (this program by default).
    explicit TavrelDAWPluginScanner(
        juce::File workerExecutable = juce::File::getSpecialLocation(juce::File::currentExecutableFile));

    bool findPluginTypesFor(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                            const juce::String& fileOrIdentifier) override;
    void scanFinished() override;

    // True once after a scan where some step said nothing final about a
    // plug-in (time-out, launch or send failure, empty or internal-error result).
    bool takeScanInconclusive() { return inconclusive.exchange(false); }

    WorkerOutcome runWorkerRequest(const ScanRequest& request);
    const ScanSessionLog& getSessionLog() const { return sessionLog; }
    bool workerLeaked() const { return workerLeak.load(); }

private:
    bool findVst3PluginTypes(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& path, const PluginEnvironment& environment);
    PluginEnvironment environmentFor(const juce::String& path, const juce::PluginDescription* description);
    ScanRequest makeRequest(int phase, const juce::AudioPluginFormat& format, const juce::String& path,
                            const PluginEnvironment& environment) const;
    void noteOutcome(const WorkerOutcome& outcome);
    void record(const ScanRequest& request, const WorkerOutcome& outcome, const PluginEnvironment& environment,
                const juce::PluginDescription* description);

    ScanSessionLog sessionLog;
    std::map<juce::String, PluginEnvironment> environmentCache;
    juce::String currentFormatName;
    std::atomic<bool> inconclusive { false };
    std::atomic<bool> workerLeak { false };
    const juce::File workerExecutable;
};
} // namespace TavrelDAWPluginScan
