// CPU per 128-frame block at 48 kHz of one channel's effects chain: bypassed,
// and with every section but the reverb switched on (MOD 1, MOD 2, EQ, AMP,
// COMP, DELAY and the rotary speaker), over a few type combinations, the wet
// levels settled.
#include "nord/engine/NordEffectsChain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 128;

struct ChainTypes
{
    int mod1, mod2, amp, delayMode;
};

void chainBlock(benchmark::State& state, bool on, ChainTypes types)
{
    NordEffectsChain chain;
    chain.prepare(48000.0);
    if (on)
    {
        NordLayerFxState s;
        s.mod1On = 1;
        s.mod1Type = types.mod1;
        s.mod1Rate = 80;
        s.mod1Amount = 100;
        s.mod2On = 1;
        s.mod2Type = types.mod2;
        s.mod2Rate = 70;
        s.mod2Amount = 100;
        s.ampOn = 1;
        s.ampType = types.amp;
        s.ampDrive = 80;
        s.compOn = 1;
        s.compAmount = 100;
        s.delayOn = 1;
        s.delayTime = 5000;
        s.delayMix = 60;
        s.delayFeedback = 80;
        s.delayMode = types.delayMode;
        chain.setFxState(s, 120.0);
    }
    // Each block starts from the same input: processed in place over and over,
    // the audio would fade into denormals and time those instead.
    std::vector<float> input(kBlock), left(kBlock), right(kBlock);
    for (int i = 0; i < kBlock; ++i)
        input[(size_t) i] = 0.5f * std::sin(0.0576f * (float) i);
    const auto block = [&] {
        if (on)
        {
            // As the engine does before every block.
            chain.setEqualizer(true, 6.0f, -3.0f, 4.0f, 1200.0f);
            chain.setRotary(true, true, 127, 64, true, 0, false);
        }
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
    chainBlock(state, false, {});
}
void BM_ChainEveryUnitOn(benchmark::State& state)
{
    chainBlock(state, true, { (int) state.range(0), (int) state.range(1), (int) state.range(2), (int) state.range(3) });
}
} // namespace

BENCHMARK(BM_ChainBypassed);
// MOD 1 type, MOD 2 type, amp type, delay mode (0 plain, 2 ensemble, 5 vibe,
// 7 chorus 2, 9 flam, 11 diffuser); the rotary runs in every row.
BENCHMARK(BM_ChainEveryUnitOn)
    ->ArgNames({ "mod1", "mod2", "amp", "delay" })
    ->Args({ 0, 4, 0, 0 })
    ->Args({ 2, 0, 3, 2 })
    ->Args({ 6, 10, 3, 5 })
    ->Args({ 8, 8, 5, 7 })
    ->Args({ 10, 1, 9, 9 })
    ->Args({ 4, 6, 1, 11 });
