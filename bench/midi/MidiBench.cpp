/*
 * Measures the MIDI mapping engine in two ways: the time its input path takes for each message,
 * and the delay until a mapped controller's value reaches a processor parameter. Both use a small
 * host that supplies a real message collector, one target processor and an event signalled when
 * the engine asks for an asynchronous update. Routes are added to the shared map state under its
 * lock, and the engine's update is run once before measuring. The first benchmark then runs that
 * update itself between timed stretches, while the second leaves it to a separate thread.
 * Individual times are sorted afterwards to give percentiles.
 */
#include "midi/LearnTargetResolver.h"
#include "midi/MidiLearn.h"
#include "midi/MidiLearnSession.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "support/FrameworkBenchMain.h"
#include "tests/support/StubProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

class BenchProcessor : public tavreltest::StubProcessor
{
public:
    BenchProcessor()
    {
        // addParameter takes ownership, so gain is only a view of it. With a range of 0 to 1 the
        // plain value equals the normalised one, which lets the latency benchmark compare get()
        // directly with value / 127.
        addParameter(gain = new juce::AudioParameterFloat("gain", "Gain", juce::NormalisableRange<float>(0.0f, 1.0f), 0.0f));
    }
    const juce::String getName() const override { return "Bench"; }
    juce::AudioParameterFloat* gain = nullptr;
};

// A host with a real player queue and a stand-in message thread that runs the
// engine's asynchronous update when woken.
class BenchHost : public MidiMapHost
{
public:
    // The collector must be given a sample rate before it receives its first message.
    BenchHost() { collector.reset(48000.0); }
    void log(const juce::String&) override {}
    void addMessageToPlayer(const juce::MidiMessage& m) override { collector.addMessageToQueue(m); }
    bool hasEngine() override { return true; }
    int engineInputChannelFor(const juce::String&) override { return 2; }
    // Only signals; the update itself runs wherever a benchmark calls it. The event resets itself
    // after a wait, so several signals before one wait lead to a single update.
    void triggerAsyncUpdate() override { wake.signal(); }
    juce::AudioProcessor* acquireTargetProcessor(int slot, int insert, juce::String& id) override
    {
        // Only slot 0 without an insert has a processor. The id returned with it is the same
        // string addRoute stores as pluginId, so the two must be changed together.
        if (slot != 0 || insert >= 0)
            return nullptr;
        id = "hosted:v2:bench";
        return &processor;
    }
    juce::MidiMessageCollector collector;
    juce::WaitableEvent wake;
    BenchProcessor processor;
};

// Maps one controller on channel 1 of the given source to the gain parameter. The map is changed
// and marked as changed under one hold of the lock; adding the same source and number again
// replaces the entry.
void addRoute(MidiMapEngine& engine, const MidiSource& s, int number)
{
    auto& st = engine.getState();
    const juce::ScopedLock sl(st.mapDataLock);
    MidiTargetRef t;
    t.slot = 0;
    t.id = "gain";
    t.name = "Gain";
    t.pluginId = "hosted:v2:bench";
    st.ccParameterMap[{ s.sourceId, 1, number, false, s.name }] = t;
    st.bumpCcMap();
}

juce::MidiMessage stamped(juce::MidiMessage m)
{
    // The collector places messages by comparing their timestamps with this same clock, in
    // seconds, so each message is stamped just before it is sent.
    m.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    return m;
}

