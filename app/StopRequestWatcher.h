#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Watches, on the message thread, for the stop signals of
// platform/StopSignals (SIGTERM, SIGINT, SIGHUP) and hands each one to
// `onStop` with the signal's name, so a logout, a shutdown, `kill`, Ctrl+C or
// a closed terminal run the program's normal quit. Several signals read
// together count as one.
// Thread: message thread only (construction, destruction and the callback).
class StopRequestWatcher
{
public:
    explicit StopRequestWatcher(std::function<void(const char* signalName)> onStop);
    ~StopRequestWatcher();

    // False when the handlers could not be installed (the signals keep their
    // earlier actions).
    bool isWatching() const noexcept { return fd >= 0; }

private:
    void readPending();

    std::function<void(const char*)> onStop;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE(StopRequestWatcher)
};
