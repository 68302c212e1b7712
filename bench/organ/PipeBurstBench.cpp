#include "organ/TavrelOrganLayer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

// The pipe family alone through the organ layer, played as the soak plays its
// heaviest stretch: a few seconds of 20 notes a second with the sustain pedal
// going down and up every 1.7 s, then one block of 1,500 messages (375 note
// ons, 375 note offs, 375 CC1 and 375 pitch bends of random keys 36-96, spread
// evenly over the 128 frames) and the three blocks after it, where every key
// sounds or releases. One iteration plays the burst block and the three after
// it ("Time" reads as time per four blocks); the warm-up before it is not
// timed. For instruction counts run a few iterations under callgrind and
// count only the blocks themselves:
//   valgrind --tool=callgrind --toggle-collect='*pipeBurstBlock*'
//     --toggle-collect='*pipeAfterBurstBlock*' bench_organ
//     --benchmark_filter=PipeLayerBurstTwice
// (one command line; that one plays two iterations; read the inclusive cost
// of each function per call).
namespace
{
using namespace tavreldaw::organ;

constexpr double burstRate = 48000.0;
constexpr int burstFrames = 128;

// Blocks of MIDI: `seconds` of playing, then the burst block and three empty ones.
std::vector<juce::MidiBuffer> burstPerformance(double seconds)
{
    const int played = (int) (seconds * burstRate / burstFrames);
    std::vector<juce::MidiBuffer> out((size_t) played + 4);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> key(36, 96), velocity(40, 120), offset(0, burstFrames - 1);
    std::vector<std::pair<double, int>> releases; // when, key
    const double noteEvery = 1.0 / 20.0, blockSeconds = burstFrames / burstRate;
    double nextNote = 0.0;
    bool pedal = false;
    for (int b = 0; b < played; ++b)
    {
        const double t0 = b * blockSeconds, t1 = t0 + blockSeconds;
        auto& midi = out[(size_t) b];
        while (nextNote < t1)
        {
            const int k = key(random);
            midi.addEvent(juce::MidiMessage::noteOn(1, k, (juce::uint8) velocity(random)), offset(random));
            releases.emplace_back(nextNote + 0.15 + 0.35 * (random() % 100) / 100.0, k);
            nextNote += noteEvery;
        }
        for (auto it = releases.begin(); it != releases.end();)
            if (it->first < t1)
            {
                midi.addEvent(juce::MidiMessage::noteOff(1, it->second), offset(random));
                it = releases.erase(it);
            }
            else
                ++it;
        if ((int) (t1 / 1.7) != (int) (t0 / 1.7))
        {
            pedal = !pedal;
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, pedal ? 127 : 0), offset(random));
        }
    }
    auto& burst = out[(size_t) played];
    const int size = 1500;
    for (int i = 0; i < size; ++i)
    {
        const int k = key(random);
        const int at = i * burstFrames / size;
        switch (i % 4)
        {
            case 0: burst.addEvent(juce::MidiMessage::noteOn(1, k, (juce::uint8) velocity(random)), at); break;
            case 1: burst.addEvent(juce::MidiMessage::noteOff(1, k), at); break;
            case 2: burst.addEvent(juce::MidiMessage::controllerEvent(1, 1, k), at); break;
            default: burst.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + 40 * (k - 64)), at); break;
        }
    }
    return out;
}

// Out of line so callgrind can count them alone; each counts its calls in its
// own variable so the compiler does not fold the two into one.
volatile int pipeBursts = 0, pipeAfterBursts = 0;

__attribute__((noinline)) void pipeBurstBlock(TavrelOrganLayer& layer, juce::AudioBuffer<float>& out,
                                              const juce::MidiBuffer& midi)
{
    pipeBursts = pipeBursts + 1;
    layer.process(out, midi, nullptr);
}

__attribute__((noinline)) void pipeAfterBurstBlock(TavrelOrganLayer& layer, juce::AudioBuffer<float>& out,
                                                   const juce::MidiBuffer& midi)
{
    pipeAfterBursts = pipeAfterBursts + 1;
    layer.process(out, midi, nullptr);
}

void BM_PipeLayerBurst(benchmark::State& state)
{
    const auto blocks = burstPerformance(3.0);
    const size_t burst = blocks.size() - 4;
    auto layer = std::make_unique<TavrelOrganLayer>();
    TavrelOrganConfig config;
    config.sampleRate = burstRate;
    config.maxBlock = burstFrames;
    config.family = 2;
    if (!layer->prepare(config))
    {
        state.SkipWithError("prepare failed");
        return;
    }
    juce::AudioBuffer<float> out(2, burstFrames);
    for (auto _ : state)
    {
        state.PauseTiming();
        layer->setSuspended(true);
        layer->reset();
        layer->setSuspended(false);
        for (size_t b = 0; b < burst; ++b)
            layer->process(out, blocks[b], nullptr);
        state.ResumeTiming();
        pipeBurstBlock(*layer, out, blocks[burst]);
        for (size_t b = burst + 1; b < blocks.size(); ++b)
            pipeAfterBurstBlock(*layer, out, blocks[b]);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
}
} // namespace

BENCHMARK(BM_PipeLayerBurst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipeLayerBurst)->Name("BM_PipeLayerBurstTwice")->Iterations(2)->Unit(benchmark::kMicrosecond);
