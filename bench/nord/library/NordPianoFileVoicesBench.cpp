// CPU per 256-frame host block at 48 kHz of a piano voice set with 64
// sounding voices playing a decoded piano file (strokes decoded frame by frame
// from the file's coded blocks), to compare with the synthetic-bank figure.
#include "nord/engine/NordNpnoPianoBank.h"
#include "nord/PianoVoicesBenchLoop.h"
#include "tests/nord/engine/NpnoTestWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Twelve sampled keys, one looping 1-second stereo stroke each, whose loop
// hardly decays, so no voice ends while measured.
std::shared_ptr<tavreldaw::nord::NpnoBank> loopingPianoFile()
{
    const double rate = 43402.34375 * std::exp2(-373.0 / 1200.0);
    nordtest::PianoFile f;
    for (int k = 0; k < 128; ++k)
        f.keyMap[k] = (std::int8_t) (30 + 6 * std::clamp((k - 27) / 6, 0, 11));
    for (int z = 0; z < 12; ++z)
    {
        nordtest::PianoStroke s;
        s.sampleKey = 30 + 6 * z;
        const double hz = 440.0 * std::exp2((s.sampleKey - 69) / 12.0);
        for (int i = 0; i < (int) rate; ++i)
        {
            const auto x = (std::int32_t) std::lround(1200.0 * std::sin(2.0 * M_PI * hz * i / rate) + 300.0 * std::sin(6.0 * M_PI * hz * i / rate));
            s.samples[0].push_back(x);
            s.samples[1].push_back(-x);
        }
        s.loopStart = (std::uint32_t) rate / 2;
        s.loopLength = (std::uint32_t) rate / 2;
        s.loopGainRaw = (1u << 23) - 1u;
        f.strokes.push_back(s);
    }
    const auto bytes = f.bytes();
    auto bank = std::make_shared<tavreldaw::nord::NpnoBank>();
    bank->loadFromMemory(bytes.data(), bytes.size(), "Bench.npno");
    return bank;
}

void PianoFileVoices64(benchmark::State& state)
{
    runPianoVoices64(state, std::make_shared<tavreldaw::nord::NordNpnoPianoBank>(loopingPianoFile()));
}
BENCHMARK(PianoFileVoices64);
} // namespace

BENCHMARK_MAIN();
