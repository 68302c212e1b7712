// CPU per 256-frame host block at 48 kHz of a piano voice set with 64
// sounding voices, on a synthetic bank (no piano file needed).
#include "nord/engine/piano/NordPianoVoiceSet.h"
#include "tests/nord/engine/piano/SyntheticPianoBank.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
void PianoVoices64(benchmark::State& state)
{
    auto bank = std::make_shared<SyntheticPianoBank>();
    bank->strokeSeconds = 600.0; // long enough that no voice ends while measured
    bank->build();
    NordPianoVoiceSet set;
    set.prepare(48000.0, 256);
    set.setBank(bank);
    set.setParameters({});
    for (int i = 0; i < 64; ++i)
        set.noteOn(30 + i, 0.8f, 1.0f);
    std::vector<float> l(256), r(256);
    for (auto _ : state)
    {
        set.render(l.data(), r.data(), 256);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["voices"] = set.activeVoiceCount();
}
BENCHMARK(PianoVoices64);
} // namespace

BENCHMARK_MAIN();
