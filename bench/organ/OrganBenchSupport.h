#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

// What the organ benchmarks share: 128-frame blocks at 48 kHz, the share of a
// block's real-time budget one block took, and an engine prepared for them.
namespace organbench
{
constexpr double rate = 48000.0;
constexpr std::uint64_t block = 128;

// "block_fraction" = share of the block's real-time budget on one core.
inline void setBlockFraction(benchmark::State& state)
{
    state.counters["block_fraction"] = benchmark::Counter((double) state.iterations() * (double) block / rate,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Prepares `engine` with `config` set to the benchmarks' rate and block; false
// (the benchmark marked as failed) when it refuses.
template <typename Engine, typename Config>
bool prepareForBench(benchmark::State& state, Engine& engine, Config config)
{
    config.sampleRate = rate;
    config.maximumBlock = block;
    if (engine.prepare(config))
        return true;
    state.SkipWithError("prepare failed");
    return false;
}
} // namespace organbench
