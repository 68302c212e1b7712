// CPU per 128-frame block at 48 kHz of one channel's effects chain: bypassed,
// and with every section whose unit exists switched on (MOD 1 per family, EQ
// and compressor), the wet levels settled.
#include "nord/engine/NordEffectsChain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 128;

void chainBlock(benchmark::State& state, bool on, int mod1Type)
{
    NordEffectsChain chain;
    chain.prepare(48000.0);
    if (on)
    {
        NordLayerFxState s;
        s.mod1On = 1;
        s.mod1Type = mod1Type;
        s.mod1Rate = 80;
        s.mod1Amount = 100;
        s.ampOn = 1;
        s.compOn = 1;
        s.compAmount = 100;
        chain.setFxState(s, 120.0);
        chain.setEqualizer(true, 6.0f, -3.0f, 4.0f, 1200.0f);
    }
    // Each block starts from the same input: processed in place over and over,
    // the audio would fade into denormals and time those instead.
    std::vector<float> input(kBlock), left(kBlock), right(kBlock);
    for (int i = 0; i < kBlock; ++i)
        input[(size_t) i] = 0.5f * std::sin(0.0576f * (float) i);
    const auto block = [&] {
        std::copy(input.begin(), input.end(), left.begin());
        std::copy(input.begin(), input.end(), right.begin());
        chain.processBlock(left.data(), right.data(), kBlock);
    };
    for (int warm = 0; warm < 400; ++warm)
        block();
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
}

void BM_ChainBypassed(benchmark::State& state)
{
    chainBlock(state, false, 0);
}
void BM_ChainEveryUnitOn(benchmark::State& state)
{
    chainBlock(state, true, (int) state.range(0));
}
} // namespace

BENCHMARK(BM_ChainBypassed);
// MOD 1 as pan, tremolo, ring modulator and pump.
BENCHMARK(BM_ChainEveryUnitOn)->Arg(0)->Arg(2)->Arg(4)->Arg(10);
