#include "master/BrevoxProcessor.h"
#include "master/MasterLimiter.h"
#include "master/MasterProcessor.h"

#include <benchmark/benchmark.h>

#include <vector>

// Cost of the master bus as a fraction of the real-time budget of one block
// ("block_fraction": 0.03 = 3 % of the block's duration on one core).
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

void setBlockFraction(benchmark::State& state)
{
    state.counters["block_fraction"] = benchmark::Counter((double) state.iterations() * block / rate,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Loud noise keeps the limiter reducing and its interpolators running on every sample.
std::vector<juce::AudioBuffer<float>> loudBlocks(int count)
{
    juce::Random rng(3);
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int b = 0; b < count; ++b)
    {
        juce::AudioBuffer<float> buf(2, block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buf.setSample(ch, i, (rng.nextFloat() * 2.0f - 1.0f) * 2.0f);
        blocks.push_back(std::move(buf));
    }
    return blocks;
}

void BM_MasterPlusBrevoxWorstCase(benchmark::State& state)
{
    MasterProcessor master;
    BrevoxProcessor brevox;
    master.setAutoEqEnabled(true);
    master.setPunchEnabled(true);
    master.setMasterDb(6.0f);
    brevox.setBypassed(false);
    master.prepareToPlay(rate, block);
    brevox.prepareToPlay(rate, block);
    const auto source = loudBlocks(64);
    juce::AudioBuffer<float> buf(2, block);
    juce::MidiBuffer midi;
    size_t k = 0;
    for (auto _ : state)
    {
        buf.makeCopyOf(source[k++ & 63], true);
        master.processBlock(buf, midi);
        brevox.processBlock(buf, midi);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    if (master.getGainReductionDb() > -1.0f)
        state.SkipWithError("limiter was not reducing");
    setBlockFraction(state);
}
BENCHMARK(BM_MasterPlusBrevoxWorstCase);

void BM_LimiterAlwaysActive(benchmark::State& state)
{
    MasterLimiter lim;
    lim.prepare(rate);
    const auto source = loudBlocks(64);
    juce::AudioBuffer<float> buf(2, block);
    size_t k = 0;
    for (auto _ : state)
    {
        buf.makeCopyOf(source[k++ & 63], true);
        lim.process(buf);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    setBlockFraction(state);
}
BENCHMARK(BM_LimiterAlwaysActive);

void BM_MasterQuietSignal(benchmark::State& state)
{
    MasterProcessor master;
    master.prepareToPlay(rate, block);
    juce::AudioBuffer<float> source(2, block), buf(2, block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            source.setSample(ch, i, 0.05f * std::sin(0.01f * (float) i));
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buf.makeCopyOf(source, true);
        master.processBlock(buf, midi);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    setBlockFraction(state);
}
BENCHMARK(BM_MasterQuietSignal);
} // namespace

BENCHMARK_MAIN();
