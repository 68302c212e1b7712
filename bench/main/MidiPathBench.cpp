#include "main/MidiFedGraph.h"
#include "tests/support/StubProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

// The player's MIDI on its way to the instrument in the running program: a
// block's messages taken from the player's queue into the graph's block, the
// graph's MIDI input node, and the node behind it (which only takes them),
// for a block carrying a burst of N messages (the argument). The second
// argument picks the wiring: 0 the framework's MIDI input node, 1 the
// host's, each with one node behind it; 2 one host's node feeding two nodes
// (the instrument and the pad synth, as the program was wired), which the
// framework does by copying the buffer for the first; 3 a host's node for
// each of the two (as the program is wired). No sound is made, so this is
// the MIDI path's cost alone, against the 2.67 ms period of 128 frames at
// 48 kHz ("block_fraction").
namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 128;

struct TakesMidi : tavreltest::StubProcessor
{
    TakesMidi() : tavreltest::StubProcessor(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true)) {}
    bool acceptsMidi() const override { return true; }
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override { events = midi.getNumEvents(); }
    int events = 0;
};

void BM_MidiPathBurst(benchmark::State& state)
{
    const int burst = (int) state.range(0);
    double now = 1000.0;
    MidiBlockQueue queue([&now] { return now; });
    MidiFedGraph graph(queue);
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    const int wiring = (int) state.range(1);
    auto addInput = [&]() {
        std::unique_ptr<juce::AudioProcessor> input;
        if (wiring != 0)
            input = std::make_unique<MidiFedGraph::MidiInputNode>();
        else
            input = std::make_unique<IO>(IO::midiInputNode);
        return graph.addNode(std::move(input))->nodeID;
    };
    const int midiChannel = juce::AudioProcessorGraph::midiChannelIndex;
    const auto in = addInput();
    TakesMidi* takes = nullptr;
    for (int taker = 0; taker < (wiring >= 2 ? 2 : 1); ++taker)
    {
        auto takesOwned = std::make_unique<TakesMidi>();
        takes = takesOwned.get();
        const auto to = graph.addNode(std::move(takesOwned))->nodeID;
        graph.addConnection({ { wiring == 3 && taker > 0 ? addInput() : in, midiChannel }, { to, midiChannel } });
    }
    graph.setPlayConfigDetails(0, 2, rate, frames);
    graph.prepareToPlay(rate, frames);
    juce::AudioBuffer<float> audio(2, frames);
    juce::MidiBuffer none;
    const double blockMs = 1000.0 * frames / rate;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The burst sent over the block before this one, as a keyboard's
        // client delivers it: notes struck and released.
        for (int i = 0; i < burst; ++i)
        {
            juce::MidiMessage m = i % 2 == 0 ? juce::MidiMessage::noteOn(1, 36 + i % 61, (juce::uint8) 90)
                                             : juce::MidiMessage::noteOff(1, 36 + (i * 7) % 61);
            m.setTimeStamp(0.001 * (now + blockMs * i / burst));
            queue.addMessageToQueue(m);
        }
        now += blockMs;
        state.ResumeTiming();
        graph.processBlock(audio, none);
        benchmark::DoNotOptimize(takes->events);
    }
    state.counters["events"] = takes->events;
    state.counters["block_fraction"] = benchmark::Counter((double) state.iterations() * frames / rate,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    graph.releaseResources();
}
} // namespace

BENCHMARK(BM_MidiPathBurst)->ArgsProduct({ { 20, 500, 1500 }, { 0, 1, 2, 3 } })->Unit(benchmark::kMicrosecond);
