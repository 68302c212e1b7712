#include "organ/engine/PipeOrganEngine.h"
#include "organ/engine/TonewheelOrganEngine.h"
#include "organ/engine/TransistorOrganEngine.h"
#include "bench/organ/OrganBenchSupport.h"

#include "support/SoakPattern.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Cost of the tonewheel organ per 128-frame block at 48 kHz, one block per
// iteration ("Time" reads as time per block; "block_fraction" = share of the
// block's real-time budget on one core): 10 held upper-manual keys with every
// drawbar out, percussion, scanner chorus C3 and the rotary on FAST, with
// the lower manual and pedal holding a key each where named. The transistor
// and pipe organs are measured the same way.
namespace
{
using namespace tavreldaw::organ;

using organbench::block;
using organbench::rate;

// Warms up with `warmBlocks` blocks, then times one block per iteration.
template <typename RenderBlock>
void timeBlocks(benchmark::State& state, int warmBlocks, RenderBlock renderBlock)
{
    std::vector<float> left(block), right(block);
    for (int warm = 0; warm < warmBlocks; ++warm)
        renderBlock(left.data(), right.data());
    for (auto _ : state)
    {
        renderBlock(left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    organbench::setBlockFraction(state);
}

void fullOrgan(benchmark::State& state, std::uint8_t quality, bool allManuals)
{
    auto engine = std::make_unique<TonewheelOrganEngine>();
    TonewheelOrganConfig config;
    config.quality = quality;
    if (!organbench::prepareForBench(state, *engine, config))
        return;
    auto& p = engine->getParameters();
    for (std::uint16_t i = 4; i <= 23; ++i)
        p.set(i, 8);
    p.set(26, 1);  // percussion
    p.set(31, 6);  // scanner C3
    p.set(44, 2);  // rotary FAST
    p.set(37, 0.3f); // some hum
    for (int key : { 48, 52, 55, 60, 64, 67, 71, 72, 76, 79 })
        engine->noteOn(0, key, 100, 0);
    if (allManuals)
    {
        engine->noteOn(1, 53, 100, 0);
        engine->noteOn(2, 36, 100, 0);
    }
    // One second of warm-up: contacts closed, glides settled.
    timeBlocks(state, 375, [&](float* l, float* r) { engine->process({ l, r, block }); });
}

// The soak's heaviest stretch on the tonewheel alone (upper manual, factory
// registration): 3.5 s of the soak's playing (20 notes a second with the
// sustain pedal going down and up every 1.7 s), then its block of 1,500
// messages, which strikes 375 and releases 375 random keys 36-96 (its CC1 and
// pitch bends reach no tonewheel event), and the three blocks after it, where
// every key's contacts are closing or opening. One iteration times those four
// blocks; the warm-up before them is not timed. For instruction counts run
// one iteration under callgrind with --toggle-collect='*tonewheelBurstAndTail*'.
void playOnTonewheel(TonewheelOrganEngine& engine, const std::vector<tavrel::bench::SoakEvent>& events)
{
    for (const auto& e : events)
    {
        const auto at = (std::uint32_t) e.position;
        switch (e.bytes[0] & 0xF0)
        {
            case 0x90: engine.noteOn(0, e.bytes[1], e.bytes[2], at); break;
            case 0x80: engine.noteOff(0, e.bytes[1], at); break;
            case 0xB0:
                if (e.bytes[1] == 64)
                    engine.setSustain(0, e.bytes[2] >= 64, at);
                break;
            default: break;
        }
    }
}

__attribute__((noinline)) void tonewheelBurstAndTail(TonewheelOrganEngine& engine, const std::vector<std::vector<tavrel::bench::SoakEvent>>& playing,
                                                     std::size_t burst, float* l, float* r)
{
    for (std::size_t b = burst; b < playing.size(); ++b)
    {
        playOnTonewheel(engine, playing[b]);
        engine.process({ l, r, block });
    }
}

void BM_TonewheelBurstAndTail(benchmark::State& state)
{
    auto engine = std::make_unique<TonewheelOrganEngine>();
    if (!organbench::prepareForBench(state, *engine, TonewheelOrganConfig {}))
        return;
    const int warmBlocks = (int) (3.5 * rate / (double) block);
    const auto playing = tavrel::bench::soakPlaying(warmBlocks + 4, 41, { { tavrel::bench::soakBlockStart(warmBlocks, rate, (int) block), 1500 } },
                                                    rate, (int) block);
    std::vector<float> left(block), right(block);
    for (auto _ : state)
    {
        state.PauseTiming();
        engine->reset();
        for (int b = 0; b < warmBlocks; ++b)
        {
            playOnTonewheel(*engine, playing[(std::size_t) b]);
            engine->process({ left.data(), right.data(), block });
        }
        state.ResumeTiming();
        tonewheelBurstAndTail(*engine, playing, (std::size_t) warmBlocks, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
}

void BM_TonewheelTenKeysFull(benchmark::State& state) { fullOrgan(state, 1, false); }
void BM_TonewheelTenKeysFullHighestQuality(benchmark::State& state) { fullOrgan(state, 2, false); }
void BM_TonewheelTenKeysPlusLowerAndPedal(benchmark::State& state) { fullOrgan(state, 1, true); }

// The transistor organ with every tab out, vibrato on: 10 keys sum per key,
// 60 keys go through the footage buses.
void transistor(benchmark::State& state, int keys)
{
    auto engine = std::make_unique<TransistorOrganEngine>();
    TransistorOrganConfig config;
    if (!organbench::prepareForBench(state, *engine, config))
        return;
    for (int t = 0; t < TransistorOrganEngine::numTabs; ++t)
        engine->setTab(t, 1.0f);
    engine->setVibratoEnabled(true);
    for (int k = 0; k < keys; ++k)
        engine->noteOn(36 + k, 100, 0);
    timeBlocks(state, 100, [&](float* l, float* r) { engine->process(l, r, block); });
}

void BM_TransistorTenKeysAllTabs(benchmark::State& state) { transistor(state, 10); }
void BM_TransistorSixtyKeysAllTabs(benchmark::State& state) { transistor(state, 60); }

// The pipe organ with the same 10 keys on division 0: its default
// registration (five ranks) in Standard, or every rank out in Ultra with the
// tremulant on and division 0 coupled to division 1 (eleven ranks each).
void pipeOrgan(benchmark::State& state, std::uint8_t quality, bool full)
{
    auto engine = std::make_unique<PipeOrganEngine>();
    PipeOrganConfig config;
    config.quality = quality;
    if (!organbench::prepareForBench(state, *engine, config))
        return;
    if (full)
    {
        for (int d = 0; d < 2; ++d)
            for (int r = 0; r < PipeOrganEngine::numRanks; ++r)
                engine->setRankLevel(d, r, 1.0f);
        engine->setTremulant(0, true, 0.5f, 6.0f);
        engine->setCoupler(0, 1, true);
    }
    for (int key : { 48, 52, 55, 60, 64, 67, 71, 72, 76, 79 })
        engine->noteOn(0, key, 100, 0);
    // One second of warm-up: attacks and glides settled.
    timeBlocks(state, 375, [&](float* l, float* r) { engine->process(l, r, block); });
}

void BM_PipeTenKeysDefaultRegistration(benchmark::State& state) { pipeOrgan(state, 1, false); }
void BM_PipeTenKeysFullCoupledUltra(benchmark::State& state) { pipeOrgan(state, 2, true); }
} // namespace

BENCHMARK(BM_TransistorTenKeysAllTabs);
BENCHMARK(BM_TransistorSixtyKeysAllTabs);
BENCHMARK(BM_TonewheelTenKeysFull);
BENCHMARK(BM_TonewheelTenKeysFullHighestQuality);
BENCHMARK(BM_TonewheelTenKeysPlusLowerAndPedal);
BENCHMARK(BM_TonewheelBurstAndTail);
BENCHMARK(BM_PipeTenKeysDefaultRegistration);
BENCHMARK(BM_PipeTenKeysFullCoupledUltra);
BENCHMARK_MAIN();
