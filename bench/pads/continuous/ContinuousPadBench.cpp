#include "pads/PadProcessor.h"
#include "support/AllocationProbe.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// CPU per audio block of the continuous pad while it crossfades without pause:
// the key moves C -> C# -> G -> C every 0.8 s, so two or three voices always
// sound, one of them (C#) read a semitone faster than its sample through the
// windowed sinc. "block_fraction" is the share of one block's real-time budget
// on one core (0.01 = 1 %); "allocations" counts heap allocations per block on
// the audio thread (it must stay 0).
namespace
{
constexpr double rate = 48000.0;

std::shared_ptr<juce::AudioBuffer<float>> padTone(double hz)
{
    auto b = std::make_shared<juce::AudioBuffer<float>>(2, (int) rate * 8);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b->getNumSamples(); ++i)
            b->setSample(c, i, 0.4f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * hz * (i + 13 * c) / rate));
    return b;
}

void BM_ContinuousPadCrossfading(benchmark::State& state)
{
    const int block = (int) state.range(0);
    PadProcessor pad;
    pad.prepareToPlay(rate, block);
    pad.installSample('C', padTone(261.63), rate, (int) rate, (int) rate * 7, pad.getGeneration());
    pad.installSample('G', padTone(392.0), rate, (int) rate, (int) rate * 7, pad.getGeneration());
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const int blocksPerKey = (int) (0.8 * rate / block);
    const int keys[] = { 0, 1, 7 };
    long blocks = 0;
    pad.currentTone.store(0);
    for (int b = 0; b < (int) (2.0 * rate / block); ++b) // C at full level before the clock starts
        pad.processBlock(buffer, midi);
    tavreltest::AllocationProbe probe;
    for (auto _ : state)
    {
        if (++blocks % blocksPerKey == 0)
            pad.currentTone.store(keys[(blocks / blocksPerKey) % 3]);
        pad.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["allocations"] = benchmark::Counter((double) probe.count() / (double) std::max(1L, blocks));
    state.counters["block_fraction"] = benchmark::Counter((double) state.iterations() * block / rate,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (buffer.getMagnitude(0, 0, block) < 1.0e-3f)
        state.SkipWithError("the pad was not sounding");
}
BENCHMARK(BM_ContinuousPadCrossfading)->Arg(128)->Arg(512);
} // namespace

BENCHMARK_MAIN();
