#include "organ/engine/CompactDrawbarOrgan.h"
#include "organ/engine/WorshipHybridEngine.h"
#include "bench/organ/OrganBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Cost of the worship hybrid and the compact drawbar organ per 128-frame block
// at 48 kHz, one block per iteration ("Time" reads as time per block;
// "block_fraction" = share of the block's real-time budget on one core), with
// 10 held keys. The hybrid runs its tonewheel core as the tonewheel benchmark
// does (every drawbar, percussion, scanner C3, rotary FAST) and its layers at
// full intensity, so all seven layers sound for every key, with the space pair
// connected.
namespace
{
using namespace tavreldaw::organ;

using organbench::block;
using organbench::rate;
constexpr int tenKeys[] = { 48, 52, 55, 60, 64, 67, 71, 72, 76, 79 };

using organbench::setBlockFraction;

void worship(benchmark::State& state, std::uint8_t quality)
{
    auto engine = std::make_unique<WorshipHybridEngine>();
    WorshipHybridConfig config;
    config.quality = quality;
    if (!organbench::prepareForBench(state, *engine, config))
        return;
    auto& p = engine->getActiveCore().getParameters();
    for (std::uint16_t i = 4; i <= 23; ++i)
        p.set(i, 8);
    p.set(26, 1);  // percussion
    p.set(31, 6);  // scanner C3
    p.set(44, 2);  // rotary FAST
    engine->setIntensity(1.0f);
    for (int key : tenKeys)
        engine->noteOn(0, key, 100, 0);
    std::vector<float> left(block), right(block), spaceLeft(block), spaceRight(block);
    for (int warm = 0; warm < 375; ++warm) // one second: envelopes risen, glides settled
        engine->process({ left.data(), right.data(), spaceLeft.data(), spaceRight.data(), block });
    for (auto _ : state)
    {
        engine->process({ left.data(), right.data(), spaceLeft.data(), spaceRight.data(), block });
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(spaceLeft.data());
    }
    setBlockFraction(state);
}

void BM_WorshipHybridTenKeysFull(benchmark::State& state) { worship(state, 1); }
void BM_WorshipHybridTenKeysFullHighestQuality(benchmark::State& state) { worship(state, 2); }

void BM_CompactDrawbarTenKeysAllDrawbars(benchmark::State& state)
{
    auto organ = std::make_unique<CompactDrawbarOrgan>();
    for (int d = 0; d < kNumDrawbars; ++d)
        organ->setDrawbar(d, 8);
    CompactOrganConfig config;
    if (!organbench::prepareForBench(state, *organ, config))
        return;
    for (int key : tenKeys)
        organ->noteOn(key, 100, 0);
    std::vector<float> left(block), right(block);
    for (int warm = 0; warm < 100; ++warm)
        organ->process(left.data(), right.data(), block);
    for (auto _ : state)
    {
        organ->process(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
    }
    setBlockFraction(state);
}
} // namespace

BENCHMARK(BM_WorshipHybridTenKeysFull);
BENCHMARK(BM_WorshipHybridTenKeysFullHighestQuality);
BENCHMARK(BM_CompactDrawbarTenKeysAllDrawbars);
