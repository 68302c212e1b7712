// CPU per 128-frame block at 48 kHz of each reverb kind, with a sine send
// (and, for the second kind, once it has gone idle on a silent send).
#include "nord/engine/effects/NordReverb2Unit.h"
#include "nord/engine/effects/NordReverbUnit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kReverbBlock = 128;
constexpr double kReverbRate = 48000.0;

template <typename Unit>
void runReverbBlocks(benchmark::State& state, Unit& unit, float level)
{
    std::vector<float> left(kReverbBlock), right(kReverbBlock);
    int t = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kReverbBlock; ++i, ++t)
        {
            float l = level * std::sin(0.0576f * (float) (t % 10000));
            float r = -l;
            unit.process(l, r);
            left[(size_t) i] = l;
            right[(size_t) i] = r;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
}

// Arg: the voicing row 0..5 (type x 3 + tone).
void ReverbFirstKind(benchmark::State& state)
{
    auto u = std::make_unique<NordReverbUnit>();
    u->prepare(kReverbRate);
    u->setVariation((int) state.range(0));
    runReverbBlocks(state, *u, 0.5f);
}
BENCHMARK(ReverbFirstKind)->Arg(0)->Arg(5);

// Args: size 0..4, form; the last run has a silent send (idle network).
void ReverbSecondKind(benchmark::State& state)
{
    auto u = std::make_unique<NordReverb2Unit>();
    u->prepare(kReverbRate);
    u->setType((int) state.range(0), 0, (int) state.range(1));
    runReverbBlocks(state, *u, state.range(2) != 0 ? 0.5f : 0.0f);
}
BENCHMARK(ReverbSecondKind)->Args({ 0, 0, 1 })->Args({ 4, 1, 1 })->Args({ 2, 0, 0 });
} // namespace
