/*
 * Decides which descriptions of one plug-in file may enter the list, by sending a chain of
 * requests to workers and judging each answer. A candidate is first screened without a worker,
 * then takes the generic path (one discovery, one validation per description) or the VST3 path
 * (one inventory, one validation per class index). noteOutcome raises the inconclusive flag for
 * answers that settle nothing, while noteFault keeps a reason for failures that are the plug-in's
 * own. Both paths end with the same test on three counters, whose false answer condemns the file.
 * Once a worker cannot be reaped, runWorkerRequest starts no other.
 */
#include "plugins/TavrelDAWPluginScanner.h"

#include "plugins/PluginFaultReasons.h"
#include "plugins/PluginIdentity.h"
#include "plugins/PreparedPluginFormat.h"
#include "platform/OutsidePath.h"

#include <utility>

namespace TavrelDAWPluginScan
{
TavrelDAWPluginScanner::TavrelDAWPluginScanner(juce::File executable) : workerExecutable(std::move(executable)) {}

WorkerOutcome TavrelDAWPluginScanner::runWorkerRequest(const ScanRequest& request)
{
    if (workerLeak.load())
    {
        // A worker that could not be stopped may still hold a plug-in: start no more.
        WorkerOutcome outcome;
        // The kind stays at its default, outcomeLaunchFailed, so noteOutcome marks the scan
        // inconclusive. With reaped false, callers take this neither for a cancel nor for a
        // plug-in fault.
        outcome.reaped = false;
        return outcome;
    }
    // Blocks until the request is settled; shouldExit is polled meanwhile, so a cancelled scan
    // does not have to wait for the deadline.
    auto outcome = runScanRequest(
        workerExecutable, request, [this] { return shouldExit(); }, pluginScanReportFolder());
    // A latch: nothing in this class clears it, so a single unreaped worker ends worker launches
    // for the scanner's lifetime.
    if (!outcome.reaped)
        workerLeak = true;
    return outcome;
}

ScanRequest TavrelDAWPluginScanner::makeRequest(int phase, const juce::AudioPluginFormat& format,
                                                const juce::String& path, const PluginEnvironment& environment) const
{
    // Fills only what the phases share. The caller adds the description text or the class index
    // its phase needs. The token is new for each request and ties it to its own crash text file.
    ScanRequest r;
    r.phase = phase;
    r.token = makeScanToken();
    r.format = format.getName();
    r.path = path;
    r.environment = environment.toXmlText();
    return r;
}

void TavrelDAWPluginScanner::noteOutcome(const WorkerOutcome& o)
{
    // The flag is only raised here, and takeScanInconclusive lowers it. A crash or a cancel with a
    // reaped worker leaves it alone; a time-out, an empty reply or a worker that could not be
    // reaped raises it.
    const bool inconclusiveKind =
        o.kind == outcomeTimedOut || o.kind == outcomeLaunchFailed || o.kind == outcomeSendFailed;
    const bool emptyOrInternal =
        o.kind == outcomeResult
        && (o.result == nullptr || o.result->getStringAttribute("status") == "host_internal_error");
    if (inconclusiveKind || emptyOrInternal || !o.reaped)
        inconclusive = true;
}

void TavrelDAWPluginScanner::record(const ScanRequest& request, const WorkerOutcome& outcome,
                                    const PluginEnvironment& environment, const juce::PluginDescription* description)
{
    // For outcomes logged as they are. Paths that correct the report or read its status build it
    // themselves, then append it.
    sessionLog.appendPluginRecord(*buildPluginReport(request, outcome, environment, description));
}

PluginEnvironment TavrelDAWPluginScanner::environmentFor(const juce::String& path,
                                                         const juce::PluginDescription* description)
{
    // A path that exists on disk is the whole key, so all classes of one bundle share a probe. An
    // identifier with no file behind it gets "id|name|maker", since one such text may stand for
    // several descriptions. isFullPath is asked first because juce::File expects an absolute path.
    auto key = path;
    if (description != nullptr && !(tavrel::paths::isFullPath(path) && juce::File(path).exists()))
        key << "|" << description->name << "|" << description->manufacturerName;
    if (auto found = environmentCache.find(key); found != environmentCache.end())
        return found->second;
    return environmentCache[key] = probePluginEnvironment(path, description);
}

namespace
{
juce::String statusOf(const WorkerOutcome& o)
{
    // Empty for any outcome without an XML reply, so comparing it with a status word needs no null
    // check. A match also proves that result is not null, which the callers rely on when they
    // dereference it.
    return o.kind == outcomeResult && o.result != nullptr ? o.result->getStringAttribute("status") : juce::String();
}
} // namespace

std::map<juce::String, juce::String> TavrelDAWPluginScanner::takeScanFaults()
{
    // The swap under the lock leaves an empty map, so a fault is handed out once and one noted
    // meanwhile waits for the next call.
    std::lock_guard<std::mutex> lock(faultLock);
    return std::exchange(faults, {});
}

bool TavrelDAWPluginScanner::noteFault(const juce::String& path, const WorkerOutcome& outcome,
                                       const juce::XmlElement& report)
{
    if (!outcome.reaped)
        return false;
    // A crash inside plug-in code, or an answer saying a call into the plug-in
    // failed or threw: the plug-in's own doing, the same at every scan. A
    // time-out, a host fault or a lie of the worker says nothing final.
    const auto status = report.getStringAttribute("status");
    // A lost connection counts whatever the report's status says; a reply counts only with one of
    // these two statuses.
    const bool ownFault = outcome.kind == outcomeConnectionLost
                       || (outcome.kind == outcomeResult
                           && (status == "plugin_internal_error" || status == "initialization_failure"));
    if (!ownFault)
        return false;
    std::lock_guard<std::mutex> lock(faultLock);
    // One reason per file: a later fault of the same path replaces the earlier one.
    faults[path] = pluginfaults::reasonForScanReport(report);
    return true;
}

bool TavrelDAWPluginScanner::findPluginTypesFor(juce::AudioPluginFormat& format,
                                                juce::OwnedArray<juce::PluginDescription>& result,
                                                const juce::String& identifier)
{
    // Unwrap first: the VST3 test below looks at the object's real type, and a wrapper would fail
    // it.
    if (auto* prepared = dynamic_cast<PreparedPluginFormat*>(&format))
        return findPluginTypesFor(prepared->getWrappedFormat(), result, identifier);
    // Kept for scanFinished, which is told nothing about the format.
    currentFormatName = format.getName();
    if (isNonMusicalSystemAudioUnitId(identifier))
    {
        sessionLog.appendPluginRecord(*buildSystemComponentReport(format.getName(), identifier));
        juce::Logger::writeToLog("PLUGIN_SCAN skip_system_component path=" + identifier);
        return true;
    }
    // No description exists yet, so the first probe covers the file alone. An incompatible one is
    // logged without starting a worker and answers true, which keeps it off the blacklist.
    const auto environment = environmentFor(identifier, nullptr);
    if (!environment.architectureCompatible)
    {
        sessionLog.appendPluginRecord(*buildPreflightReport(format.getName(), identifier, environment, nullptr));
        return true;
    }
    if (dynamic_cast<juce::VST3PluginFormat*>(&format) != nullptr)
        return findVst3PluginTypes(format, result, identifier, environment);

    const auto discovery = makeRequest(phaseDiscovery, format, identifier, environment);
    auto outcome = runWorkerRequest(discovery);
    noteOutcome(outcome);
    // Besides "discovered", everything ends here. A cancel is not logged; the rest is, and only a
    // crash whose worker was reaped answers false. A time-out or an error status answers true, so
    // the file can be tried again.
    if (!outcome.reaped || statusOf(outcome) != "discovered")
    {
        if (outcome.reaped && outcome.kind == outcomeCancelled)
            return true;
        record(discovery, outcome, environment, nullptr);
        return !(outcome.reaped && outcome.kind == outcomeConnectionLost);
    }
    auto* descriptions = outcome.result->getChildByName("DESCRIPTIONS");
    if (descriptions == nullptr)
    {
        // Claiming discovery without the list breaks the protocol between host and worker, so the
        // report blames the host and the plug-in is not refused.
        inconclusive = true;
        auto report = buildPluginReport(discovery, outcome, environment, nullptr);
        setScanFailure(*report, "host_internal_error", "protocol", {}, "missing_descriptions",
                       "discovery result omitted DESCRIPTIONS");
        sessionLog.appendPluginRecord(*report);
        return true;
    }
    // validated, fatal and retryable decide the answer at the end; discovered is only logged. An
    // unreadable description adds to retryable but not to discovered, so three children with one
    // unreadable log discovered=2.
    int discovered = 0, validated = 0, fatal = 0, retryable = 0;
    for (auto* child : descriptions->getChildIterator())
    {
        if (shouldExit())
            return true;
        juce::PluginDescription d;
        if (!d.loadFromXml(*child))
        {
            inconclusive = true;
            ++retryable;
            continue;
        }
        ++discovered;
        // Probed again with the description, because for an identifier without a file the answer
        // may differ from one description to the next.
        const auto env = environmentFor(identifier, &d);
        if (!env.architectureCompatible)
        {
            sessionLog.appendPluginRecord(*buildPreflightReport(format.getName(), identifier, env, &d));
            ++retryable;
            continue;
        }
        auto validation = makeRequest(phaseValidation, format, identifier, env);
        // The child's own XML is sent, not a rewrite of the parsed d, so the worker checks exactly
        // what discovery wrote.
        validation.description = child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
        auto v = runWorkerRequest(validation);
        noteOutcome(v);
        if (v.reaped && v.kind == outcomeCancelled)
            return true;
        // The report's status, not the raw reply, decides below, so the log and the verdict agree.
        auto report = buildPluginReport(validation, v, env, &d);
        sessionLog.appendPluginRecord(*report);
        if (report->getStringAttribute("status") == "loaded_success")
        {
            // The list receives a copy of the discovered description; the validation reply only
            // confirms it. The OwnedArray owns the copy.
            result.add(new juce::PluginDescription(d));
            ++validated;
        }
        else if (noteFault(identifier, v, *report))
            ++fatal;
        else
            ++retryable;
    }
    juce::Logger::writeToLog("PLUGIN_SCAN candidate_done format=" + format.getName() + " path=" + identifier
                             + " discovered=" + juce::String(discovered) + " validated=" + juce::String(validated)
                             + " fatal=" + juce::String(fatal) + " retryable_or_skipped=" + juce::String(retryable));
    // Two descriptions that both crash give fatal=2, retryable=0 and answer false. If one of them
    // timed out instead, retryable=1 and the answer is true. No descriptions at all gives fatal=0,
    // also true.
    return !(validated == 0 && fatal > 0 && retryable == 0);
}

bool TavrelDAWPluginScanner::findVst3PluginTypes(juce::AudioPluginFormat& format,
                                                 juce::OwnedArray<juce::PluginDescription>& result,
                                                 const juce::String& path, const PluginEnvironment& environment)
{
    const auto inventoryRequest = makeRequest(phaseVst3Inventory, format, path, environment);
    auto inventory = runWorkerRequest(inventoryRequest);
    noteOutcome(inventory);
    // Tested before the cancel, so a cancelled request whose worker would not die still leaves a
    // record.
    if (!inventory.reaped)
    {
        record(inventoryRequest, inventory, environment, nullptr);
        return true;
    }
    if (inventory.kind == outcomeCancelled)
        return true;
    if (statusOf(inventory) != "inventoried")
    {
        // A module that does not load (or has no factory) is the bundle's own
        // fault, the same at every scan: it ends quarantined with the reason,
        // never dropped in silence.
        const auto report = buildPluginReport(inventoryRequest, inventory, environment, nullptr);
        sessionLog.appendPluginRecord(*report);
        if (noteFault(path, inventory, *report))
            return false;
        return inventory.kind != outcomeConnectionLost;
    }
    // A missing attribute reads as -1 and fails the range test. The upper limit matters because
    // each index costs a whole process. Zero passes: the loop does nothing and the file is not
    // blacklisted.
    const int classCount = inventory.result->getIntAttribute("classCount", -1);
    if (classCount < 0 || classCount > 4096)
    {
        inconclusive = true;
        auto report = buildPluginReport(inventoryRequest, inventory, environment, nullptr);
        setScanFailure(*report, "host_internal_error", "protocol", {}, "invalid_vst3_class_count",
                       "VST3 factory returned an invalid class count");
        sessionLog.appendPluginRecord(*report);
        return true;
    }
    record(inventoryRequest, inventory, environment, nullptr);
    int validated = 0, fatal = 0, retryable = 0, audioClasses = 0;
    const juce::File pathFile = tavrel::paths::isFullPath(path) ? juce::File(path) : juce::File();
    for (int index = 0; index < classCount; ++index)
    {
        if (shouldExit())
            return true;
        auto request = makeRequest(phaseVst3ClassValidation, format, path, environment);
        // One worker per class, so a class that crashes does not keep the later ones from being
        // tried.
        request.classIndex = index;
        auto outcome = runWorkerRequest(request);
        noteOutcome(outcome);
        if (outcome.reaped && outcome.kind == outcomeCancelled)
            return true;
        // This progress mark shows the worker had chosen an audio class before anything went
        // wrong. A crash before the mark cannot be pinned on one, so it is inconclusive, and the
        // audioClass test below counts it as retryable.
        const bool audioClass = outcome.sawProgress("discovery_class", "VST3 audio class selected");
        if (audioClass)
            ++audioClasses;
        else if (outcome.kind == outcomeConnectionLost)
            inconclusive = true;
        const auto status = statusOf(outcome);
        // Skipped classes touch no counter. With three classes, two skipped and one crashed after
        // the mark, the result is fatal=1, retryable=0, and the file is refused.
        if (outcome.reaped && status == "class_skipped")
        {
            record(request, outcome, environment, nullptr);
            continue;
        }
        // A worker's answer is believed only when it describes the class asked
        // about: same file (or a file inside the bundle) and same format.
        std::unique_ptr<juce::PluginDescription> accepted;
        if (outcome.reaped && status == "loaded_success")
            if (auto* xml = outcome.result->getChildByName("PLUGIN"))
            {
                auto d = std::make_unique<juce::PluginDescription>();
                // A bundle directory may answer with itself or a path inside it; a plain file must
                // answer with exactly the path asked for.
                if (d->loadFromXml(*xml) && d->pluginFormatName == format.getName()
                    && (d->fileOrIdentifier == path
                        || (pathFile.isDirectory() && tavrel::paths::isFullPath(d->fileOrIdentifier)
                            && juce::File(d->fileOrIdentifier).isAChildOf(pathFile))))
                    accepted = std::move(d);
            }
        auto report = buildPluginReport(request, outcome, environment, accepted.get());
        // Corrected before the append, so the log shows a protocol failure of the host instead of
        // a success that added nothing.
        if (status == "loaded_success" && accepted == nullptr)
        {
            inconclusive = true;
            setScanFailure(*report, "host_internal_error", "protocol", {}, "invalid_validated_description",
                           "validated VST3 class omitted or changed its identity");
        }
        sessionLog.appendPluginRecord(*report);
        if (accepted != nullptr)
        {
            result.add(accepted.release());
            ++validated;
        }
        else if (audioClass && noteFault(path, outcome, *report))
            ++fatal;
        else
            ++retryable;
        // The latch would refuse the remaining classes anyway. This one has already counted as
        // retryable, so the answer below is true.
        if (!outcome.reaped)
            break;
    }
    juce::Logger::writeToLog("PLUGIN_SCAN candidate_done format=" + format.getName() + " path=" + path
                             + " factory_classes=" + juce::String(classCount)
                             + " audio_classes=" + juce::String(audioClasses) + " validated=" + juce::String(validated)
                             + " fatal=" + juce::String(fatal) + " retryable_or_skipped=" + juce::String(retryable));
    return !(validated == 0 && fatal > 0 && retryable == 0);
}

void TavrelDAWPluginScanner::scanFinished()
{
    sessionLog.appendSummaryRecord(currentFormatName);
    juce::Logger::writeToLog("PLUGIN_SCAN finished format=" + currentFormatName
                             + " report=" + sessionLog.getSessionFile().getFullPathName());
}
} // namespace TavrelDAWPluginScan
