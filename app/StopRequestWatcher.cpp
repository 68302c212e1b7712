/*
 * Ties the stop-signal descriptor to JUCE's event loop, and on destruction unregisters the
 * callback before uninstalling the handlers.
 */
#include "app/StopRequestWatcher.h"

#include "platform/StopSignals.h"

StopRequestWatcher::StopRequestWatcher(std::function<void(const char*)> callback) : onStop(std::move(callback))
{
    fd = tavrelplatform::StopSignals::install();
    if (fd >= 0)
        juce::LinuxEventLoop::registerFdCallback(fd, [this](int) { readPending(); });
}

StopRequestWatcher::~StopRequestWatcher()
{
    // A failed install registered nothing, so there is nothing to undo.
    if (fd < 0)
        return;
    juce::LinuxEventLoop::unregisterFdCallback(fd);
    tavrelplatform::StopSignals::uninstall();
}

void StopRequestWatcher::readPending()
{
    // Zero means no signal was pending; without a callback, a taken signal is dropped.
    if (const int signal = tavrelplatform::StopSignals::takePending(); signal != 0 && onStop)
        onStop(tavrelplatform::StopSignals::name(signal));
}