// Cost of the MIDI handler per message over a mixed stream (unmapped notes,
// a mapped CC, sustain from two keyboards, expression), p50/p99 in microseconds.
// learnArmed 1: MIDI learn is armed with nothing selected, so every
// controller passes learn's button front end; 2: a parameter is selected, so
// every mappable message is also offered to the capture queue.
void midiHandlerPerMessage(benchmark::State& state, int learnArmed)
{
    BenchHost host;
    MidiMapEngine engine(host, nullptr, nullptr);
    LearnTargetSource graph;
    LearnTargetResolver resolver(engine.getState(), graph);
    MidiLearn learn(engine, resolver, graph, std::make_shared<std::atomic<bool>>(true));
    if (learnArmed > 0)
        learn.getSession().setMidiLearnArmed(true);
    if (learnArmed > 1)
        engine.getState().pendingLearnTargetSlot.store(0);
    const auto a = MidiSource::fromDevice("bench-a", "Keys A");
    const auto b = MidiSource::fromDevice("bench-b", "Keys B");
    for (int n = 1; n <= 40; ++n)
        addRoute(engine, a, n);
    // Runs the update once after the routes are in place, so that this work does not fall into the
    // first timed messages.
    engine.handleAsyncUpdate();

    std::vector<juce::MidiMessage> stream;
    // Gives 64 * 5 = 320 messages. Controllers 1 to 40 all have routes from device a, while 64
    // lies outside that range and has none.
    for (int i = 0; i < 64; ++i)
    {
        stream.push_back(juce::MidiMessage::noteOn(1, 40 + i % 24, (juce::uint8) 100));
        stream.push_back(juce::MidiMessage::controllerEvent(1, 1 + i % 40, i * 2));
        stream.push_back(juce::MidiMessage::controllerEvent(1, 64, (i % 2) * 127));
        stream.push_back(juce::MidiMessage::controllerEvent(1, 11, i));
        stream.push_back(juce::MidiMessage::noteOff(1, 40 + i % 24));
    }
    std::vector<double> samples;
    // Room for 1,048,576 samples, far above the 200,000 iterations, so storing a time never
    // reallocates; the capacity check below keeps that true for longer runs.
    samples.reserve(1 << 20);
    size_t i = 0;
    for (auto _ : state)
    {
        const auto m = stamped(stream[i % stream.size()]);
        // Devices alternate every eight messages: i = 0 to 7 come from a, 8 to 15 from b. Since
        // 320 is a multiple of 16, a given stream position always comes from the same device.
        const auto& src = (i & 8) != 0 ? b : a;
        const auto t0 = Clock::now();
        engine.getInputPath().handleMessageFrom(src, m);
        const auto t1 = Clock::now();
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        // No thread serves the wake event here, so the queued messages and the pending update are
        // cleared every 512 messages, with timing paused. Otherwise the collector would keep
        // filling up.
        if (++i % 512 == 0)
        {
            state.PauseTiming();
            juce::MidiBuffer drained;
            host.collector.removeNextBlockOfMessages(drained, 4096);
            engine.handleAsyncUpdate();
            state.ResumeTiming();
        }
    }
    std::sort(samples.begin(), samples.end());
    if (! samples.empty())
    {
        state.counters["p50_us"] = samples[samples.size() / 2];
        // With 200,000 samples this is index 198,000 of the sorted times.
        state.counters["p99_us"] = samples[(samples.size() * 99) / 100];
        state.counters["max_us"] = samples.back();
    }
}
void BM_MidiHandlerPerMessage(benchmark::State& state)
{
    midiHandlerPerMessage(state, 0);
}
BENCHMARK(BM_MidiHandlerPerMessage)->Iterations(200000)->UseRealTime();

void BM_MidiHandlerPerMessageLearnArmed(benchmark::State& state)
{
    midiHandlerPerMessage(state, (int) state.range(0));
}
BENCHMARK(BM_MidiHandlerPerMessageLearnArmed)->Arg(1)->Arg(2)->Iterations(200000)->UseRealTime();

// Delay from a mapped CC arriving on the MIDI thread to the parameter holding
// its value, with a stand-in message thread woken by the engine.
void BM_MappedCcToParameter(benchmark::State& state)
{
    BenchHost host;
    MidiMapEngine engine(host, nullptr, nullptr);
    const auto a = MidiSource::fromDevice("bench-a", "Keys A");
    addRoute(engine, a, 20);
    engine.handleAsyncUpdate();

    std::atomic<bool> running { true };
    // The 5 ms timeout lets the thread notice that running has turned false even if no signal
    // comes.
    std::thread messageThread([&] {
        while (running.load())
            if (host.wake.wait(5))
                engine.handleAsyncUpdate();
    });

    std::vector<double> samples;
    int value = 1;
    // Start picked up: the parameter sits where the knob starts.
    host.processor.gain->setValueNotifyingHost(0.0f);
    engine.getInputPath().handleMessageFrom(a, stamped(juce::MidiMessage::controllerEvent(1, 20, 0)));
    for (auto _ : state)
    {
        // Steps through 2, 3 and on to 127, then back to 1, so each value differs from the last
        // and the wait below cannot be met by the old one. Neighbouring values are 1/127, about
        // 0.0079, apart, far more than the tolerance of 1e-6.
        value = value % 127 + 1;
        const float expected = (float) value / 127.0f;
        const auto t0 = Clock::now();
        engine.getInputPath().handleMessageFrom(a, stamped(juce::MidiMessage::controllerEvent(1, 20, value)));
        // Ends only when the parameter holds the new value, so the time includes waking the other
        // thread as well as the engine's update.
        while (std::abs(host.processor.gain->get() - expected) > 1e-6f)
            std::this_thread::yield();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    running = false;
    // The flag is cleared before the signal, so a waiting thread wakes, may run one last update
    // and then leaves its loop. The join must come before engine and host go out of scope, because
    // the thread uses both by reference.
    host.wake.signal();
    messageThread.join();
    std::sort(samples.begin(), samples.end());
    if (! samples.empty())
    {
        state.counters["p50_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[(samples.size() * 99) / 100];
    }
}
BENCHMARK(BM_MappedCcToParameter)->Iterations(5000)->UseRealTime();
} // namespace

// Takes the place of BENCHMARK_MAIN, and the value returned by runWithFramework becomes the exit
// code.
int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
