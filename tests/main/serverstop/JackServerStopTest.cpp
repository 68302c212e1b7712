// The JACK server under a running audio host quits and comes back, again and
// again: the program must never abort while the framework's JACK device is
// told of the shutdown, and must play again on the returned server each time.
// The cycles run in a child process (this binary again), so an abort is seen
// as a result instead of ending the test run.
#include "main/AudioHost.h"
#include "main/AudioSetupKeeper.h"
#include "main/DeviceCallbackPath.h"
#include "main/HeldDeviceManager.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace jackstoptest
{
constexpr const char* childFlag = "TAVRELTEST_JACK_STOP_CHILD";
constexpr int cycles = 40;

// Runs `work` on a helper thread while this (the message) thread keeps
// handling messages, as the program's does while a server goes away.
void runWhilePumping(const std::function<void()>& work)
{
    std::atomic<bool> done { false };
    std::thread helper([&] {
        work();
        done.store(true);
    });
    tavreltest::pumpUntil([&] { return done.load(); }, 30000);
    helper.join();
}

// The keeper's device watch. From a server's stop until the closed device
// is let go it runs far more often than the host's 1 s tick, so that over the
// cycles it meets the server's shutdown at every stage; after that, at a pace
// nearer the program's: with a scan (a client opened and closed) every few
// milliseconds while the server starts again, the JACK library now and then
// hangs in the scan's client close.
struct DeviceWatch : juce::Timer
{
    DeviceWatch(AudioSetupKeeper& k, juce::AudioDeviceManager& m) : keeper(k), manager(m) {}
    ~DeviceWatch() override { stopTimer(); }
    void watchClosely() { startTimer(7); }
    void timerCallback() override
    {
        keeper.watchDevice();
        if (manager.getCurrentAudioDevice() == nullptr && getTimerInterval() != 250)
            startTimer(250);
    }
    AudioSetupKeeper& keeper;
    juce::AudioDeviceManager& manager;
};

// The child's part: prints one line per cycle and the totals.
void stopAndStartTheServerUnderAHost()
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsEnv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataEnv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    tavreltest::JackDummyServer jack(48000, 128);
    TAVREL_SKIP_WITHOUT_JACK(jack);

    AudioHost host(false, nullptr);
    auto& keeper = *host.getAudioSetupKeeper();
    auto& path = host.getDeviceCallbackPath();
    // Playing: a JACK device calls the host back after the given time.
    const auto playsSince = [&](double sinceMs) {
        auto* device = host.getDeviceManager().getCurrentAudioDevice();
        return device != nullptr && device->getTypeName() == "JACK" && keeper.isDeviceRunning()
               && path.lastCallbackMs.load() > sinceMs;
    };
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return playsSince(0.0); }, 10000)) << "no JACK device at start";

    DeviceWatch watch(keeper, host.getDeviceManager());
    int lost = 0, reopened = 0;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        watch.watchClosely();
        runWhilePumping([&] { jack.stop(); });
        if (tavreltest::pumpUntil([&] { return !keeper.isDeviceRunning(); }, 5000))
            ++lost;
        // Stay away a little longer each cycle, so the reconnect attempts
        // fall at different moments.
        tavreltest::pumpFor(20 * (cycle % 8));

        bool started = false;
        runWhilePumping([&] { started = jack.start(); });
        ASSERT_TRUE(started) << "the server did not come back in cycle " << cycle;
        const double back = juce::Time::getMillisecondCounterHiRes();
        const bool plays = tavreltest::pumpUntil([&] { return playsSince(back); }, 15000);
        reopened += plays ? 1 : 0;
        std::cout << "cycle " << cycle << (plays ? " plays again after " : " SILENT after ")
                  << (int) (juce::Time::getMillisecondCounterHiRes() - back) << " ms" << std::endl;
    }
    std::cout << "cycles=" << cycles << " lost=" << lost << " reopened=" << reopened << std::endl;
    EXPECT_EQ(lost, cycles);
    EXPECT_EQ(reopened, cycles);
}


