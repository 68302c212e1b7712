// What the program costs while it sits idle with no sound, past start-up,
// on a JACK server: measured in the server's own cycles rather than in wall
// time, so that a loaded machine (which delays the test's reading, not the
// server's clock) does not change the figure much.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace programrun;

namespace
{
// A client of the test's own that counts the server's cycles.
class CycleCounter
{
public:
    CycleCounter()
    {
        client = jack_client_open("tavreltest-ciclos", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        jack_set_process_callback(
            client,
            [](jack_nframes_t frames, void* self) {
                static_cast<CycleCounter*>(self)->frames.fetch_add(frames);
                return 0;
            },
            this);
        // The server tells every client of each cycle it missed (the
        // program's audio client wakes for each); a loaded machine misses many.
        jack_set_xrun_callback(
            client,
            [](void* self) {
                static_cast<CycleCounter*>(self)->missed.fetch_add(1);
                return 0;
            },
            this);
        if (jack_activate(client) != 0)
        {
            jack_client_close(client);
            client = nullptr;
        }
    }
    ~CycleCounter()
    {
        if (client != nullptr)
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
    bool ok() const { return client != nullptr; }
    // Seconds of audio the server has run since the counter started.
    double serverSeconds() const
    {
        return client != nullptr ? (double) frames.load() / jack_get_sample_rate(client) : 0.0;
    }
    double cycles() const { return client != nullptr ? (double) frames.load() / jack_get_buffer_size(client) : 0.0; }
    long long missedCycles() const { return missed.load(); }

private:
    jack_client_t* client = nullptr;
    std::atomic<std::uint64_t> frames { 0 };
    std::atomic<long long> missed { 0 };
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Times each thread went to sleep of its own accord (a wake-up each), by
// thread id, with the thread's name.
std::map<std::string, std::pair<std::string, long long>> sleepsByThread(pid_t pid)
{
    std::map<std::string, std::pair<std::string, long long>> result;
    const juce::File tasks("/proc/" + juce::String(pid) + "/task");
    for (const auto& task : tasks.findChildFiles(juce::File::findDirectories, false))
    {
        const auto status = readAll(task.getChildFile("status").getFullPathName().toStdString());
        std::istringstream lines(status);
        std::string line, name;
        long long sleeps = 0;
        while (std::getline(lines, line))
        {
            if (line.rfind("Name:", 0) == 0)
                name = juce::String(line.substr(5)).trim().toStdString();
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                sleeps = std::stoll(line.substr(24));
        }
        result[task.getFileName().toStdString()] = { name, sleeps };
    }
    return result;
}

struct IdleCost
{
    double coreShare = 0.0;     // CPU time per second of the server's audio
    double wakeUpsPerCycle = 0; // of all threads together, per server cycle, less the missed-cycle notices
    long long missed = 0;       // cycles the server reported missed meanwhile
    juce::String busiest;       // the threads that woke most, for the report
};

IdleCost measure(pid_t pid, const CycleCounter& counter, int serverMs)
{
    const auto cpu0 = processCpuSeconds(pid);
    const auto sleeps0 = sleepsByThread(pid);
    const auto seconds0 = counter.serverSeconds(), cycles0 = counter.cycles();
    const auto missed0 = counter.missedCycles();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)(serverMs * 4);
    while (counter.serverSeconds() - seconds0 < serverMs / 1000.0 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto cpu1 = processCpuSeconds(pid);
    const auto sleeps1 = sleepsByThread(pid);
    const auto seconds = counter.serverSeconds() - seconds0, cycles = counter.cycles() - cycles0;
    const auto missed = counter.missedCycles() - missed0;

    IdleCost cost;
    long long total = 0;
    std::vector<std::pair<long long, std::string>> perThread;
    for (const auto& [id, entry] : sleeps1)
    {
        const auto before = sleeps0.count(id) != 0 ? sleeps0.at(id).second : 0;
        total += entry.second - before;
        perThread.push_back({ entry.second - before, entry.first + " (" + id + ")" });
    }
    std::sort(perThread.rbegin(), perThread.rend());
    for (size_t i = 0; i < perThread.size() && i < 6; ++i)
        cost.busiest << perThread[i].second << ": " << juce::String(perThread[i].first) << "; ";
    cost.coreShare = seconds > 0.0 ? (cpu1 - cpu0) / seconds : 1.0;
    cost.missed = missed;
    cost.wakeUpsPerCycle = cycles > 0.0 ? (double) std::max(0LL, total - missed) / cycles : 1.0e9;
    return cost;
}
} // namespace

// Idle on the main window with no sound (past the start, the splash gone),
// the program wakes not much more often than its audio thread must, once per
// server cycle: no thread polls, no client of its own other than the audio
// device's runs in the server's cycles, silent meters rest off the window's
// frames, the window's frame timer rests while nothing listens or paints, and
// the window-event pump looks only when the message loop runs out of work.
// (The framework's frame timer alone, 100 times a second under Xvfb, cost
// more than one wake-up per cycle; with it and the meters on it the program
// woke about 3.2 times per cycle, and a JACK MIDI input thread that polled
// every millisecond, two idle clients in the cycles and a timer per meter
// once made it about 8.)
// The CPU time per second of server time is measured alongside and
// reported: the same work costs more CPU time on a machine busy with other
// work, so that figure is not checked here. The best of three stretches of
// 2 s of server time counts.
TEST_F(ProgramRun, IdleWakesLittleMoreThanOncePerAudioCycle)
{
    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    CycleCounter counter;
    ASSERT_TRUE(counter.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(4000)); // the splash has gone, the engine has loaded

    IdleCost best { 1.0, 1.0e9, 0, {} };
    juce::String stretches;
    for (int i = 0; i < 3; ++i)
    {
        const auto cost = measure(program.processId(), counter, 2000);
        stretches << juce::String(cost.coreShare * 100.0, 2) << " % / " << juce::String(cost.wakeUpsPerCycle, 2)
                  << " wake-ups per cycle (" << juce::String(cost.missed) << " missed cycles) [" << cost.busiest
                  << "]\n";
        best.coreShare = std::min(best.coreShare, cost.coreShare);
        best.wakeUpsPerCycle = std::min(best.wakeUpsPerCycle, cost.wakeUpsPerCycle);
    }
    RecordProperty("idle_core_percent", juce::String(best.coreShare * 100.0, 2).toStdString());
    RecordProperty("idle_wakeups_per_cycle", juce::String(best.wakeUpsPerCycle, 2).toStdString());
    std::cout << "idle cost per stretch (CPU time per second of server time / wake-ups per cycle):\n"
              << stretches << std::flush;
    EXPECT_LT(best.wakeUpsPerCycle, 2.0) << stretches;

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}
