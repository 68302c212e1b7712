#pragma once

#include <juce_events/juce_events.h>

// The plug-in scanner worker: the application runs as this worker when it is
// started by the scanner with "tavreldaw-plugin-scan" on its command line.
// This worker connects to its coordinator and answers nothing yet; when the
// connection goes it quits the process.
// Thread: message thread (the framework delivers coordinator messages there
// through the asynchronous update).
namespace TavrelDAWPluginScan
{
class PluginScannerSubprocess : public juce::ChildProcessWorker, private juce::AsyncUpdater
{
public:
    PluginScannerSubprocess() = default;
    ~PluginScannerSubprocess() override { cancelPendingUpdate(); }

    static constexpr const char* workerId = "tavreldaw-plugin-scan";

    void handleMessageFromCoordinator(const juce::MemoryBlock& message) override;
    void handleConnectionLost() override;

private:
    void handleAsyncUpdate() override;
};
} // namespace TavrelDAWPluginScan
