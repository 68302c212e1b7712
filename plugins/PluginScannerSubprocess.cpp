/*
 * Runs plug-in code in a worker process and answers a coordinator's scan requests with XML.
 * Connection callbacks only fill a queue; the message thread empties it, decodes each request,
 * installs an event handler and runs the phase asked for. While a phase runs, its call scopes
 * raise events that are sent on as progress and also kept as the last critical failure or the
 * place an exception started, and the final result draws on those records. queueLock guards the
 * queue and the lost flag, resultLock the failure records.
 */
#include "plugins/PluginScannerSubprocess.h"
#include "platform/OutsidePath.h"

#include "platform/BoundedXml.h"
#include "plugins/PluginHostDiagnostics.h"
#include "plugins/PluginIdentity.h"
#include "plugins/ScanReports.h"
#include "plugins/WorkerCrashText.h"

#include <cmath>
#include <cstring>

#include <dlfcn.h>

namespace TavrelDAWPluginScan
{
namespace
{
// The loader's own words for the last failed load or look-up on this thread
// (a file name in it may hold any bytes: invalid UTF-8 is kept as ASCII).
juce::String takeLoaderMessage()
{
    // dlerror() hands out the pending message and clears it, so a message can be taken only once.
    const char* text = ::dlerror();
    if (text == nullptr)
        return {};
    const auto length = (int) ::strnlen(text, 1024);
    if (juce::CharPointer_UTF8::isValidString(text, length))
        return juce::String(juce::CharPointer_UTF8(text), (size_t) length).trim();
    juce::String ascii;
    // Each byte from 0x80 up becomes one "?", so the bytes 'a', 0xE9, 'b' give "a?b" and the
    // readable part of the message survives.
    for (int i = 0; i < length; ++i)
        ascii << ((unsigned char) text[i] < 0x80 ? juce::String::charToString((juce::juce_wchar) text[i]) : "?");
    return ascii.trim();
}

juce::String eventKindName(PluginHostEvent::Kind kind)
{
    switch (kind)
    {
        case PluginHostEvent::begin: return "begin";
        case PluginHostEvent::end: return "end";
        case PluginHostEvent::info: return "info";
    }
    return "unknown";
}

std::unique_ptr<juce::XmlElement> makeProgress(const ScanRequest& request, const PluginHostEvent& e)
{
    auto p = std::make_unique<juce::XmlElement>("PROGRESS");
    p->setAttribute("protocol", juce::String(scanProtocolVersion));
    p->setAttribute("token", request.token);
    p->setAttribute("phase", scanPhaseName(request.phase));
    // A negative index means the request names no class, and the attribute is then left out.
    if (request.classIndex >= 0)
        p->setAttribute("classIndex", juce::String(request.classIndex));
    p->setAttribute("stage", e.stage);
    p->setAttribute("call", e.call);
    p->setAttribute("event", eventKindName(e.kind));
    p->setAttribute("success", e.success ? "1" : "0");
    p->setAttribute("critical", e.critical ? "1" : "0");
    p->setAttribute("code", juce::String((juce::int64) e.code));
    // Only end events carry a duration; begin and info events report 0.
    p->setAttribute("elapsedMs", juce::String((juce::int64)(e.kind == PluginHostEvent::end ? e.elapsedMs : 0)));
    p->setAttribute("detail", e.detail);
    return p;
}

juce::String rounded(double ms)
{
    return juce::String((juce::int64) std::llround(ms));
}
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

PluginScannerSubprocess::~PluginScannerSubprocess()
{
    // The handler captures this object, so it is removed before the members it uses are destroyed.
    // A pending update is cancelled for the same reason.
    PluginHostDiagnostics::clearHandler();
    cancelPendingUpdate();
}

void PluginScannerSubprocess::handleMessageFromCoordinator(const juce::MemoryBlock& message)
{
    if (message.getSize() == 0)
        return; // an empty message is ignored
    {
        std::lock_guard<std::mutex> lock(queueLock);
        queue.push_back(message);
    }
    // Several triggers can merge into one callback, which is why handleAsyncUpdate() loops until
    // the queue is empty instead of taking one message per call.
    triggerAsyncUpdate();
}

void PluginScannerSubprocess::handleConnectionLost()
{
    // Connection thread: quit from the message thread.
    {
        std::lock_guard<std::mutex> lock(queueLock);
        connectionLost = true;
    }
    triggerAsyncUpdate();
}

void PluginScannerSubprocess::handleAsyncUpdate()
{
    for (;;)
    {
        juce::MemoryBlock message;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            if (queue.empty())
            {
                // The lost flag is looked at only once the queue is empty, so requests that
                // arrived before the connection dropped are still worked through before quitting.
                if (connectionLost)
                    juce::JUCEApplicationBase::quit();
                return;
            }
            // The message is moved out under the lock and handled after the lock is released, so
            // the connection thread can keep queueing while a plug-in call takes its time.
            message = std::move(queue.front());
            queue.pop_front();
        }
        handleOneMessage(message);
    }
}

void PluginScannerSubprocess::sendReply(const juce::XmlElement& reply)
{
    sendMessageToCoordinator(encodeReply(reply));
}

void PluginScannerSubprocess::installHandler(const ScanRequest& request)
{
    {
        // The records are cleared for every request; otherwise a failure of the previous plug-in
        // would be reported for this one.
        std::lock_guard<std::mutex> lock(resultLock);
        lastCriticalFailure.reset();
        lastUnwoundCall.reset();
        unwinding = false;
    }
    // The request is captured by value, so the handler does not depend on the caller's object
    // staying alive.
    PluginHostDiagnostics::setHandler([this, request](const PluginHostEvent& e) {
        auto progress = makeProgress(request, e);
        {
            std::lock_guard<std::mutex> lock(resultLock);
            // A later critical failure replaces an earlier one, so the record names the most
            // recent. Failed ends of non-critical scopes are sent as progress but not kept.
            if (e.kind == PluginHostEvent::end && !e.success && e.critical)
                lastCriticalFailure = std::make_unique<juce::XmlElement>(*progress);
            // Scopes end innermost first while an exception unwinds them: the
            // first unwound end after anything else is where it was thrown.
            const bool unwound = e.kind == PluginHostEvent::end && e.code == PluginHostDiagnostics::unwoundCode;
            if (unwound && !unwinding)
                lastUnwoundCall = std::make_unique<juce::XmlElement>(*progress);
            // Example: an exception leaves an inner scope and then its outer one. The inner end is
            // stored and sets the flag, so the outer end is passed over; any other event clears
            // the flag, and a later exception is recorded afresh.
            unwinding = unwound;
        }
        // Progress goes out as each event arrives, not together with the result, and after the
        // lock is released so that sending does not hold up readers of the records.
        sendReply(*progress);
    });
}

void PluginScannerSubprocess::registerFormats()
{
    // Formats stay registered for the life of the worker; later requests reuse them.
    if (formatsRegistered)
        return;
    PluginHostDiagnostics::CallScope scope("factory", "host addDefaultFormatsToManager", true, {});
    formatManager.addDefaultFormats();
    formatsRegistered = true;
    scope.result(formatManager.getNumFormats() > 0, formatManager.getNumFormats(), {});
}

juce::AudioPluginFormat* PluginScannerSubprocess::findFormat(const juce::String& name)
{
    for (auto* f : formatManager.getFormats())
        if (f->getName() == name)
            return f;
    return nullptr;
}

void PluginScannerSubprocess::handleOneMessage(const juce::MemoryBlock& message)
{
    ScanRequest request;
    // A refused request is answered before a handler is installed or a format registered, so no
    // plug-in code runs for it.
    if (const auto refusal = decodeScanRequest(message, request); refusal.isNotEmpty())
    {
        auto result = startScanResult(request);
        setScanFailure(*result, "host_internal_error", "protocol", {}, "invalid_request", refusal);
        sendReply(*result);
        return;
    }
    // The event handler and the crash handler are in place before formats are registered, so that
    // step is covered as well as the phase itself.
    installHandler(request);
    installWorkerCrashHandler();
    // The token names a file: only the form the coordinator makes is used.
    if (request.token.containsOnly("-0123456789"))
        armWorkerCrashText(tavrel::paths::plainChild(pluginScanReportFolder(), request.token + ".crash.txt"));
    registerFormats();
    std::unique_ptr<juce::XmlElement> result;
    if (findFormat(request.format) == nullptr)
    {
        result = startScanResult(request);
        setScanFailure(*result, "host_internal_error", "factory", {}, "format_not_registered",
                       "format not registered in scanner worker");
        // processRequest() clears the handler on its own path; this branch does not go through it
        // and must do so itself.
        PluginHostDiagnostics::clearHandler();
    }
    else
    {
        // The default formats of this build never need the message thread free
        // while creating an instance, so every request runs right here.
        result = processRequest(request);
    }
    armWorkerCrashText({});
    sendReply(*result);
}

std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::processRequest(const ScanRequest& request)
{
    std::unique_ptr<juce::XmlElement> result;
    auto* format = findFormat(request.format);
    if (format == nullptr)
    {
        result = startScanResult(request);
        setScanFailure(*result, "host_internal_error", "factory", {}, "format_not_registered",
                       "format disappeared from scanner worker");
    }
    else
    {
        try
        {
            switch (request.phase)
            {
                case phaseDiscovery: result = discover(request, *format); break;
                case phaseValidation: result = validate(request, *format); break;
                case phaseVst3Inventory: result = inventory(request, *format); break;
                case phaseVst3ClassValidation: result = validateClass(request, *format); break;
                // Any phase not named above is run as an enumeration.
                default: result = enumerate(request, *format); break;
            }
        }
        catch (const std::exception& e)
        {
            // The phase's own result was lost as the exception left it, so a fresh one is started.
            // The scopes have ended by now too, which means the unwound call is already on record
            // for setExceptionFailure().
            result = startScanResult(request);
            setExceptionFailure(*result, "cpp_exception", e.what());
            result->setAttribute("stack", juce::SystemStats::getStackBacktrace());
        }
        catch (...)
        {
            result = startScanResult(request);
            setExceptionFailure(*result, "unknown_exception", "plugin threw a non-standard exception");
            result->setAttribute("stack", juce::SystemStats::getStackBacktrace());
        }
    }
    // Reached after success, failure and caught exceptions alike, so no handler is left carrying
    // this request's token into the next one.
    PluginHostDiagnostics::clearHandler();
    return result;
}

void PluginScannerSubprocess::setPluginFailure(juce::XmlElement& result, const juce::String& status,
                                               const juce::String& stage, const juce::String& code,
                                               const juce::String& message)
{
    std::lock_guard<std::mutex> lock(resultLock);
    // A recorded critical failure outranks the caller's stage, code and message; only the status
    // is always the caller's. This is why callers that have just seen a critical stage can pass
    // empty strings.
    if (lastCriticalFailure != nullptr)
        setScanFailure(result, status, lastCriticalFailure->getStringAttribute("stage"),
                       lastCriticalFailure->getStringAttribute("call"), lastCriticalFailure->getStringAttribute("code"),
                       lastCriticalFailure->getStringAttribute("detail"));
    else
        setScanFailure(result, status, stage, {}, code, message);
}

void PluginScannerSubprocess::setExceptionFailure(juce::XmlElement& result, const juce::String& code,
                                                  const juce::String& message)
{
    {
        // The inner block must end before setPluginFailure() is called: that method takes the same
        // mutex, which is not recursive, and would deadlock.
        std::lock_guard<std::mutex> lock(resultLock);
        // With no critical failure on record, the stage and call come from the innermost unwound
        // scope, while the code and message come from the exception. If there is neither record,
        // the stage becomes "unknown".
        if (lastCriticalFailure == nullptr && lastUnwoundCall != nullptr)
        {
            setScanFailure(result, "plugin_internal_error", lastUnwoundCall->getStringAttribute("stage"),
                           lastUnwoundCall->getStringAttribute("call"), code, message);
            return;
        }
    }
    setPluginFailure(result, "plugin_internal_error", "unknown", code, message);
}

juce::String PluginScannerSubprocess::lastCriticalStage()
{
    std::lock_guard<std::mutex> lock(resultLock);
    // The text is copied while the lock is held; an empty result means that no critical failure
    // has been recorded for this request.
    return lastCriticalFailure != nullptr ? lastCriticalFailure->getStringAttribute("stage") : juce::String();
}

std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::enumerate(const ScanRequest& request,
                                                                     juce::AudioPluginFormat& format)
{
    auto result = startScanResult(request);
    auto paths = tavrel::xml::parse(request.description);
    // For this phase the request's description field carries the search folders as XML instead of
    // a plug-in description.
    if (paths == nullptr || !paths->hasTagName("SEARCH_PATHS"))
    {
        setScanFailure(*result, "host_internal_error", "enumeration", {}, "invalid_paths",
                       "Invalid plugin search paths");
        return result;
    }
    juce::FileSearchPath search;
    for (auto* p : paths->getChildWithTagNameIterator("PATH"))
    {
        const auto value = p->getStringAttribute("value");
        // Relative paths and folders that do not exist are dropped without an error, so one
        // missing folder does not fail the whole enumeration.
        if (tavrel::paths::isFullPath(value) && juce::File(value).isDirectory())
            search.add(juce::File(value));
    }
    // The search below is recursive, so a folder inside another listed one would be searched
    // twice: with /a and /a/b, only /a is kept.
    search.removeRedundantPaths();
    PluginHostDiagnostics::CallScope scope("enumeration", "AudioPluginFormat::searchPathsForPlugins", true, {});
    const auto found = format.searchPathsForPlugins(search, true, true);
    // Finding nothing is a success here, with an empty candidate list; in discover() an empty
    // result is a failure.
    scope.result(true, found.size(), {});
    auto* candidates = result->createNewChildElement("CANDIDATES");
    for (const auto& id : found)
        candidates->createNewChildElement("CANDIDATE")->setAttribute("id", id);
    result->setAttribute("status", "enumerated");
    return result;
}

std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::discover(const ScanRequest& request,
                                                                    juce::AudioPluginFormat& format)
{
    auto result = startScanResult(request);
    const auto start = nowMs();
    juce::OwnedArray<juce::PluginDescription> found;
    PluginHostDiagnostics::CallScope scope("discovery", "AudioPluginFormat::findAllTypesForFile", true, request.path);
    format.findAllTypesForFile(found, request.path);
    scope.result(found.size() > 0, found.size(),
                 found.isEmpty() ? juce::String("no PluginDescription returned")
                                 : juce::String(found.size()) + " description(s)");
    auto* descriptions = result->createNewChildElement("DESCRIPTIONS");
    // addChildElement() takes ownership of the raw pointer, hence the release().
    for (auto* d : found)
        descriptions->addChildElement(d->createXml().release());
    result->setAttribute("descriptionCount", found.size());
    result->setAttribute("totalTimeMs", rounded(nowMs() - start));
    if (found.size() > 0)
        setScanSuccess(*result, "discovered", false);
    else
        setPluginFailure(*result, "plugin_internal_error", "discovery", "no_descriptions",
                         "plugin factory returned no descriptions");
    return result;
}

std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::validate(const ScanRequest& request,
                                                                    juce::AudioPluginFormat& format)
{
    auto result = startScanResult(request);
    const auto phaseStart = nowMs();
    juce::PluginDescription requested;
    auto xml = tavrel::xml::parse(request.description);
    if (xml == nullptr || !requested.loadFromXml(*xml))
    {
        setScanFailure(*result, "host_internal_error", "protocol", {}, "invalid_description",
                       "worker could not decode PluginDescription");
        return result;
    }
    // The identity is written before the plug-in is created, so a result that reports a failed
    // creation still says which plug-in it was.
    result->setAttribute("name", requested.name);
    result->setAttribute("manufacturer", requested.manufacturerName);
    result->setAttribute("version", requested.version);
    result->setAttribute("category", requested.category);
    const auto creationStart = nowMs();

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    {
        // The block closes this scope before the code below reads the records that its events
        // leave behind.
        PluginHostDiagnostics::CallScope scope("creation", "AudioPluginFormat::createInstanceFromDescription", true,
                                               requested.name);
        // The rate and block size are the same ones that prepareToPlay() gets later.
        instance = format.createInstanceFromDescription(requested, 48000.0, 512, error);
        scope.result(instance != nullptr, instance != nullptr ? 0 : -1, error);
    }
    if (instance == nullptr)
    {
        // The format's own error text is used only when no critical failure is on record; without
        // either, the fixed sentence stands in.
        setPluginFailure(*result, "initialization_failure", "initialize", "instance_null",
                         error.isNotEmpty() ? error : juce::String("plugin instance was not created"));
        result->setAttribute("stack", juce::SystemStats::getStackBacktrace());
    }
    else
    {
        const auto stage = lastCriticalStage();
        // An instance can come back although a creation or initialisation step reported a critical
        // failure. Setting the status here makes runInstanceValidation() return at once, and the
        // instance is still unloaded below.
        if (stage == "creation" || stage == "initialize")
            setPluginFailure(*result, "initialization_failure", stage, {}, {});
        // Requests run on the message thread, where the instance's processing
        // state may be touched directly.
        runInstanceValidation(*result, request, *instance, requested);
        // Success is written only if no earlier step has set a status, so it cannot cover up a
        // failure.
        if (!result->hasAttribute("status"))
            setScanSuccess(*result, "loaded_success", true);
        if (result->getStringAttribute("status") != "loaded_success")
            result->setAttribute("stack", juce::SystemStats::getStackBacktrace());
        PluginHostDiagnostics::CallScope scope("unload", "AudioPluginInstance destructor", false, requested.name);
        // The instance is destroyed here and not at the end of the method, so that the unload
        // scope and both times below include its destructor.
        instance.reset();
        scope.result(true, 0, {});
    }
    // Despite its name this time runs from creation through unloading; totalTimeMs also includes
    // decoding the description.
    result->setAttribute("initializationTimeMs", rounded(nowMs() - creationStart));
    result->setAttribute("totalTimeMs", rounded(nowMs() - phaseStart));
    return result;
}

bool PluginScannerSubprocess::runInstanceValidation(juce::XmlElement& result, const ScanRequest& request,
                                                    juce::AudioPluginInstance& instance,
                                                    const juce::PluginDescription& requested)
{
    // A status already present means an earlier step failed, so the instance is not activated.
    if (result.getStringAttribute("status").isNotEmpty())
        return false;
    {
        PluginHostDiagnostics::CallScope scope("activate", "AudioProcessor::prepareToPlay(48000,512)", true,
                                               requested.name);
        instance.prepareToPlay(48000.0, 512);
        scope.result(true, 0, {});
    }
    // Read after the block, once the scope has ended. Only a critical failure in the activate
    // stage stops the validation at this point.
    if (lastCriticalStage() == "activate")
    {
        setPluginFailure(result, "plugin_internal_error", "activate", {}, {});
        return false;
    }
    // The plug-in is only asked whether it has an editor; none is created here.
    result.setAttribute("editorAdvertised", instance.hasEditor() ? "1" : "0");
    result.setAttribute("editorValidation", "deferred_until_open");
    // Only class validation returns a corrected description; plain validation goes straight on to
    // releasing resources.
    if (request.phase == phaseVst3ClassValidation)
    {
        PluginHostDiagnostics::CallScope scope("description", "AudioPluginInstance::fillInPluginDescription", true,
                                               requested.name);
        juce::PluginDescription filled;
        instance.fillInPluginDescription(filled);
        const bool midi = instance.acceptsMidi();
        const int ins = instance.getTotalNumInputChannels(), outs = instance.getTotalNumOutputChannels();
        const bool wasInstrument = filled.isInstrument;
        bool changed = false;
        if (filled.category.trim().isEmpty() && requested.category.trim().isNotEmpty())
        {
            filled.category = requested.category;
            changed = true;
        }
        // The role is taken from either description, either category or the running channel
        // layout. Example: a plug-in that accepts MIDI with 0 inputs and 2 outputs counts as an
        // instrument; with 2 inputs it needs one of the other signs. Since the instance's own flag
        // is part of the test, this can turn the role on but not off.
        const bool instrument = filled.isInstrument || requested.isInstrument
                                || categoryMeansInstrument(filled.category)
                                || categoryMeansInstrument(requested.category) || (midi && ins == 0 && outs > 0);
        if (instrument != filled.isInstrument)
        {
            filled.isInstrument = instrument;
            changed = true;
        }
        // The channel counts of the running instance win over the described ones: described as 0
        // outputs but running with 2, it is stored with 2.
        if (ins >= 0 && ins != filled.numInputChannels)
        {
            filled.numInputChannels = ins;
            changed = true;
        }
        if (outs >= 0 && outs != filled.numOutputChannels)
        {
            filled.numOutputChannels = outs;
            changed = true;
        }
        result.setAttribute("runtimeAcceptsMidi", midi ? "1" : "0");
        result.setAttribute("runtimeInputChannels", ins);
        result.setAttribute("runtimeOutputChannels", outs);
        result.setAttribute("descriptionNormalised", changed ? "1" : "0");
        result.setAttribute("instrumentRoleNormalised", wasInstrument != filled.isInstrument ? "1" : "0");
        result.setAttribute("isInstrument", filled.isInstrument ? "1" : "0");
        // File and modification time come from the request, so the stored entry refers to the file
        // that was scanned. Neither takes part in the identity test below.
        filled.fileOrIdentifier = requested.fileOrIdentifier;
        filled.lastFileModTime = requested.lastFileModTime;
        // Both ids and the format name must match the request. On a mismatch no description is
        // added, so a result cannot be stored under another plug-in's identity.
        if (filled.deprecatedUid == requested.deprecatedUid && filled.uniqueId == requested.uniqueId
            && filled.pluginFormatName == requested.pluginFormatName)
        {
            scope.result(true, 0, {});
            result.addChildElement(filled.createXml().release());
        }
        else
        {
            scope.result(false, -1, {});
            // Written directly and not through setPluginFailure(), which could replace this code
            // with a recorded critical failure.
            setScanFailure(result, "host_internal_error", "description", {}, "validated_identity_changed",
                           "plugin changed identity during validation");
        }
    }
    PluginHostDiagnostics::CallScope scope("unload", "AudioProcessor::releaseResources", false, requested.name);
    // Reached after an identity mismatch too, so the activated instance gives up its resources
    // before it is destroyed.
    instance.releaseResources();
    scope.result(true, 0, {});
    return result.getStringAttribute("status").isEmpty();
}

// The framework's VST3 hosting layer counts a module's factory classes and
// describes one class at a time, so each class can be checked in a worker of
// its own.
std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::inventory(const ScanRequest& request,
                                                                     juce::AudioPluginFormat& format)
{
    auto result = startScanResult(request);
    // The class helpers take only a path, so the format must be checked here before they are used.
    if (dynamic_cast<juce::VST3PluginFormat*>(&format) == nullptr)
    {
        setScanFailure(*result, "host_internal_error", "factory", {}, "not_vst3_format",
                       "VST3 inventory requested for another format");
        return result;
    }
    takeLoaderMessage(); // a stale message must not be taken for this module's
    PluginHostDiagnostics::CallScope scope("inventory", "VST3 IPluginFactory::countClasses", true, request.path);
    const int count = juce::VST3ClassOperations::countClasses(request.path);
    // Loading the module is the first thing counting does: when the system's
    // loader refused it (a missing symbol or library, not a module of this
    // machine), its message is the reason the player needs.
    const auto loaderMessage = count < 0 ? takeLoaderMessage() : juce::String();
    // Zero classes is a success with classCount 0; only a negative count means that the module or
    // its factory could not be reached.
    scope.result(count >= 0, count,
                 loaderMessage.isNotEmpty() ? loaderMessage : juce::String(count) + " factory class(es)");
    // The loader's message bypasses setPluginFailure(), so a recorded failure cannot hide it.
    // Without a message the recorded failure, if there is one, gives the better explanation.
    if (count < 0 && loaderMessage.isNotEmpty())
        setScanFailure(*result, "initialization_failure", "inventory", "VST3 IPluginFactory::countClasses",
                       moduleNotLoadedCode, loaderMessage);
    else if (count < 0)
        setPluginFailure(*result, "initialization_failure", "inventory", "vst3_factory_unavailable",
                         "VST3 module did not expose a plugin factory");
    else
    {
        setScanSuccess(*result, "inventoried", false);
        result->setAttribute("classCount", count);
    }
    return result;
}

std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::validateClass(const ScanRequest& request,
                                                                         juce::AudioPluginFormat& format)
{
    if (dynamic_cast<juce::VST3PluginFormat*>(&format) == nullptr)
    {
        auto result = startScanResult(request);
        setScanFailure(*result, "host_internal_error", "factory", {}, "not_vst3_format",
                       "VST3 class validation requested for another format");
        return result;
    }
    const auto description = juce::VST3ClassOperations::describeClass(request.path, request.classIndex);
    if (description == nullptr)
    {
        auto result = startScanResult(request);
        // No description and no recorded failure means the class is skipped, which counts as a
        // success; with a critical failure on record, the plug-in is blamed instead.
        if (lastCriticalStage().isNotEmpty())
            setPluginFailure(*result, "plugin_internal_error", {}, {}, {});
        else
            setScanSuccess(*result, "class_skipped", false);
        return result;
    }
    // validate() reads its plug-in from the request's description field, so the class description
    // is put there as XML. The copy keeps its phase, which later makes runInstanceValidation()
    // return the corrected description.
    auto copy = request;
    copy.description = description->createXml()->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return validate(copy, format);
}
} // namespace TavrelDAWPluginScan
