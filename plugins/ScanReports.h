#pragma once

#include "plugins/PluginEnvironment.h"
#include "plugins/ScanProtocol.h"
#include "plugins/ScannerSuperprocess.h"

#include <map>
#include <mutex>

// Every scan step leaves a PLUGIN_REPORT: the worker's SCAN_RESULT when it
// answered, or one written here when it crashed, hung, could not be started or
// reaped. Reports go to a session log of JSON lines in the scan report folder.
namespace TavrelDAWPluginScan
{
// TAVRELDAW_PLUGIN_SCAN_REPORT_DIR (trimmed, one pair of quotes removed,
// relative to the working folder), else <app data>/TavrelDAW/PluginScan;
// created when missing. Thread: any.
juce::File pluginScanReportFolder();

// Thread: any; the file lock serialises appends, the counts lock the status map.
class ScanSessionLog
{
public:
    ScanSessionLog();

    const juce::File& getSessionFile() const { return sessionFile; }
    const juce::String& getSessionId() const { return sessionId; }

    void appendPluginRecord(const juce::XmlElement& report);
    void appendSummaryRecord(const juce::String& formatName);
    void appendLine(const juce::var& value);

private:
    juce::File sessionFile;
    juce::String sessionId;
    std::mutex countsLock, fileLock;
    bool announced = false;
    std::map<juce::String, int> statusCounts;
};

// The report of one worker run (logs a "PLUGIN_SCAN result" line).
std::unique_ptr<juce::XmlElement> buildPluginReport(const ScanRequest& request, const WorkerOutcome& outcome,
                                                    const PluginEnvironment& environment,
                                                    const juce::PluginDescription* description);
std::unique_ptr<juce::XmlElement> buildPreflightReport(const juce::String& format, const juce::String& path,
                                                       const PluginEnvironment& environment,
                                                       const juce::PluginDescription* description);
std::unique_ptr<juce::XmlElement> buildSystemComponentReport(const juce::String& format, const juce::String& path);
} // namespace TavrelDAWPluginScan
