#pragma once

#include "platform/OperationCounter.h"

#include <juce_core/juce_core.h>

#include <functional>

// The quit flow: a quit request closes the gate on the operation counter and
// asks the main component to close, then waits (asynchronously, on the
// message thread) until the counter has drained and the main component is
// idle; only then is the main window deleted and the framework asked to quit.
// The wait is bounded: after maxWaitMs it logs and lets the framework quit
// without deleting the window (shutdown then keeps it alive).
// Thread: message thread only.
class QuitFlow
{
public:
    // What the flow drives; the application implements it.
    struct Host
    {
        virtual ~Host() = default;
        virtual void triggerQuitUpdate() = 0; // coalesced asynchronous update
        virtual void cancelQuitUpdate() = 0;
        virtual void startQuitPolling(int intervalMs) = 0;
        virtual void stopQuitPolling() = 0;
        virtual bool hasMainComponent() = 0;
        virtual void beginClosingMainComponent() = 0;
        virtual bool isMainComponentIdle() = 0;
        virtual void deleteMainWindow() = 0;
        virtual void quitFramework() = 0;
    };

    static constexpr int defaultMaxWaitMs = 10000;

    QuitFlow(Host& host, OperationCounter& counter, int maxWaitMs = defaultMaxWaitMs,
             std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); });

    // Starts the flow; repeated calls while a quit is pending do nothing.
    void requestQuit();
    bool isQuitPending() const noexcept { return quitPending; }
    void clearQuitPending() noexcept { quitPending = false; }

    // The application's handleAsyncUpdate and timerCallback forward here.
    void handleAsyncUpdate();
    void timerCallback();

    // The drain callback given to the operation counter (owner: the Host's
    // triggerQuitUpdate target); any thread.
    static void operationsDrained(void* host);

private:
    bool readyToClose();
    bool giveUpIfTooLong();

    Host& host;
    OperationCounter& counter;
    const int maxWaitMs;
    std::function<juce::uint32()> clock;
    bool quitPending = false;
    juce::uint32 waitStartedMs = 0;
};
