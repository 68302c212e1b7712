// Prepare and release: buffer sizes, the render workers and the streamer thread,
// the pool size rule, the tuning variables and real-time scheduling refusals.
#include "EngineTestSupport.h"
#include "FakePlugin.h"

#include "engine/RenderWorkerPool.h"
#include "engine/detail/RealtimePriority.h"
#include "platform/CpuTopology.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace enginetest;

namespace
{
// Counts this process's threads whose kernel name starts with `prefix`.
int threadsNamed(const juce::String& prefix)
{
    int n = 0;
    for (const auto& e : juce::RangedDirectoryIterator(juce::File("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (e.getFile().getChildFile("comm").loadFileAsString().trim().startsWith(prefix))
            ++n;
    return n;
}

struct EnvGuard
{
    const char* name;
    explicit EnvGuard(const char* n, const char* value) : name(n)
    {
        if (value != nullptr)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvGuard() { unsetenv(name); }
};

// Physical cores as the kernel's topology lists them: distinct (package, core)
// pairs of the CPUs present.
int physicalCoresFromTopology()
{
    std::set<std::pair<int, int>> cores;
    for (const auto& cpu : juce::File("/sys/devices/system/cpu").findChildFiles(juce::File::findDirectories, false, "cpu*"))
    {
        const auto topology = cpu.getChildFile("topology");
        if (!cpu.getFileName().substring(3).containsOnly("0123456789") || !topology.isDirectory())
            continue;
        cores.insert({ topology.getChildFile("physical_package_id").loadFileAsString().getIntValue(),
                       topology.getChildFile("core_id").loadFileAsString().getIntValue() });
    }
    return (int) cores.size();
}

struct CoreCount
{
    explicit CoreCount(int n) { RenderWorkerPool::setCoreCounterForTesting([n] { return n; }); }
    ~CoreCount() { RenderWorkerPool::setCoreCounterForTesting(nullptr); }
};
} // namespace

TEST(PrepareRelease, ThreadsStartOnlyWhenPrepared)
{
    const int voiceBefore = threadsNamed("TavrelDAW voice");
    const int streamBefore = threadsNamed("TavrelDAW strea");
    {
        CoreCount cores(4);
        TimbresProcessor engine;
        EXPECT_EQ(threadsNamed("TavrelDAW voice"), voiceBefore);
        EXPECT_EQ(threadsNamed("TavrelDAW strea"), streamBefore);
        engine.prepareToPlay(48000.0, 256);
        EXPECT_TRUE(engine.isPrepared());
        // One voice worker and min(cores - 1, 3) layer workers.
        EXPECT_EQ(engine.getRenderWorkers().nordWorkerCount(), 3);
        // Threads name themselves when they start running.
        EXPECT_TRUE(pumpUntil([&] { return threadsNamed("TavrelDAW voice") - voiceBefore == 4; }, 2000));
        EXPECT_TRUE(pumpUntil([&] { return threadsNamed("TavrelDAW strea") - streamBefore == 1; }, 2000));
        EXPECT_EQ(engine.getSampleStreamer().numSources(), 616);
        engine.releaseResources();
        EXPECT_FALSE(engine.isPrepared());
        EXPECT_EQ(threadsNamed("TavrelDAW voice"), voiceBefore);
    }
    EXPECT_EQ(threadsNamed("TavrelDAW strea"), streamBefore);
}

TEST(PrepareRelease, RateAndBlockFallbacks)
{
    TimbresProcessor engine;
    engine.prepareToPlay(0.0, 16);
    EXPECT_DOUBLE_EQ(engine.getEngineSampleRate(), 44100.0);
    EXPECT_EQ(engine.getEngineBlockSize(), 64);
    engine.prepareToPlay(std::nan(""), -5);
    EXPECT_DOUBLE_EQ(engine.getEngineSampleRate(), 44100.0);
    EXPECT_EQ(engine.getEngineBlockSize(), 64);
    engine.releaseResources();
}

struct NordEnvCase
{
    const char* value;
    int cores;
    int expected;
};

class ParallelNordVariable : public ::testing::TestWithParam<NordEnvCase>
{
};

TEST_P(ParallelNordVariable, LayerWorkerCount)
{
    const auto c = GetParam();
    CoreCount cores(c.cores);
    EnvGuard env("TAVRELDAW_PARALLEL_NORD", c.value);
    CollectingLogger log;
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 128);
    EXPECT_EQ(engine.getRenderWorkers().nordWorkerCount(), c.expected);
    EXPECT_TRUE(log.contains("NORD_MULTI ajudantes=" + juce::String(c.expected) + " nucleos_rapidos=" + juce::String(c.cores)
                             + " bloco=128"));
    engine.releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Engine, ParallelNordVariable,
                         ::testing::Values(NordEnvCase { nullptr, 4, 3 }, NordEnvCase { nullptr, 2, 1 },
                                           NordEnvCase { nullptr, 1, 0 }, NordEnvCase { "7", 8, 3 },
                                           NordEnvCase { "-1", 2, 1 }, NordEnvCase { "false", 8, 0 },
                                           NordEnvCase { "2", 1, 2 }, NordEnvCase { "no", 3, 2 }));

TEST(PrepareRelease, ParallelVoicesVariable)
{
    EXPECT_EQ(RenderWorkerPool::parseParallelVoices("yes"), std::nullopt);
    EXPECT_EQ(RenderWorkerPool::parseParallelVoices("1"), std::optional<bool>(true));
    EXPECT_EQ(RenderWorkerPool::parseParallelVoices("true"), std::optional<bool>(true));
    EXPECT_EQ(RenderWorkerPool::parseParallelVoices("0"), std::optional<bool>(false));
    EXPECT_EQ(RenderWorkerPool::parseParallelVoices("false"), std::optional<bool>(false));
    EXPECT_EQ(RenderWorkerPool::parseParallelVoices("TRUE"), std::nullopt);

    TimbresProcessor engine;
    {
        EnvGuard env("TAVRELDAW_PARALLEL_VOICES", "1");
        engine.prepareToPlay(48000.0, 128);
        EXPECT_TRUE(engine.getRenderWorkers().parallelVoices());
    }
    {
        EnvGuard env("TAVRELDAW_PARALLEL_VOICES", "yes");
        engine.prepareToPlay(48000.0, 128);
        EXPECT_TRUE(engine.getRenderWorkers().parallelVoices()); // unchanged
    }
    {
        EnvGuard env("TAVRELDAW_PARALLEL_VOICES", "false");
        engine.prepareToPlay(48000.0, 128);
        EXPECT_FALSE(engine.getRenderWorkers().parallelVoices());
    }
    engine.releaseResources();
}

TEST(PrepareRelease, PoolSizeIsComputedOncePerProcess)
{
    int calls = 0;
    RenderWorkerPool::setCoreCounterForTesting([&] { ++calls; return 6; });
    EXPECT_EQ(RenderWorkerPool::workerPoolSize(), 6);
    EXPECT_EQ(RenderWorkerPool::workerPoolSize(), 6);
    EXPECT_EQ(calls, 1);
    RenderWorkerPool::setCoreCounterForTesting([] { return 0; });
    EXPECT_EQ(RenderWorkerPool::workerPoolSize(), physicalCoresFromTopology());
    RenderWorkerPool::setCoreCounterForTesting(nullptr);
}

// A render worker runs its jobs with denormals flushed to zero and treated as
// zero, as the audio thread does (the control register's FTZ and DAZ bits).
TEST(PrepareRelease, RenderWorkersFlushDenormals)
{
#if defined(__x86_64__) || defined(__SSE__)
    struct ReadMode : RenderJob
    {
        std::atomic<unsigned> csr { 0 };
        void run() override { csr.store(_mm_getcsr()); }
    } job;
    TavrelDAWVoiceRenderWorker worker;
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(worker.submit(&job));
    ASSERT_TRUE(worker.waitUntilIdle(10.0));
    worker.stop();
    constexpr unsigned ftz = 0x8000, daz = 0x0040;
    EXPECT_EQ(job.csr.load() & (ftz | daz), ftz | daz);
#else
    GTEST_SKIP() << "no SSE control register on this processor";
#endif
}

TEST(CpuTopology, CountsTheHighestCapacityClass)
{
    tavreltest::TempDir dir;
    const int caps[] = { 1024, 1024, 512, 512, 512, 512, 1024, 300 };
    for (int i = 0; i < 8; ++i)
    {
        auto cpu = dir.file().getChildFile("cpu" + juce::String(i));
        cpu.createDirectory();
        cpu.getChildFile("cpu_capacity").replaceWithText(juce::String(caps[i]) + "\n");
    }
    dir.file().getChildFile("cpufreq").createDirectory(); // not a CPU
    dir.file().getChildFile("online").replaceWithText("0-7\n");
    EXPECT_EQ(tavrel::platform::countFastCores(dir.file()), 3);
}

namespace
{
// A CPU folder of a made-up /sys/devices/system/cpu: its capacity (none when
// negative) and the CPUs of its core under the given topology file name.
void addCpu(const juce::File& root, int index, int capacity, const char* coreFile, const juce::String& coreCpus)
{
    auto cpu = root.getChildFile("cpu" + juce::String(index));
    cpu.createDirectory();
    if (capacity >= 0)
        cpu.getChildFile("cpu_capacity").replaceWithText(juce::String(capacity) + "\n");
    if (coreFile != nullptr)
    {
        cpu.getChildFile("topology").createDirectory();
        cpu.getChildFile("topology").getChildFile(coreFile).replaceWithText(coreCpus + "\n");
    }
}
} // namespace

// Two hardware threads of one core are one core: a hybrid machine whose four
// performance cores run two threads each has four fast cores, not eight; the
// efficiency cores of lower capacity do not count. Both names the kernel has
// given the sibling list are read.
TEST(CpuTopology, CountsCoresNotHardwareThreads)
{
    for (const char* coreFile : { "core_cpus_list", "thread_siblings_list" })
    {
        SCOPED_TRACE(coreFile);
        tavreltest::TempDir dir;
        for (int cpu = 0; cpu < 8; ++cpu)
            addCpu(dir.file(), cpu, 1024, coreFile, juce::String(cpu & ~1) + "-" + juce::String(cpu | 1));
        for (int cpu = 8; cpu < 16; ++cpu)
            addCpu(dir.file(), cpu, 410, coreFile, juce::String(cpu));
        dir.file().getChildFile("online").replaceWithText("0-15\n");
        EXPECT_EQ(tavrel::platform::countFastCores(dir.file()), 4);
    }
}

// A kernel that reports no capacity (most desktop processors) leaves the fast
// cores unknown, and the pool then takes one worker per physical core, not
// one per CPU the "online" list names.
TEST(CpuTopology, WithoutCapacitiesThePoolCountsPhysicalCores)
{
    tavreltest::TempDir dir;
    const int logical = 2 * juce::SystemStats::getNumPhysicalCpus() + 2;
    for (int cpu = 0; cpu < logical; ++cpu)
        addCpu(dir.file(), cpu, -1, "core_cpus_list", juce::String(cpu / 2));
    dir.file().getChildFile("online").replaceWithText("0-" + juce::String(logical - 1) + "\n");
    EXPECT_EQ(tavrel::platform::countFastCores(dir.file()), 0);

    RenderWorkerPool::setCoreCounterForTesting([root = dir.file()] { return tavrel::platform::countFastCores(root); });
    EXPECT_EQ(RenderWorkerPool::workerPoolSize(), physicalCoresFromTopology());
    RenderWorkerPool::setCoreCounterForTesting(nullptr);
    EXPECT_GE(tavrel::platform::countFastCores(), 0); // this machine: read without failing
}

TEST(RenderWorkers, RefusedRealtimeIsLoggedAndTheWorkerStillRuns)
{
    CollectingLogger log;
    tavrel::engine::detail::setSchedulerSetterForTesting([](int) { return EPERM; });
    tavrel::engine::detail::setSchedulerReaderForTesting([] { return 10; }); // a real-time audio thread
    TavrelDAWVoiceRenderWorker worker;
    ASSERT_TRUE(worker.start());
    struct Job : RenderJob
    {
        std::atomic<int> runs { 0 };
        void run() override { ++runs; }
    } job;
    ASSERT_TRUE(pumpUntil([&] { return worker.submit(&job); }));
    EXPECT_TRUE(worker.waitUntilIdle(2.0));
    EXPECT_EQ(job.runs.load(), 1);
    EXPECT_FALSE(worker.hasRealtimePriority());
    worker.stop();
    tavrel::engine::detail::setSchedulerSetterForTesting(nullptr);
    tavrel::engine::detail::setSchedulerReaderForTesting(nullptr);
    EXPECT_TRUE(log.contains("AUDIO: tempo real recusado pelo sistema thread=\"TavrelDAW voice\""));
}

namespace
{
std::atomic<int> audioPriorityForTest { 0 };
std::atomic<int> lastAskedPriority { -1 };
std::atomic<int> askedTimes { 0 };
} // namespace

// A worker takes the priority of the thread that hands it work, never a
// higher one (JACK's client thread runs at 10 on its default server, where the
// workers once took 70), follows a new audio thread after a restart, and
// stays under the normal policy behind an audio thread that has none.
TEST(RenderWorkers, FollowTheAudioThreadsPriorityNeverAbove)
{
    tavrel::engine::detail::setSchedulerSetterForTesting([](int p) {
        lastAskedPriority.store(p);
        askedTimes.fetch_add(1);
        return 0;
    });
    tavrel::engine::detail::setSchedulerReaderForTesting([] { return audioPriorityForTest.load(); });
    struct Job : RenderJob
    {
        std::atomic<int> runs { 0 };
        void run() override { ++runs; }
    } job;
    struct Case
    {
        int audio; // the audio thread's real-time priority, 0 none
        int asked; // what the worker asked for itself, -1 nothing
        bool realtime;
    };
    const Case cases[] = { { 10, 10, true }, { 70, 70, true }, { 0, -1, false }, { 5, 5, true } };
    for (const auto& c : cases)
    {
        audioPriorityForTest.store(c.audio);
        lastAskedPriority.store(-1);
        askedTimes.store(0);
        TavrelDAWVoiceRenderWorker worker;
        ASSERT_TRUE(worker.start());
        EXPECT_EQ(worker.followedPriority(), -1) << "nothing known before the audio thread hands work";
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(pumpUntil([&] { return worker.submit(&job); }));
            EXPECT_TRUE(worker.waitUntilIdle(2.0));
        }
        EXPECT_EQ(worker.followedPriority(), c.audio) << c.audio;
        EXPECT_EQ(lastAskedPriority.load(), c.asked) << c.audio;
        EXPECT_EQ(askedTimes.load(), c.asked >= 0 ? 1 : 0) << "asked once, not per job; audio " << c.audio;
        EXPECT_EQ(worker.hasRealtimePriority(), c.realtime) << c.audio;
        worker.stop();
    }
    tavrel::engine::detail::setSchedulerSetterForTesting(nullptr);
    tavrel::engine::detail::setSchedulerReaderForTesting(nullptr);
}

TEST(RenderWorkers, ThrowingJobNeverLeavesTheAudioThreadWaiting)
{
    TavrelDAWVoiceRenderWorker worker;
    ASSERT_TRUE(worker.start());
    struct Thrower : RenderJob
    {
        void run() override { throw std::runtime_error("bad voice"); }
    } bad;
    struct Fine : RenderJob
    {
        std::atomic<int> runs { 0 };
        void run() override { ++runs; }
    } fine;
    ASSERT_TRUE(worker.submit(&bad));
    EXPECT_TRUE(worker.waitUntilIdle(2.0));
    EXPECT_EQ(worker.failedJobs(), 1u);
    ASSERT_TRUE(worker.submit(&fine));
    EXPECT_TRUE(worker.waitUntilIdle(2.0));
    EXPECT_EQ(fine.runs.load(), 1);
    worker.stop();
    EXPECT_FALSE(worker.submit(&fine)); // stopped: refused, not queued
}

TEST(RenderWorkers, SlowJobTimesOutInsteadOfBlocking)
{
    TavrelDAWVoiceRenderWorker worker;
    ASSERT_TRUE(worker.start());
    struct Slow : RenderJob
    {
        void run() override { juce::Thread::sleep(1500); }
    } slow;
    ASSERT_TRUE(worker.submit(&slow));
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE(worker.waitUntilIdle(0.01));
    // Wide margins: the point is that the wait gives up long before the job ends.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - t0, 750.0);
    worker.stop(); // waits for the job to end
    EXPECT_TRUE(worker.isIdle());
}

TEST(PrepareRelease, HostedInsertThatThrowsIsLoggedAndBypassed)
{
    CollectingLogger log;
    TimbresProcessor engine;
    auto bad = std::make_unique<FakePlugin>();
    bad->throwOnPrepare = true;
    auto* badRaw = bad.get();
    auto good = std::make_unique<FakePlugin>();
    auto* goodRaw = good.get();
    good->gain = 0.5f;
    engine.getHostedPluginSlots().setInsertPlugin(2, std::move(bad));
    engine.getHostedPluginSlots().setInsertPlugin(0, std::move(good));
    engine.prepareToPlay(48000.0, 128);
    EXPECT_TRUE(log.contains("PLUGIN: insert 3 falhou em prepareToPlay; bypass ativo"));
    EXPECT_FALSE(engine.getHostedPluginSlots().insertSlots().get(2)->prepared.load());
    EXPECT_TRUE(engine.getHostedPluginSlots().insertSlots().get(0)->prepared.load());
    EXPECT_GE(badRaw->releases.load(), 1);

    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    engine.processBlock(buffer, midi);
    EXPECT_EQ(goodRaw->blocks.load(), 1);

    // Panic resets every insert even when one throws.
    badRaw->throwOnReset = true;
    engine.channelLifecycle().panic();
    EXPECT_EQ(badRaw->resets.load(), 1);
    EXPECT_EQ(goodRaw->resets.load(), 1);
    EXPECT_FALSE(engine.isSuspended());

    badRaw->throwOnRelease = true;
    engine.releaseResources();
    EXPECT_FALSE(engine.getHostedPluginSlots().insertSlots().get(0)->prepared.load());
}

TEST(Teardown, DestroyWithLoadsInFlightDoesNotCrash)
{
    for (int round = 0; round < 5; ++round)
    {
        std::atomic<int> started { 0 }, sawCancel { 0 };
        auto engine = std::make_unique<TimbresProcessor>();
        engine->soundList().setScannerForTesting([&](const std::atomic<bool>& cancelled, bool) {
            ++started;
            // Runs until cancelled (bounded so a broken cancel fails instead of hanging);
            // a short bound let a loaded machine finish the job before the teardown.
            for (int i = 0; i < 10000 && !cancelled.load(); ++i)
                juce::Thread::sleep(1);
            if (cancelled.load())
                ++sawCancel;
            return true;
        });
        engine->soundList().requestSoundListRescan(true);
        engine->soundList().requestSoundListRescan(false);
        engine->prepareToPlay(48000.0, 64);
        auto weakToken = static_cast<LibraryTimbreLoaderEngine&>(*engine).getLibraryCancelFlag();
        pumpUntil([&] { return started.load() > 0; }, 2000);
        engine.reset(); // cancels, waits for the running job, discards its result
        EXPECT_TRUE(weakToken->load());
        EXPECT_GE(sawCancel.load(), 1);
        pumpFor(20); // any posted completion finds the engine gone
    }
}

TEST(Teardown, NeverPreparedEngineReleasesCleanly)
{
    auto engine = std::make_unique<TimbresProcessor>();
    engine->releaseResources();
    engine.reset();
    SUCCEED();
}

TEST(Library, OnlyTheNewestScanIsInstalled)
{
    TimbresProcessor engine;
    engine.soundList().setScannerForTesting([](const std::atomic<bool>&, bool) { juce::Thread::sleep(5); return true; });
    engine.soundList().setLibraryRoot(juce::File::getSpecialLocation(juce::File::tempDirectory));
    EXPECT_FALSE(engine.soundList().isScanned());
    EXPECT_TRUE(engine.isBusyLoading());
    engine.soundList().requestSoundListRescan(true);
    ASSERT_TRUE(pumpUntil([&] { return engine.soundList().isScanned(); }));
    EXPECT_FALSE(engine.isBusyLoading());
}

struct SizeCase
{
    double rate;
    int block;
};

class PreparedBufferSizes : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(PreparedBufferSizes, EveryBufferIsSizedForTheBlock)
{
    const auto c = GetParam();
    TimbresProcessor engine;
    engine.prepareToPlay(c.rate, c.block);
    const auto s = engine.getPreparedSizes();
    const int L = std::max(8192, c.block);
    EXPECT_EQ(s.scratchSamples, L);
    EXPECT_EQ(s.sourceSamples, L);
    EXPECT_EQ(s.reverbSendSamples, L);
    // The channel DSP block is the rotary's delay: 20 ms plus the block and 8.
    EXPECT_EQ(s.dspBlockSamples, std::max(128, (int) std::ceil(0.02 * c.rate) + c.block + 8));
    EXPECT_GE(s.instrumentScratchChannels, 8);
    EXPECT_GE(s.insertScratchChannels, 8);
    EXPECT_EQ(s.delaySamples, c.block + (int) (0.6 * c.rate));
    engine.releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Engine, PreparedBufferSizes,
                         ::testing::Values(SizeCase { 44100.0, 64 }, SizeCase { 48000.0, 512 }, SizeCase { 96000.0, 16384 },
                                           SizeCase { 48000.0, 333 }));
