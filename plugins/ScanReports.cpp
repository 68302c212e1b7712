#include "plugins/ScanReports.h"
#include "platform/OutsidePath.h"

#include <algorithm>

namespace TavrelDAWPluginScan
{
namespace
{
constexpr const char* noStack = "stack unavailable; worker crashed before a stack could be captured";

void keepNewest(const juce::File& folder, const juce::String& pattern, int keep)
{
    auto files = folder.findChildFiles(juce::File::findFiles, false, pattern);
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getLastModificationTime() > b.getLastModificationTime();
    });
    for (int i = keep; i < files.size(); ++i)
        files.getReference(i).deleteFile();
}

juce::var attributesOf(const juce::XmlElement& e, juce::DynamicObject* into)
{
    for (int i = 0; i < e.getNumAttributes(); ++i)
        into->setProperty(e.getAttributeName(i), e.getAttributeValue(i));
    return juce::var(into);
}

void describe(juce::XmlElement& report, const juce::PluginDescription* d)
{
    if (d == nullptr)
        return;
    report.setAttribute("name", d->name);
    report.setAttribute("manufacturer", d->manufacturerName);
    report.setAttribute("version", d->version);
    report.setAttribute("category", d->category);
}

void setOutcome(juce::XmlElement& r, const juce::String& status, const juce::String& stage, const juce::String& call,
                const juce::String& code, const juce::String& message, const juce::String& stack = {})
{
    setScanFailure(r, status, stage, call, code, message);
    if (stack.isNotEmpty())
        r.setAttribute("stack", stack);
}

std::unique_ptr<juce::XmlElement> startPreflight(const juce::String& format, const juce::String& path)
{
    auto r = std::make_unique<juce::XmlElement>("PLUGIN_REPORT");
    r->setAttribute("token", makeScanToken());
    r->setAttribute("phase", "preflight");
    r->setAttribute("format", format);
    r->setAttribute("path", path);
    return r;
}
} // namespace

juce::File pluginScanReportFolder()
{
    auto text = juce::String(std::getenv("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR")).trim();
    if (text.length() >= 2 && (text[0] == '"' || text[0] == '\'') && text.getLastCharacter() == text[0])
        text = text.substring(1, text.length() - 1);
    juce::File folder;
    if (text.isEmpty())
        folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                     .getChildFile("TavrelDAW")
                     .getChildFile("PluginScan");
    else
        folder = tavrel::paths::storedPath(juce::File::getCurrentWorkingDirectory(), text);
    folder.createDirectory();
    return folder;
}

ScanSessionLog::ScanSessionLog()
{
    sessionId = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S") + "-"
                + juce::String(juce::Random::getSystemRandom().nextInt64());
    const auto folder = pluginScanReportFolder();
    keepNewest(folder, "PluginScan-*.jsonl", 20);
    keepNewest(folder, "*.crash.txt", 20);
    sessionFile = tavrel::paths::plainChild(folder, "PluginScan-" + sessionId + ".jsonl");
}

void ScanSessionLog::appendLine(const juce::var& value)
{
    std::lock_guard<std::mutex> lock(fileLock);
    sessionFile.appendText(juce::JSON::toString(value, true) + "\n", false, false, "\n");
    if (!announced)
    {
        announced = true;
        juce::Logger::writeToLog("PLUGIN_SCAN report=" + sessionFile.getFullPathName());
    }
}

void ScanSessionLog::appendPluginRecord(const juce::XmlElement& report)
{
    auto* object = new juce::DynamicObject();
    juce::var line(object);
    object->setProperty("recordType", "plugin");
    object->setProperty("sessionId", sessionId);
    object->setProperty("recordedAtUtc", juce::Time::getCurrentTime().toISO8601(true));
    attributesOf(report, object);
    juce::Array<juce::var> events;
    for (auto* e : report.getChildWithTagNameIterator("EVENT"))
        events.add(attributesOf(*e, new juce::DynamicObject()));
    object->setProperty("events", events);
    appendLine(line);
    std::lock_guard<std::mutex> lock(countsLock);
    ++statusCounts[report.getStringAttribute("status", "unknown")];
}

void ScanSessionLog::appendSummaryRecord(const juce::String& formatName)
{
    auto* object = new juce::DynamicObject();
    juce::var line(object);
    object->setProperty("recordType", "summary");
    object->setProperty("sessionId", sessionId);
    object->setProperty("format", formatName);
    object->setProperty("recordedAtUtc", juce::Time::getCurrentTime().toISO8601(true));
    auto* counts = new juce::DynamicObject();
    {
        std::lock_guard<std::mutex> lock(countsLock);
        for (const auto& [status, count] : statusCounts)
            counts->setProperty(status, count);
    }
    object->setProperty("counts", juce::var(counts));
    appendLine(line);
}

