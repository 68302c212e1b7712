// CPU per 256-frame host block at 48 kHz of a synth voice set with 46 sounding
// notes: the voice set's own work (controls, LFO, envelopes, unison mixing,
// filter stage) around a stand-in sine oscillator, with the filter off and on,
// and with four-voice unison (184 voices).
#include "nord/engine/synth/NordSynthVoiceSet.h"
#include "tests/nord/engine/synth/NordSynthVoiceTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
void SynthVoices46(benchmark::State& state)
{
    auto p = synthtest::analogParameters();
    p.filter.on = state.range(0) != 0 ? 1 : 0;
    p.filter.cutoff = 3000.0f;
    p.filter.envAmount = 0.3f;
    p.lfoAmount = 0.4f;
    p.unisonMode = (int) state.range(1);
    auto set = synthtest::makeSet(p, 48000.0, 256);
    for (int i = 0; i < 46; ++i)
        set->noteOn(30 + i, 0.8f, 1.0f);
    std::vector<float> l(256), r(256);
    for (auto _ : state)
    {
        set->render(l.data(), r.data(), 256);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["voices"] = set->activeVoiceCount();
}
BENCHMARK(SynthVoices46)->Args({ 0, 0 })->Args({ 1, 0 })->Args({ 1, 3 });
} // namespace

BENCHMARK_MAIN();
