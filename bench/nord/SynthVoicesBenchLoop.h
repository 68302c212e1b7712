#pragma once

#include "nord/engine/synth/NordSynthVoiceSet.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// The measured loop of the synth voice benchmarks: 46 notes sounding at
// 48 kHz, one 256-frame host block per iteration, with the given settings and,
// for the sample oscillator, whatever bank they play.
inline void runSynthVoices46(benchmark::State& state, const NordSynthVoiceParameters& parameters,
                             std::shared_ptr<const NordSynthSampleBank> bank = {})
{
    auto set = std::make_unique<NordSynthVoiceSet>();
    set->setParameters(parameters);
    set->prepare(48000.0, 256);
    if (bank != nullptr)
        set->setSampleBank(std::move(bank));
    for (int i = 0; i < 46; ++i)
        set->noteOn(30 + i, 0.8f, 1.0f);
    std::vector<float> l(256), r(256);
    for (auto _ : state)
    {
        set->render(l.data(), r.data(), 256);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["voices"] = set->activeVoiceCount();
}
