// The program's JACK MIDI inputs on a real JACK server, with a keyboard the
// test plugs in as a JACK client.
#include "platform/JackMidiInputs.h"
#include "support/JackMidiDevice.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::set<std::string> threadsOfThisProcess()
{
    std::set<std::string> ids;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        ids.insert(task.getFileName().toStdString());
    return ids;
}

// Times the threads of this process that are not among `others` went to
// sleep of their own accord (each sleep ends in a wake-up).
long long sleepsOfThreadsBut(const std::set<std::string>& others)
{
    long long total = 0;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    {
        if (others.count(task.getFileName().toStdString()) != 0)
            continue;
        // A thread that ends between the listing and the read reads as empty
        // (a stream reading it would throw).
        const auto status = task.getChildFile("status").loadFileAsString();
        for (const auto& line : juce::StringArray::fromLines(status))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.substring(24).trim().getLargeIntValue();
    }
    return total;
}

// Wake-ups a second of the threads that are not among `others`.
double wakeUpsPerSecond(const std::set<std::string>& others, int ms)
{
    const auto before = sleepsOfThreadsBut(others);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return (double) (sleepsOfThreadsBut(others) - before) / seconds;
}
} // namespace

// With keyboards listed but none opened, the inputs cost nothing while idle:
// no delivery thread polls, and the program's MIDI client is not in the
// server's cycles (each cycle would wake it). An opened keyboard's messages
// arrive; once it is closed the client leaves the cycles again.
TEST(JackMidiInputs, IdleWithNoInputOpenCostsNoWakeUps)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    TAVREL_SKIP_WITHOUT_JACK(server);
    tavreltest::JackMidiDevice keyboard("Teclado Teste");
    ASSERT_TRUE(keyboard.ok());
    const int port = keyboard.addOutput("midi_out");
    ASSERT_GE(port, 0);

    // What the test itself runs (the keyboard's client among it) is not counted.
    const auto testThreads = threadsOfThisProcess();
    std::mutex lock;
    std::vector<juce::MidiMessage> received;
    JackMidiInputs inputs([&](int, const juce::MidiMessage& m) {
        const std::lock_guard<std::mutex> guard(lock);
        received.push_back(m);
    });
    const auto sources = inputs.listSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].name, "Teclado Teste:midi_out");

    // A polling thread woke about 1000 times a second, a client in the
    // server's cycles 375.
    const auto idle = wakeUpsPerSecond(testThreads, 1000);
    EXPECT_LT(idle, 60.0) << "wake-ups a second with no input open";

    ASSERT_GE(inputs.open(sources[0].identifier), 0);
    keyboard.play(port, 0x90, 60, 100);
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (!received.empty())
                break;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        const std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_TRUE(received[0].isNoteOn() && received[0].getNoteNumber() == 60 && received[0].getVelocity() == 100);
    }

    inputs.close(sources[0].identifier);
    EXPECT_LT(inputs.slotOf(sources[0].identifier), 0);
    EXPECT_LT(wakeUpsPerSecond(testThreads, 1000), 60.0) << "wake-ups a second after the last input closed";
}