// Counts the blocks a device plays. Armed, it holds the device's stop when
// a driver thread (the JACK client's notice thread, told that its server
// quits) makes it, until let go: the program's own stop takes that long.
struct Blocks : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                          int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear(outputs[c], numSamples);
        ++count;
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override
    {
        if (juce::MessageManager::existsAndIsCurrentThread() || ! armed.exchange(false))
            return;
        told.store(true);
        const auto deadline = juce::Time::getMillisecondCounter() + 10000u;
        while (! letGo.load() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<int> count { 0 };
    std::atomic<bool> armed { false }, told { false }, letGo { false };
};

constexpr int letGoRounds = 12;

// The child's part: the held device manager alone on a JACK server that
// quits, its device deleted while the server's shutdown notice is still
// being handled on the device's client thread; the server's hang-up reaches
// that thread after the device is let go, every round.
void letTheDeviceGoBetweenTheServersTwoNotices()
{
    tavreltest::JackDummyServer jack(48000, 128);
    TAVREL_SKIP_WITHOUT_JACK(jack);
    HeldDeviceManager manager;
    manager.addAudioDeviceType(manager.wrap(
        std::unique_ptr<juce::AudioIODeviceType>(juce::AudioIODeviceType::createAudioIODeviceType_JACK())));
    manager.setCurrentAudioDeviceType("JACK", false);
    Blocks program;
    manager.setDirectCallback(&program);

    int told = 0, kept = 0;
    for (int round = 0; round < letGoRounds; ++round)
    {
        auto* type = manager.getCurrentDeviceTypeObject();
        ASSERT_NE(type, nullptr);
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] {
                type->scanForDevices();
                return ! type->getDeviceNames(false).isEmpty();
            },
            10000))
            << "round " << round << ": no JACK output listed";
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = type->getDeviceNames(false)[0];
        setup.inputDeviceName = {};
        setup.useDefaultOutputChannels = true;
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        ASSERT_EQ(manager.setAudioDeviceSetup(setup, true), juce::String()) << "round " << round;
        const int before = program.count.load();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return program.count.load() > before + 10; }, 5000))
            << "round " << round << ": the device does not play";

        program.told = false;
        program.letGo = false;
        program.armed = true;
        std::thread stopper([&] { jack.stop(); });
        const auto deadline = juce::Time::getMillisecondCounter() + 5000u;
        while (! program.told.load() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        told += program.told.load() ? 1 : 0;
        manager.closeAudioDevice();
        kept += manager.getKeptDeviceCount();
        program.letGo = true;
        stopper.join();
        // Once the client's thread is done with the hang-up, the device goes.
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] {
                manager.releaseKeptDevices();
                return manager.getKeptDeviceCount() == 0;
            },
            10000))
            << "round " << round << ": the deleted device is still kept";
        ASSERT_TRUE(jack.start()) << "round " << round;
    }
    std::cout << "rounds=" << letGoRounds << " told=" << told << " kept=" << kept << std::endl;
}

struct ChildRun
{
    bool started = false;
    bool hung = false;
    int status = 0;
    juce::String output;
    juce::String stacks; // of a hung child's threads, where a debugger is at hand
};

// A debugger's backtraces in short: one line per thread of its frames'
// function names (a library's unnamed frames as "?", the C library's inner
// ones left out), threads with the same stack given together, so that the
// whole picture fits a failure message.
juce::String compactStacks(const juce::String& gdbOutput)
{
    juce::StringArray order;
    std::map<juce::String, juce::StringArray> threadsByStack;
    juce::String thread, stack;
    const auto flush = [&] {
        if (thread.isEmpty())
            return;
        if (!threadsByStack.count(stack))
            order.add(stack);
        threadsByStack[stack].add(thread);
    };
    for (const auto& line : juce::StringArray::fromLines(gdbOutput))
    {
        if (line.startsWith("Thread "))
        {
            flush();
            // "Thread 13 (Thread 0x... (LWP 30944) "TavrelDAW voice"):" -> 13 "TavrelDAW voice"
            thread = line.fromFirstOccurrenceOf("Thread ", false, false).upToFirstOccurrenceOf(" ", false, false)
                     + " " + line.fromFirstOccurrenceOf("\"", true, false).upToLastOccurrenceOf("\"", true, false);
            stack.clear();
        }
        else if (line.startsWith("#") && thread.isNotEmpty())
        {
            auto frame = line.fromFirstOccurrenceOf(" ", false, false).trim(); // after "#12"
            if (frame.startsWith("0x"))
                frame = frame.fromFirstOccurrenceOf(" in ", false, false);
            frame = frame.upToFirstOccurrenceOf(" (", false, false);
            if (frame.startsWith("_")) // the C library's insides
                continue;
            stack << (stack.isEmpty() ? "" : " < ") << (frame == "??" ? "?" : frame);
        }
    }
    flush();
    juce::String out;
    for (const auto& key : order)
        out << "threads " << threadsByStack[key].joinIntoString(", ") << ":\n  " << key << "\n";
    return out;
}

