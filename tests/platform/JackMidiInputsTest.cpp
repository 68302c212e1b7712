// The program's JACK MIDI inputs on a real JACK server, with a keyboard the
// test plugs in as a JACK client.
#include "platform/JackMidiInputs.h"
#include "support/JackMidiDevice.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace
{
// Messages the inputs delivered, read on the test's thread.
struct Received
{
    void add(const juce::MidiMessage& m)
    {
        const std::lock_guard<std::mutex> guard(lock);
        notes.push_back(m.isNoteOn() ? m.getNoteNumber() : -1);
    }
    bool hasNote(int note)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return std::find(notes.begin(), notes.end(), note) != notes.end();
    }
    std::mutex lock;
    std::vector<int> notes;
};

// Plays `note` until it arrives (a key played before the connection stands is
// lost, as on a real cable); false when it never did within the time.
bool playUntilHeard(tavreltest::JackMidiDevice& keyboard, int port, int note, Received& received, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        keyboard.play(port, 0x90, (std::uint8_t) note, 100);
        if (tavreltest::pumpUntil([&] { return received.hasNote(note); }, 100))
            return true;
    }
    return false;
}
} // namespace

// A keyboard whose port goes and comes back under the same name at once (a
// quick re-plug, a bridge restarted): while it is gone the input says so, and
// once it is back its keys arrive again without anyone opening it anew.
TEST(JackMidiInputs, ASourceThatComesBackUnderItsNameIsConnectedAgain)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    if (!server.isRunning())
        GTEST_SKIP() << "jackd is not available";
    tavreltest::JackMidiDevice keyboard("Teclado Volta");
    ASSERT_TRUE(keyboard.ok());
    int port = keyboard.addOutput("midi_out");
    ASSERT_GE(port, 0);

    Received received;
    JackMidiInputs inputs([&](int, const juce::MidiMessage& m) { received.add(m); });
    const auto sources = inputs.listSources();
    ASSERT_EQ(sources.size(), 1u);
    const auto id = sources[0].identifier;
    ASSERT_GE(inputs.open(id), 0);
    EXPECT_TRUE(inputs.isConnected(id));
    ASSERT_TRUE(playUntilHeard(keyboard, port, 60, received, 3000));

    keyboard.removeOutput(port);
    EXPECT_FALSE(inputs.isConnected(id)) << "the port is gone";
    EXPECT_GE(inputs.slotOf(id), 0) << "the input stays open for its keyboard";
    port = keyboard.addOutput("midi_out");
    ASSERT_GE(port, 0);

    EXPECT_TRUE(tavreltest::pumpUntil([&] { return inputs.isConnected(id); }, 1000))
        << "not connected a second after the port came back";
    EXPECT_TRUE(playUntilHeard(keyboard, port, 64, received, 1000)) << "the keyboard is not heard again";
}

// A keyboard plugged in while an input is open is told to the owner at once,
// on the message thread: it need not wait for a poll.
TEST(JackMidiInputs, TellsTheOwnerWhenASourceComesOrGoes)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    if (!server.isRunning())
        GTEST_SKIP() << "jackd is not available";
    tavreltest::JackMidiDevice first("Teclado Um");
    ASSERT_TRUE(first.ok());
    ASSERT_GE(first.addOutput("out"), 0);

    int told = 0;
    JackMidiInputs inputs([](int, const juce::MidiMessage&) {}, [&] { ++told; });
    ASSERT_EQ(inputs.listSources().size(), 1u);
    tavreltest::pumpFor(200);
    EXPECT_EQ(told, 0) << "nothing changed yet";

    tavreltest::JackMidiDevice second("Teclado Dois");
    ASSERT_TRUE(second.ok());
    const int port = second.addOutput("out");
    ASSERT_GE(port, 0);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return told == 1; }, 1000)) << "a new keyboard was not told";
    ASSERT_EQ(inputs.listSources().size(), 2u);

    second.removeOutput(port);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return told == 2; }, 1000)) << "a keyboard unplugged was not told";
}
