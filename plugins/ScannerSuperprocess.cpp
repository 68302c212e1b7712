#include "plugins/ScannerSuperprocess.h"
#include "platform/OutsidePath.h"

#include "platform/OutsideBytes.h"
#include "platform/OutsideText.h"

#include <cmath>

namespace TavrelDAWPluginScan
{
namespace
{
// The framework's coordinator/worker handshake.
constexpr juce::uint32 connectionMagic = 0x712baf04;
constexpr const char* startMessage = "__ipc_st";
constexpr const char* killMessage = "__ipc_k_";
constexpr const char* pingMessage = "__ipc_p_";
constexpr size_t specialMessageSize = 8;
constexpr int pipeTimeoutMs = 15000;
} // namespace

bool WorkerOutcome::sawProgress(const juce::String& stage, const juce::String& call) const
{
    for (const auto& p : progress)
        if (p->getStringAttribute("stage") == stage && p->getStringAttribute("call") == call)
            return true;
    return false;
}

int pluginScanTimeoutMs()
{
    const char* text = std::getenv("TAVRELDAW_PLUGIN_SCAN_TIMEOUT_MS");
    long long value = 0;
    if (text != nullptr)
    {
        const char* p = text;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        while (*p >= '0' && *p <= '9' && value < 1000000000LL)
            value = value * 10 + (*p++ - '0');
        if (negative)
            value = -value;
    }
    if (value <= 0)
        return 120000;
    return (int) juce::jlimit(10000LL, 300000LL, value);
}

struct ScannerSuperprocess::Connection : public juce::InterprocessConnection
{
    explicit Connection(ScannerSuperprocess& o) : juce::InterprocessConnection(false, connectionMagic), owner(o) {}
    ~Connection() override { disconnect(); }

    void connectionMade() override {}
    void connectionLost() override { owner.connectionLost(); }
    void messageReceived(const juce::MemoryBlock& m) override
    {
        if (m.getSize() == specialMessageSize && m.matches(pingMessage, specialMessageSize))
            return;
        owner.messageFromWorker(m);
    }

    ScannerSuperprocess& owner;
};

ScannerSuperprocess::ScannerSuperprocess(const juce::File& executable)
{
    const auto pipeName = "p" + juce::String::toHexString(juce::Random().nextInt64());
    // No capture of the worker's output: a worker writing much would block on a full pipe.
    if (!executable.existsAsFile()
        || !child.start(juce::StringArray { executable.getFullPathName(), "--tavreldaw-plugin-scan:" + pipeName }, 0))
        return;
    connection = std::make_unique<Connection>(*this);
    if (connection->createPipe(pipeName, pipeTimeoutMs) && connection->isConnected())
        launched = connection->sendMessage({ startMessage, specialMessageSize });
    if (!launched)
        connection.reset();
}

ScannerSuperprocess::~ScannerSuperprocess()
{
    if (!reapAttempted)
        reapWorker();
}

bool ScannerSuperprocess::sendRequest(const juce::MemoryBlock& request)
{
    return connection != nullptr && connection->sendMessage(request);
}

bool ScannerSuperprocess::sendPing()
{
    return connection != nullptr && connection->sendMessage({ pingMessage, specialMessageSize });
}

void ScannerSuperprocess::messageFromWorker(const juce::MemoryBlock& message)
{
    auto reply = decodeReply(message);
    if (reply != nullptr && reply->hasTagName("PROGRESS"))
    {
        auto line = "PLUGIN_SCAN token=" + reply->getStringAttribute("token")
                    + " phase=" + reply->getStringAttribute("phase") + " stage=" + reply->getStringAttribute("stage")
                    + " call=\"" + reply->getStringAttribute("call") + "\" event=" + reply->getStringAttribute("event")
                    + " success=" + reply->getStringAttribute("success") + " code=" + reply->getStringAttribute("code")
                    + " elapsedMs=" + reply->getStringAttribute("elapsedMs");
        if (reply->getStringAttribute("detail").isNotEmpty())
            line << " detail=\"" << reply->getStringAttribute("detail") << "\"";
        juce::Logger::writeToLog(line);
        std::lock_guard<std::mutex> lock(stateLock);
        lastStage = reply->getStringAttribute("stage");
        lastCall = reply->getStringAttribute("call");
        lastEvent = reply->getStringAttribute("event");
        lastCode = reply->getStringAttribute("code");
        progress.push_back(std::move(reply));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (resultReceived)
            return; // only the first result counts
        result = std::move(reply);
        resultReceived = true;
    }
    wake.notify_all();
}

void ScannerSuperprocess::connectionLost()
{
    {
        std::lock_guard<std::mutex> lock(stateLock);
        isConnectionLost = true;
    }
    wake.notify_all();
}

ScannerSuperprocess::WaitResult ScannerSuperprocess::waitForWorkerEvent(std::unique_ptr<juce::XmlElement>& out)
{
    std::unique_lock<std::mutex> lock(stateLock);
    wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return resultReceived || isConnectionLost; });
    if (isConnectionLost)
        return lost;
    if (!resultReceived)
    {
        lock.unlock();
        return child.isRunning() ? nothingYet : lost;
    }
    out = std::move(result);
    return gotResult;
}

