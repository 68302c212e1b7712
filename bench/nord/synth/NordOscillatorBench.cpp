// CPU per 256-frame block at 48 kHz of 46 voices of each oscillator kind (the
// stage keyboard's note limit), each voice on its own note.
#include "tests/nord/engine/synth/NordOscTestSources.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// The players are built once, outside the timed loop, and keep their state from block to block, so
// an iteration times rendering and summing alone.
void nordOscBlock(benchmark::State& state, nordosctest::Source source)
{
    constexpr int voices = 46, frames = 256;
    std::vector<std::unique_ptr<nordosctest::Player>> players;
    // Voices lie a semitone apart from 65.4 Hz up: voice 12 plays 130.8 Hz and voice 45, the last,
    // about 880 Hz.
    for (int v = 0; v < voices; ++v)
        players.push_back(std::make_unique<nordosctest::Player>(source, 48000.0, 65.4 * std::exp2(v / 12.0)));
    std::vector<float> out(frames);
    for (auto _ : state)
    {
        // Voices add into the buffer, so without this clearing each block would pile onto the
        // last.
        std::fill(out.begin(), out.end(), 0.0f);
        for (auto& p : players)
            for (int i = 0; i < frames; ++i)
                out[(size_t) i] += p->next();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = voices;
}

// Initialising this constant runs the lambda before main, so the cases are registered by the time
// the benchmarks are run.
const int nordOscRegistered = [] {
    const nordosctest::Source kinds[] = {
        { "AnalogPureSaw", 1, 0, 2, 0.0f, 1.0, false },
        { "AnalogSyncSquare", 1, 2, 3, 0.5f, 1.0, false },
        { "AnalogShapeSineFold", 1, 4, 4, 0.5f, 1.0, false },
        { "AnalogPinkNoise", 1, 7, 0, 0.0f, 1.0, false },
        { "AnalogMultiSaw8ve5th", 1, 5, 5, 0.5f, 1.0, true },
        { "AnalogSuperSaw", 1, 6, 0, 0.5f, 1.0, true },
        { "AnalogSuperOrganFallback", 1, 6, 2, 0.5f, 1.0, true },
        { "AnalogSuperSawBrightStageWave", 1, 6, 3, 0.5f, 1.0, true, true },
        { "HarmonicFmE", 2, 4, 3, 1.0f, 1.0, false },
        { "InharmonicFmB", 3, 1, 19, 1.0f, 1.0, false },
        { "AdditiveWavetable", 4, 3, 8, 0.0f, 1.0, false },
        { "StageWaveSingle", 5, 0, 0, 0.0f, 1.0, false },
        { "SampleInterpolator", 0, 0, 0, 0.0f, 1.0, false },
    };
    // Called ahead of registration, so any first-call setup in these two stays out of the timed
    // loops.
    NordSynth::wavetableBank();
    NordSynth::interpolationKernel();
    // Registration copies k, as the kinds array is gone when the benchmarks run.
    for (const auto& k : kinds)
        benchmark::RegisterBenchmark((std::string("Osc46Voices/") + k.name).c_str(), nordOscBlock, k);
    return 0;
}();
} // namespace

BENCHMARK_MAIN();
