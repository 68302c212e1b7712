// CPU per 256-frame host block at 48 kHz of a piano voice set with 64
// sounding voices, on a synthetic bank (no piano file needed).
#include "nord/PianoVoicesBenchLoop.h"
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
    runPianoVoices64(state, bank);
}
BENCHMARK(PianoVoices64);
} // namespace

BENCHMARK_MAIN();
