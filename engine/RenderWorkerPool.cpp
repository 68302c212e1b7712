/*
 * Sizes, starts and stops one voice worker and a group of layer workers. restart reads both
 * environment variables, stops each worker before starting it, and publishes the number of layer
 * workers that really started. The size rule uses a core count cached for the whole process.
 */
#include "engine/RenderWorkerPool.h"

#include "platform/CpuTopology.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// Guards both variables below. The counter runs with this lock held, so it must not call back into
// either function that takes it.
std::mutex poolSizeLock;
std::function<int()> coreCounter;
// Zero means not computed yet; a computed size is at least 1.
int cachedPoolSize = 0;
} // namespace

RenderWorkerPool::~RenderWorkerPool()
{
    stopAll();
}

int RenderWorkerPool::workerPoolSize()
{
    std::lock_guard<std::mutex> lock(poolSizeLock);
    if (cachedPoolSize <= 0)
    {
        int n = coreCounter ? coreCounter() : tavrel::platform::countFastCores();
        // Without the fast-core count, one worker per physical core: a
        // hyper-thread sibling adds no render throughput.
        if (n <= 0)
            n = juce::SystemStats::getNumPhysicalCpus();
        cachedPoolSize = juce::jmax(1, n);
    }
    return cachedPoolSize;
}

void RenderWorkerPool::setCoreCounterForTesting(std::function<int()> counter)
{
    std::lock_guard<std::mutex> lock(poolSizeLock);
    coreCounter = std::move(counter);
    cachedPoolSize = 0;
}

std::optional<bool> RenderWorkerPool::parseParallelVoices(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    if (std::strcmp(text, "0") == 0 || std::strcmp(text, "false") == 0)
        return false;
    if (std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0)
        return true;
    return std::nullopt;
}

int RenderWorkerPool::parseParallelNord(const char* text, int defaultCount)
{
    if (text == nullptr)
        return defaultCount;
    if (std::strcmp(text, "false") == 0)
        return 0;
    // "2" gives 2 and "12" is clamped to 3, while "-1", "true" and an empty text fall through to
    // the default.
    if (text[0] >= '0' && text[0] <= '9')
        return juce::jlimit(0, kNordWorkers, juce::String(text).getIntValue());
    return defaultCount;
}

void RenderWorkerPool::restart(int blockSize)
{
    if (const auto v = parseParallelVoices(std::getenv("TAVRELDAW_PARALLEL_VOICES")))
        parallel.store(*v);

    voice.stop();
    voice.start();

    const int cores = workerPoolSize();
    // The default leaves one core for the calling side: 4 cores give 3 layer workers, 1 core gives
    // none. The variable may ask for more than that.
    const int target = parseParallelNord(std::getenv("TAVRELDAW_PARALLEL_NORD"), juce::jlimit(0, kNordWorkers, cores - 1));
    for (auto& w : nord)
        w.stop();
    nordCount.store(0);
    int started = 0;
    while (started < target)
    {
        auto& w = nord[(size_t) started];
        w.stop();
        // Stopping at the first failure keeps the running workers at indices 0 to started - 1,
        // which is the range the published count describes.
        if (!w.start())
            break;
        ++started;
    }
    nordCount.store(started);
    juce::Logger::writeToLog("NORD_MULTI ajudantes=" + juce::String(started) + " nucleos_rapidos=" + juce::String(cores)
                             + " bloco=" + juce::String(blockSize));
}

void RenderWorkerPool::stopAll()
{
    voice.stop();
    for (auto& w : nord)
        w.stop();
    nordCount.store(0);
}

bool RenderWorkerPool::waitRenderIdle(double maxSeconds) noexcept
{
    bool ok = voice.waitUntilIdle(maxSeconds);
    // The wait stands left of the && so that a timeout on one worker does not skip the others.
    // Each worker gets the full maxSeconds.
    for (auto& w : nord)
        ok = w.waitUntilIdle(maxSeconds) && ok;
    return ok;
}
