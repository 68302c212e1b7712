#pragma once

#include "plugins/ScanProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <deque>
#include <memory>
#include <mutex>

// The whole content of a scanner worker process (the program started with
// "tavreldaw-plugin-scan"): it takes scan requests from its coordinator, loads
// and exercises the plug-in on the program's behalf, streams every host call
// as a PROGRESS reply and ends every request with one SCAN_RESULT. A plug-in
// that crashes or hangs takes only this process down.
// Thread: messages arrive on the framework's connection thread and are queued
// (queue lock); requests run one after another on the message thread. The
// result lock guards only the last critical failure and the last unwound
// call, written by the diagnostics handler on whatever thread the hosting
// code runs.
namespace TavrelDAWPluginScan
{
class PluginScannerSubprocess : public juce::ChildProcessWorker, private juce::AsyncUpdater
{
public:
    PluginScannerSubprocess() = default;
    ~PluginScannerSubprocess() override;

    static constexpr const char* workerId = "tavreldaw-plugin-scan";

    void handleMessageFromCoordinator(const juce::MemoryBlock& message) override;
    void handleConnectionLost() override;

    // Runs one accepted request on the calling thread and returns its
    // SCAN_RESULT (exposed so tests can run a phase without a pipe).
    std::unique_ptr<juce::XmlElement> processRequest(const ScanRequest& request);

private:
    void handleAsyncUpdate() override;
    void handleOneMessage(const juce::MemoryBlock& message);
    void sendReply(const juce::XmlElement& reply);
    void installHandler(const ScanRequest& request);
    void registerFormats();
    juce::AudioPluginFormat* findFormat(const juce::String& name);

    std::unique_ptr<juce::XmlElement> enumerate(const ScanRequest&, juce::AudioPluginFormat&);
    std::unique_ptr<juce::XmlElement> discover(const ScanRequest&, juce::AudioPluginFormat&);
    std::unique_ptr<juce::XmlElement> validate(const ScanRequest&, juce::AudioPluginFormat&);
    std::unique_ptr<juce::XmlElement> inventory(const ScanRequest&, juce::AudioPluginFormat&);
    std::unique_ptr<juce::XmlElement> validateClass(const ScanRequest&, juce::AudioPluginFormat&);
    bool runInstanceValidation(juce::XmlElement& result, const ScanRequest&, juce::AudioPluginInstance&,
                               const juce::PluginDescription& requested);
    void setPluginFailure(juce::XmlElement& result, const juce::String& status, const juce::String& stage,
                          const juce::String& code, const juce::String& message);
    // A plug-in exception that left the phase: the failure is the call it
    // unwound (the innermost one of the last unwinding) when no critical call
    // failed before, so even a non-critical call names the place it threw.
    void setExceptionFailure(juce::XmlElement& result, const juce::String& code, const juce::String& message);
    juce::String lastCriticalStage();

    std::mutex queueLock;
    std::deque<juce::MemoryBlock> queue;
    std::mutex resultLock;
    std::unique_ptr<juce::XmlElement> lastCriticalFailure;
    // The innermost call the last exception unwound, and whether the event
    // before was an unwound end too (the same unwinding going outwards).
    std::unique_ptr<juce::XmlElement> lastUnwoundCall;
    bool unwinding = false;
    juce::AudioPluginFormatManager formatManager;
    bool formatsRegistered = false;
    bool connectionLost = false;
};
} // namespace TavrelDAWPluginScan
