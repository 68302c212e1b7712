// CPU of one 256-frame block at 48 kHz for each stage organ model with ten keys
// held (all nine drawbars out, vibrato and percussion on), rendered as the
// render loop renders it.
#include "engine/stageorgan/StageOrganBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

namespace
{
void stageOrganBlock(benchmark::State& state)
{
    const int model = (int) state.range(0);
    StageOrganBank bank;
    bank.prepare(48000.0);
    tavreldaw::nord::Stage4OrganSection s;
    s.layers[0].model = model;
    s.layers[0].drawbars = { 8, 8, 8, 8, 8, 8, 8, 8, 8 };
    s.layers[0].vibratoOn = 1;
    s.layers[0].percussionOn = 1;
    bank.apply(0, s, 0, true);
    auto& ch = bank.channel(0);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer keys, none;
    for (int k = 0; k < 10; ++k)
        keys.addEvent(juce::MidiMessage::noteOn(1, 48 + 3 * k, (juce::uint8) 100), 0);
    ch.render(buffer, keys, 256, false);
    for (int i = 0; i < 200; ++i) // past the queues and the attacks
        ch.render(buffer, none, 256, false);
    for (auto _ : state)
    {
        buffer.clear();
        benchmark::DoNotOptimize(ch.render(buffer, none, 256, false));
        benchmark::ClobberMemory();
    }
    // Share of real time one block takes: 256 frames last 5.333 ms at 48 kHz.
    state.counters["block_us"] =
        benchmark::Counter((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    static const char* names[] = { "B3", "Vox", "Farfisa", "Pipe 1", "Pipe 2", "B3 Bass" };
    state.SetLabel(names[model]);
}
} // namespace

BENCHMARK(stageOrganBlock)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
