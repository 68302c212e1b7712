// CPU per block of the synth pad at 48 kHz with all 24 voices sounding (and
// with a steal on every block), the effects running, for the factory program
// with two layers and one with three. Counter: heap allocations per block
// (must be 0).
#include "pads/PadSynthProcessor.h"
#include "support/AllocationProbe.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// args: block size, program, steal a voice every block (0/1)
void BM_PadSynthBlock(benchmark::State& state)
{
    const int block = (int) state.range(0);
    auto p = std::make_unique<PadSynthProcessor>();
    p->setCurrentProgram((int) state.range(1));
    p->setEngineEnabled(true);
    p->prepareToPlay(48000.0, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    for (int n = 0; n < 24; ++n)
        midi.addEvent(juce::MidiMessage::noteOn(1, 36 + n * 2, (juce::uint8) 100), 0);
    p->processBlock(buffer, midi);
    // Into the sustain stage of every layer before measuring.
    midi.clear();
    for (int i = 0; i < (int) (3.0 * 48000 / block); ++i)
        p->processBlock(buffer, midi);

    const bool steal = state.range(2) != 0;
    int next = 0;
    long allocations = 0, blocks = 0;
    for (auto _ : state)
    {
        midi.clear();
        if (steal)
            midi.addEvent(juce::MidiMessage::noteOn(1, 36 + (next++ % 48), (juce::uint8) 100), block / 2);
        tavreltest::AllocationProbe probe;
        p->processBlock(buffer, midi);
        allocations += probe.count();
        ++blocks;
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["voices"] = 24;
    state.counters["allocs_per_block"] = blocks > 0 ? (double) allocations / (double) blocks : 0.0;
    state.counters["cpu_pct_of_block"] = benchmark::Counter(
        (double) block / 48000.0 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_PadSynthBlock)
    ->ArgNames({ "block", "program", "steal" })
    ->Args({ 256, 3, 0 })
    ->Args({ 256, 3, 1 })
    ->Args({ 256, 7, 0 })
    ->Args({ 64, 3, 0 })
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
