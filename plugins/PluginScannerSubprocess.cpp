#include "plugins/PluginScannerSubprocess.h"

namespace TavrelDAWPluginScan
{
void PluginScannerSubprocess::handleMessageFromCoordinator(const juce::MemoryBlock&)
{
    // No scan requests are served yet; the coordinator's own time-out reports it.
}

void PluginScannerSubprocess::handleConnectionLost()
{
    // Called on the connection's thread: quit from the message thread.
    triggerAsyncUpdate();
}

void PluginScannerSubprocess::handleAsyncUpdate()
{
    juce::JUCEApplicationBase::quit();
}
} // namespace TavrelDAWPluginScan
