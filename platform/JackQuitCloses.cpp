#include "platform/JackQuitCloses.h"

#include "platform/JackShutdownGate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tavrelplatform::jackquitcloses
{
namespace
{
bool collecting = false;                          // message thread
std::vector<std::shared_ptr<void>> kept;          // message thread
std::atomic<bool> left { false };
thread_local bool closerThread = false;

// What the message thread and the worker share; the worker keeps it alive
// when the message thread stops waiting.
struct Closing
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::vector<std::shared_ptr<void>> clients;
};
} // namespace

void collect()
{
    collecting = true;
}

void letGo(std::shared_ptr<void> client)
{
    if (collecting && client != nullptr)
        kept.push_back(std::move(client));
}

int collected() noexcept
{
    return (int) kept.size();
}

bool closeCollected(int boundMsGiven)
{
    collecting = false;
    auto closing = std::make_shared<Closing>();
    closing->clients = std::move(kept);
    kept.clear();
    if (closing->clients.empty())
        return true;
    const auto work = [closing] {
        const bool wasCloser = closerThread;
        closerThread = true;
        for (auto& client : closing->clients)
            client.reset();
        {
            const std::lock_guard<std::mutex> held(closing->lock);
            closing->done = true;
        }
        closing->ended.notify_all();
        closerThread = wasCloser;
    };
    try
    {
        std::thread(work).detach();
    }
    catch (const std::system_error&)
    {
        work();
    }
    std::unique_lock<std::mutex> waiting(closing->lock);
    if (closing->ended.wait_for(waiting, std::chrono::milliseconds(boundMsGiven), [&] { return closing->done; }))
        return true;
    left.store(true);
    // The close under way may hold the library's lock for good: nothing of
    // the process may open or close a client after it.
    JackShutdownGate::noteLibraryStuck();
    return false;
}

bool leftRunning() noexcept
{
    return left.load();
}

bool onCloserThread() noexcept
{
    return closerThread;
}
} // namespace tavrelplatform::jackquitcloses