// Every thread's stack of a hung child, so that a hang seen once in a long
// run says where it waits (empty without gdb).
juce::String stacksOf(pid_t pid)
{
    if (!juce::File("/usr/bin/gdb").existsAsFile())
        return {};
    juce::ChildProcess gdb;
    if (!gdb.start(juce::StringArray { "/usr/bin/gdb", "-p", juce::String(pid), "-batch", "-nx", "-ex",
                                       "thread apply all bt 30" }))
        return {};
    const auto text = gdb.readAllProcessOutput();
    gdb.waitForProcessToFinish(60000);
    return compactStacks(text);
}

// This binary again, running only the current test, with its output in a
// file. A child that has not ended within the time is taken as hung and
// ended with its process group; a server it left running is ended too.
ChildRun runThisTestInAChild(const juce::File& outputFile, int timeoutMs)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string program =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string out = outputFile.getFullPathName().toStdString();
    tavreltest::ScopedEnv child(childFlag, "1");
    const pid_t pid = tavreltest::spawnTied({ program, filter }, tavreltest::ChildActions()
                                                                   .newProcessGroup()
                                                                   .open(1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                                                   .dup2(1, 2));
    ChildRun run;
    run.started = pid > 0;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (run.started && ::waitpid(pid, &run.status, WNOHANG) != pid)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            run.hung = true;
            run.stacks = stacksOf(pid);
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &run.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (run.started)
        tavreltest::JackDummyServer::endAbandoned(); // a child that died or hung leaves its server behind
    run.output = outputFile.loadFileAsString();
    return run;
}
} // namespace jackstoptest

TEST(JackServerStop, HostNeverAbortsAndPlaysAgainEachTimeTheServerReturns)
{
    if (std::getenv(jackstoptest::childFlag) != nullptr)
    {
        jackstoptest::stopAndStartTheServerUnderAHost();
        return;
    }
    if (!juce::File("/usr/bin/jackd").existsAsFile())
        GTEST_SKIP() << "jackd2 is needed for a JACK server";

    tavreltest::TempDir dir;
    const auto run = jackstoptest::runThisTestInAChild(dir / "child.txt", 300000);
    ASSERT_TRUE(run.started);
    const auto tail = run.output.getLastCharacters(4000);
    ASSERT_FALSE(run.hung) << "the child hung; its threads:\n"
                           << run.stacks.getLastCharacters(12000) << "\nits output:\n"
                           << run.output.getLastCharacters(2000);
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "the child died by signal " << WTERMSIG(run.status) << ":\n" << tail;
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << tail;
    EXPECT_TRUE(run.output.contains("cycles=" + juce::String(jackstoptest::cycles)
                                    + " lost=" + juce::String(jackstoptest::cycles)
                                    + " reopened=" + juce::String(jackstoptest::cycles)))
        << tail;
}

// A JACK device deleted after its server's shutdown notice and before the
// server's hang-up reaches its client: the client's thread still calls the
// device at the hang-up, so the device must outlive that call, and the next
// server must play again.
TEST(JackServerStop, ADeviceLetGoBetweenTheServersTwoNoticesIsNeverCalledAfterwards)
{
    if (std::getenv(jackstoptest::childFlag) != nullptr)
    {
        jackstoptest::letTheDeviceGoBetweenTheServersTwoNotices();
        return;
    }
    if (!juce::File("/usr/bin/jackd").existsAsFile())
        GTEST_SKIP() << "jackd2 is needed for a JACK server";

    tavreltest::TempDir dir;
    const auto run = jackstoptest::runThisTestInAChild(dir / "child.txt", 180000);
    ASSERT_TRUE(run.started);
    const auto tail = run.output.getLastCharacters(4000);
    ASSERT_FALSE(run.hung) << "the child hung; its threads:\n"
                           << run.stacks.getLastCharacters(12000) << "\nits output:\n"
                           << run.output.getLastCharacters(2000);
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "the child died by signal " << WTERMSIG(run.status) << ":\n" << tail;
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << tail;
    // Every round the device was let go inside the shutdown notice, and kept.
    const auto rounds = juce::String(jackstoptest::letGoRounds);
    EXPECT_TRUE(run.output.contains("rounds=" + rounds + " told=" + rounds + " kept=" + rounds)) << tail;
}
