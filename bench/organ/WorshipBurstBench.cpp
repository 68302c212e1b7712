#include "organ/TavrelOrganLayer.h"
#include "bench/organ/OrganBenchSupport.h"
#include "support/SoakPatternMidi.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// The worship hybrid alone through the organ layer, as the engine's soak
// plays it on one channel (default registration, rotary stopped, 128 frames
// at 48 kHz): four seconds of 20 notes a second with the sustain pedal going
// down and up every 1.7 s, then one block of 1,500 messages (375 note-ons,
// 375 note-offs, 375 CC1 and 375 pitch bends of random keys 36-96, spread
// over the block) and the three blocks after it. Each iteration plays it all
// from a fresh layer, so "Time" is of the whole run; for the cost of the
// burst and the blocks after it alone, run one iteration under callgrind:
//   valgrind --tool=callgrind --toggle-collect='*worshipBurstBlock*'
//     --toggle-collect='*worshipAfterBurstBlock*' bench_organ
//     --benchmark_filter=WorshipHybridSoakBurst --benchmark_min_time=1x
// (one command line) and read each function's inclusive cost per call.
namespace
{
using namespace tavreldaw::organ;

using tavrel::bench::soakFrames;
using tavrel::bench::soakRate;

std::vector<juce::MidiBuffer> soakShapedPlaying(std::uint32_t seed)
{
    const int blocks = (int) (4.0 * soakRate / soakFrames);
    return tavrel::bench::soakMidi(tavrel::bench::soakPlaying(blocks + 4, seed, { { tavrel::bench::soakBlockStart(blocks), 1500 } }));
}

// Out of line and counting in their own variables, so callgrind can count
// each alone (identical bodies would be folded into one function).
volatile int worshipBursts = 0, worshipAfterBursts = 0;

__attribute__((noinline)) void worshipBurstBlock(TavrelOrganLayer& layer, juce::AudioBuffer<float>& out,
                                                 const juce::MidiBuffer& midi, juce::AudioBuffer<float>& space)
{
    worshipBursts = worshipBursts + 1;
    layer.process(out, midi, &space);
}

__attribute__((noinline)) void worshipAfterBurstBlock(TavrelOrganLayer& layer, juce::AudioBuffer<float>& out,
                                                      const juce::MidiBuffer& midi, juce::AudioBuffer<float>& space)
{
    worshipAfterBursts = worshipAfterBursts + 1;
    layer.process(out, midi, &space);
}

void BM_WorshipHybridSoakBurst(benchmark::State& state)
{
    const auto playing = soakShapedPlaying(1);
    const std::size_t burst = playing.size() - 4;
    juce::AudioBuffer<float> out(2, soakFrames), space(2, soakFrames);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto layer = std::make_unique<TavrelOrganLayer>();
        TavrelOrganConfig config;
        config.sampleRate = soakRate;
        config.maxBlock = TavrelOrganConfig::kMaximumBlock;
        config.seed = (0x9E3779B97F4A7C15ull * 5u) ^ kLayerSeed;
        config.family = 3;
        if (!layer->prepare(config))
        {
            state.SkipWithError("prepare failed");
            return;
        }
        layer->setParameter(44, 0.0f); // rotary stopped, the channel's default
        layer->setParameter(45, 0.0f);
        layer->setAttackRelease(0.003f, 0.55f);
        state.ResumeTiming();
        for (std::size_t b = 0; b < playing.size(); ++b)
        {
            space.clear();
            if (b == burst)
                worshipBurstBlock(*layer, out, playing[b], space);
            else if (b > burst)
                worshipAfterBurstBlock(*layer, out, playing[b], space);
            else
                layer->process(out, playing[b], &space);
        }
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
}
} // namespace

BENCHMARK(BM_WorshipHybridSoakBurst)->Unit(benchmark::kMillisecond);
