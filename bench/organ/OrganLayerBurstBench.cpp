#include "organ/TavrelOrganLayer.h"
#include "support/SoakPatternMidi.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// One organ family alone through the organ layer (the pipe and the transistor
// families), played as the soak plays its heaviest stretch: a few seconds of 20 notes a second with the sustain pedal
// going down and up every 1.7 s, then one block of 1,500 messages (375 note
// ons, 375 note offs, 375 CC1 and 375 pitch bends of random keys 36-96, spread
// evenly over the 128 frames) and the three blocks after it, where every key
// sounds or releases. One iteration plays the burst block and the three after
// it ("Time" reads as time per four blocks); the warm-up before it is not
// timed. For instruction counts run a few iterations under callgrind and
// count only the blocks themselves:
//   valgrind --tool=callgrind --toggle-collect='*layerBurstBlock*'
//     --toggle-collect='*layerAfterBurstBlock*' bench_organ
//     --benchmark_filter=PipeLayerBurstTwice
// (or TransistorLayerBurstTwice)
// (one command line; that one plays two iterations; read the inclusive cost
// of each function per call).
namespace
{
using namespace tavreldaw::organ;

using tavrel::bench::soakFrames;
using tavrel::bench::soakRate;

// Blocks of MIDI: `seconds` of playing, then the burst block and three more.
std::vector<juce::MidiBuffer> layerBurstPerformance(double seconds)
{
    const int played = (int) (seconds * soakRate / soakFrames);
    return tavrel::bench::soakMidi(tavrel::bench::soakPlaying(played + 4, 7, { { tavrel::bench::soakBlockStart(played), 1500 } }));
}

// Out of line so callgrind can count them alone; each counts its calls in its
// own variable so the compiler does not fold the two into one.
volatile int layerBursts = 0, layerAfterBursts = 0;

__attribute__((noinline)) void layerBurstBlock(TavrelOrganLayer& layer, juce::AudioBuffer<float>& out,
                                              const juce::MidiBuffer& midi)
{
    layerBursts = layerBursts + 1;
    layer.process(out, midi, nullptr);
}

__attribute__((noinline)) void layerAfterBurstBlock(TavrelOrganLayer& layer, juce::AudioBuffer<float>& out,
                                                   const juce::MidiBuffer& midi)
{
    layerAfterBursts = layerAfterBursts + 1;
    layer.process(out, midi, nullptr);
}

void BM_OrganLayerBurst(benchmark::State& state, int family)
{
    const auto blocks = layerBurstPerformance(3.0);
    const size_t burst = blocks.size() - 4;
    auto layer = std::make_unique<TavrelOrganLayer>();
    TavrelOrganConfig config;
    config.sampleRate = soakRate;
    config.maxBlock = soakFrames;
    config.family = family;
    if (!layer->prepare(config))
    {
        state.SkipWithError("prepare failed");
        return;
    }
    juce::AudioBuffer<float> out(2, soakFrames);
    for (auto _ : state)
    {
        state.PauseTiming();
        layer->setSuspended(true);
        layer->reset();
        layer->setSuspended(false);
        for (size_t b = 0; b < burst; ++b)
            layer->process(out, blocks[b], nullptr);
        state.ResumeTiming();
        layerBurstBlock(*layer, out, blocks[burst]);
        for (size_t b = burst + 1; b < blocks.size(); ++b)
            layerAfterBurstBlock(*layer, out, blocks[b]);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
}
} // namespace

// Families: 1 transistor, 2 pipe.
BENCHMARK_CAPTURE(BM_OrganLayerBurst, pipe, 2)->Name("BM_PipeLayerBurst")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OrganLayerBurst, pipe, 2)->Name("BM_PipeLayerBurstTwice")->Iterations(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OrganLayerBurst, transistor, 1)->Name("BM_TransistorLayerBurst")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OrganLayerBurst, transistor, 1)
    ->Name("BM_TransistorLayerBurstTwice")
    ->Iterations(2)
    ->Unit(benchmark::kMicrosecond);
