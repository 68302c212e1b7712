#pragma once

#include "nord/engine/piano/NordPianoVoiceSet.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// The measured loop of the piano voice benchmarks: 64 voices sounding at
// 48 kHz, one 256-frame host block per iteration, whatever bank they play.
inline void runPianoVoices64(benchmark::State& state, std::shared_ptr<const NordPianoBank> bank)
{
    NordPianoVoiceSet set;
    set.prepare(48000.0, 256);
    set.setBank(std::move(bank));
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
