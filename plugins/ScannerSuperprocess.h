#pragma once

#include "plugins/ScanProtocol.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Runs one scan request in a fresh worker process and turns whatever happens
// (a result, a crash, a hang past the deadline, a cancel, a failed launch or
// send) into a WorkerOutcome, keeping every PROGRESS so a crash or hang can be
// placed inside plug-in code. The worker is always stopped and reaped.
//
// The framework's own coordinator can neither kill nor wait for its child, so
// this one owns the child process and a connection that speaks the framework's
// coordinator handshake (start, ping and kill messages) to the worker's
// juce::ChildProcessWorker.
namespace TavrelDAWPluginScan
{
enum WorkerOutcomeKind
{
    outcomeResult = 0,
    outcomeConnectionLost = 1,
    outcomeTimedOut = 2,
    outcomeCancelled = 3,
    outcomeLaunchFailed = 4,
    outcomeSendFailed = 5,
};

struct WorkerOutcome
{
    int kind = outcomeLaunchFailed;
    std::unique_ptr<juce::XmlElement> result; // null: no reply, or a reply that was not XML
    std::vector<std::unique_ptr<juce::XmlElement>> progress;
    juce::String lastStage, lastCall, lastEvent, lastCode, crashText;
    int elapsedMs = 0;
    bool reaped = true;

    bool sawProgress(const juce::String& stage, const juce::String& call) const;
};

// The per-request deadline: TAVRELDAW_PLUGIN_SCAN_TIMEOUT_MS read as a decimal
// integer, 0 or less (or unset, or not a number) 120000, clamped to 10000..300000.
// Read again for every request. Thread: any.
int pluginScanTimeoutMs();

// Thread: constructed, waited on and destroyed by one thread (the scanning
// job); messages and the lost connection arrive on the connection thread.
// Every shared member is touched only under the state lock.
class ScannerSuperprocess
{
public:
    // Launches `executable` as a worker ("--tavreldaw-plugin-scan:<pipe>").
    explicit ScannerSuperprocess(const juce::File& executable);
    ~ScannerSuperprocess();

    bool isLaunched() const { return launched; }
    bool sendRequest(const juce::MemoryBlock& request);
    bool sendPing();

    enum WaitResult
    {
        nothingYet = 0,
        gotResult = 1,
        lost = 2
    };
    // Waits at most 50 ms. On gotResult, `result` takes the reply (maybe null).
    WaitResult waitForWorkerEvent(std::unique_ptr<juce::XmlElement>& result);
    enum ReplyWait
    {
        replied,
        connectionWasLost,
        deadlinePassed,
        stopped
    };
    // Waits in 50 ms slices, pinging the worker every second, until the first
    // result (taken into `reply`), a lost worker, `deadlineMs` after
    // `startMs` (high-resolution counter), or `stop` answering true.
    ReplyWait waitForReply(double startMs, int deadlineMs, const std::function<bool()>& stop,
                           std::unique_ptr<juce::XmlElement>& reply);
    // Waits up to `ms` for the connection's own lost report (late PROGRESS).
    void waitForConnectionLost(int ms);
    void takeWorkerEvents(WorkerOutcome& outcome);
    // Stops the worker (kill message, then SIGKILL) with bounded waits; only
    // the first call acts. True when the process is known to be gone.
    bool reapWorker();

private:
    struct Connection;
    void messageFromWorker(const juce::MemoryBlock& message);
    void connectionLost();

    juce::ChildProcess child;
    std::unique_ptr<Connection> connection;
    std::mutex stateLock;
    std::condition_variable wake;
    std::unique_ptr<juce::XmlElement> result;
    std::vector<std::unique_ptr<juce::XmlElement>> progress;
    juce::String lastStage, lastCall, lastEvent, lastCode;
    bool launched = false, isConnectionLost = false, resultReceived = false, reapAttempted = false, reaped = false;
};

// Runs one request through a fresh worker and returns its outcome.
// `shouldExit` is polled for cancel; `crashFolder` is where a token's
// ".crash.txt" is looked for. Thread: the caller's (the scanning job).
WorkerOutcome runScanRequest(const juce::File& workerExecutable, const ScanRequest& request,
                             const std::function<bool()>& shouldExit, const juce::File& crashFolder);
} // namespace TavrelDAWPluginScan
