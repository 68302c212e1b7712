#pragma once

#include "plugins/PluginEnvironment.h"
#include "plugins/ScanReports.h"
#include "plugins/ScannerSuperprocess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <mutex>

namespace TavrelDAWPluginScan
{
// The known-plug-in list's custom scanner. It never loads plug-in code in this
// process: every step runs in a fresh worker (the program itself started with
// "tavreldaw-plugin-scan"): discovery then one validation per description, or,
// for VST3, an inventory then one validation per factory class. Only
// validated descriptions reach the list; every step is reported to the
// session log. findPluginTypesFor answers false (the list then blacklists the
// file) only when nothing of the candidate validated, nothing can be retried,
// and some of it failed by its own doing: it crashed inside plug-in code, or
// its validation failed in a call into it (threw, or a creation, activation
// or class query failed). Each such file's reason is kept until taken.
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

    // The files the scans since the last call found faulty by their own
    // doing, each with the user's words for why (see pluginfaults); cleared.
    std::map<juce::String, juce::String> takeScanFaults();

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
    // A validation of a reaped worker that failed by the plug-in's own doing
    // (a crash, or a failed or throwing call into it): counted as fatal, and
    // its reason kept for the file.
    bool noteFault(const juce::String& path, const WorkerOutcome& outcome, const juce::XmlElement& report);

    ScanSessionLog sessionLog;
    std::map<juce::String, PluginEnvironment> environmentCache;
    juce::String currentFormatName;
    std::atomic<bool> inconclusive { false };
    std::atomic<bool> workerLeak { false };
    std::mutex faultLock;
    std::map<juce::String, juce::String> faults;
    const juce::File workerExecutable;
};
} // namespace TavrelDAWPluginScan