ScannerSuperprocess::ReplyWait ScannerSuperprocess::waitForReply(double startMs, int deadlineMs,
                                                                 const std::function<bool()>& stop,
                                                                 std::unique_ptr<juce::XmlElement>& reply)
{
    double lastPing = startMs;
    for (;;)
    {
        if (stop && stop())
            return stopped;
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now - startMs >= deadlineMs)
            return deadlinePassed;
        // The worker's connection gives up on a coordinator that stays silent.
        if (now - lastPing >= 1000.0)
        {
            sendPing();
            lastPing = now;
        }
        const auto event = waitForWorkerEvent(reply);
        if (event == lost)
            return connectionWasLost;
        if (event == gotResult)
            return replied;
    }
}

void ScannerSuperprocess::waitForConnectionLost(int ms)
{
    std::unique_lock<std::mutex> lock(stateLock);
    wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return isConnectionLost; });
}

void ScannerSuperprocess::takeWorkerEvents(WorkerOutcome& outcome)
{
    std::lock_guard<std::mutex> lock(stateLock);
    outcome.progress = std::move(progress);
    progress.clear();
    outcome.lastStage = lastStage;
    outcome.lastCall = lastCall;
    outcome.lastEvent = lastEvent;
    outcome.lastCode = lastCode;
}

bool ScannerSuperprocess::reapWorker()
{
    if (reapAttempted)
        return reaped;
    reapAttempted = true;
    if (connection != nullptr)
    {
        if (child.isRunning())
            connection->sendMessage({ killMessage, specialMessageSize });
        connection->disconnect();
        connection.reset();
    }
    reaped = child.waitForProcessToFinish(500);
    if (!reaped)
    {
        child.kill();
        reaped = child.waitForProcessToFinish(2000);
    }
    if (!reaped)
        juce::Logger::writeToLog("PLUGIN_SCAN child_reap_failed after forced termination");
    return reaped;
}

WorkerOutcome runScanRequest(const juce::File& workerExecutable, const ScanRequest& request,
                             const std::function<bool()>& shouldExit, const juce::File& crashFolder)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    WorkerOutcome outcome;
    ScannerSuperprocess worker(workerExecutable);
    if (!worker.isLaunched())
    {
        outcome.kind = outcomeLaunchFailed;
        outcome.reaped = worker.reapWorker();
        return outcome;
    }
    if (!worker.sendRequest(encodeScanRequest(request)))
    {
        outcome.kind = outcomeSendFailed;
        outcome.reaped = worker.reapWorker();
        return outcome;
    }
    std::unique_ptr<juce::XmlElement> reply;
    switch (worker.waitForReply(start, pluginScanTimeoutMs(), shouldExit, reply))
    {
        case ScannerSuperprocess::replied:
            outcome.kind = outcomeResult;
            outcome.result = std::move(reply);
            break;
        case ScannerSuperprocess::connectionWasLost: outcome.kind = outcomeConnectionLost; break;
        case ScannerSuperprocess::deadlinePassed: outcome.kind = outcomeTimedOut; break;
        case ScannerSuperprocess::stopped: outcome.kind = outcomeCancelled; break;
    }
    outcome.elapsedMs = (int) std::llround(juce::Time::getMillisecondCounterHiRes() - start);
    if (outcome.kind == outcomeConnectionLost)
        worker.waitForConnectionLost(300);
    worker.takeWorkerEvents(outcome);
    if (outcome.kind == outcomeConnectionLost)
    {
        const auto crashFile = tavrel::paths::plainChild(crashFolder, request.token + ".crash.txt");
        // Written by a worker that a plug-in brought down: its words may be in
        // any encoding, and it is read only up to a size a report can have.
        juce::MemoryBlock crashBytes;
        if (tavrel::outside::readFile(crashFile, 1 << 20, crashBytes))
            outcome.crashText = tavrel::text::fromOutsideBytes(crashBytes.getData(), crashBytes.getSize(),
                                                               crashBytes.getSize(), tavrel::text::OtherBytes::latin1)
                                    .value_or(juce::String());
        if (outcome.lastStage.isEmpty() || outcome.lastStage == "worker_startup"
            || (outcome.lastStage == "factory" && outcome.lastCall == "host addDefaultFormatsToManager"))
            outcome.kind = outcomeLaunchFailed; // died before reaching plug-in code
    }
    outcome.reaped = worker.reapWorker();
    return outcome;
}
} // namespace TavrelDAWPluginScan