std::unique_ptr<juce::XmlElement> buildPluginReport(const ScanRequest& request, const WorkerOutcome& outcome,
                                                    const PluginEnvironment& environment,
                                                    const juce::PluginDescription* description)
{
    std::unique_ptr<juce::XmlElement> r;
    if (outcome.kind == outcomeResult && outcome.result != nullptr)
    {
        r = std::make_unique<juce::XmlElement>(*outcome.result);
        r->setTagName("PLUGIN_REPORT");
    }
    else
    {
        r = std::make_unique<juce::XmlElement>("PLUGIN_REPORT");
        r->setAttribute("token", request.token);
        r->setAttribute("phase", scanPhaseName(request.phase));
        r->setAttribute("format", request.format);
        r->setAttribute("path", request.path);
    }
    r->setAttribute("elapsedMs", outcome.elapsedMs);
    if (request.classIndex >= 0)
        r->setAttribute("classIndex", request.classIndex);
    environment.writeAttributes(*r);
    describe(*r, description);
    const auto lastStageOr = outcome.lastStage.isNotEmpty() ? outcome.lastStage : juce::String("worker_startup");
    const auto crashStack = outcome.crashText.isNotEmpty() ? outcome.crashText : juce::String(noStack);
    switch (outcome.kind)
    {
        case outcomeResult:
            if (outcome.result == nullptr)
                setOutcome(*r, "host_internal_error", "protocol", {}, "empty_result", "worker returned no XML result");
            break;
        case outcomeConnectionLost:
            setOutcome(*r, "crash", lastStageOr, outcome.lastCall,
                       outcome.lastCode.isNotEmpty() ? outcome.lastCode : juce::String("child_connection_lost"),
                       "scanner child terminated while inside plugin code", crashStack);
            break;
        case outcomeTimedOut:
            setOutcome(*r, "timeout", lastStageOr, outcome.lastCall,
                       "timeout_" + juce::String(pluginScanTimeoutMs()) + "ms",
                       "plugin did not return before the per-plugin deadline",
                       "unavailable: process was alive but unresponsive");
            break;
        case outcomeCancelled:
            setOutcome(*r, "cancelled", "cancelled", {}, "user_cancelled", "scan cancelled by user");
            break;
        case outcomeSendFailed:
            setOutcome(*r, "host_internal_error", "ipc", {}, "request_send_failed",
                       "TavrelDAW could not send the scan request to its child");
            break;
        default:
            if (outcome.lastStage.isNotEmpty() || outcome.crashText.isNotEmpty())
                setOutcome(*r, "host_internal_error", lastStageOr, outcome.lastCall, "child_died_before_plugin_code",
                           "scanner child terminated before reaching plugin code", crashStack);
            else
                setOutcome(*r, "host_internal_error", "worker_startup", {}, "child_launch_failed",
                           "TavrelDAW could not launch its scanner subprocess");
            break;
    }
    if (!outcome.reaped)
        setOutcome(*r, "host_internal_error", "worker_shutdown", {}, "child_reap_failed",
                   "scanner child could not be terminated and reaped");
    for (const auto& p : outcome.progress)
    {
        auto* e = new juce::XmlElement(*p);
        e->setTagName("EVENT");
        r->addChildElement(e);
    }
    juce::Logger::writeToLog("PLUGIN_SCAN result status=" + r->getStringAttribute("status")
                             + " format=" + request.format + " name=\"" + r->getStringAttribute("name")
                             + "\" stage=" + r->getStringAttribute("failureStage") + " call=\""
                             + r->getStringAttribute("failureCall") + "\" code=" + r->getStringAttribute("errorCode")
                             + " elapsedMs=" + juce::String(outcome.elapsedMs));
    return r;
}

std::unique_ptr<juce::XmlElement> buildPreflightReport(const juce::String& format, const juce::String& path,
                                                       const PluginEnvironment& environment,
                                                       const juce::PluginDescription* description)
{
    auto r = startPreflight(format, path);
    environment.writeAttributes(*r);
    describe(*r, description);
    setOutcome(*r, "architecture_incompatible", "preflight", {}, "architecture_mismatch",
               "plugin architecture " + environment.architecture + " cannot load in process "
                   + environment.processArchitecture + (environment.rosetta ? " (Rosetta)" : " (native)"));
    r->setAttribute("initializationTimeMs", "0");
    r->setAttribute("totalTimeMs", "0");
    r->setAttribute("stack", "not applicable: rejected before loading");
    return r;
}

std::unique_ptr<juce::XmlElement> buildSystemComponentReport(const juce::String& format, const juce::String& path)
{
    auto r = startPreflight(format, path);
    setOutcome(*r, "skipped_system_component", "discovery", {}, "host_policy_system_component",
               "non-musical Apple system Audio Unit intentionally skipped");
    r->setAttribute("architecture", "Apple system component");
    r->setAttribute("initializationTimeMs", "0");
    r->setAttribute("totalTimeMs", "0");
    r->setAttribute("stack", "not applicable: plugin code was not loaded");
    return r;
}
} // namespace TavrelDAWPluginScan
