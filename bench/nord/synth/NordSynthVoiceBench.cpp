// CPU per 256-frame host block at 48 kHz of a synth voice set with 46
// sounding notes of each oscillator kind (sample on a synthetic bank with its
// zone tone and drift, analog, harmonic and inharmonic FM, additive wave), with the filter and an LFO on the cutoff,
// and of the analog kind with four-voice unison (184 voices).
#include "nord/SynthVoicesBenchLoop.h"
#include "tests/nord/engine/synth/SyntheticSampleBank.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void SynthVoices46(benchmark::State& state)
{
    NordSynthVoiceParameters p;
    p.oscillatorKind = (int) state.range(0);
    p.oscillatorGroup = (int) state.range(1);
    p.oscillatorWave = p.oscillatorKind == 3 ? 12 : 1;
    p.unisonMode = (int) state.range(2);
    p.oscillatorControl = 0.4f;
    p.filter.on = 1;
    p.filter.cutoff = 3000.0f;
    p.filter.envAmount = 0.3f;
    p.lfoAmount = 0.4f;
    std::shared_ptr<synthtest::SyntheticSampleBank> bank;
    if (p.oscillatorKind == 0)
    {
        bank = std::make_shared<synthtest::SyntheticSampleBank>(48000.0, 48000 * 30);
        bank->zoneA.forcedLoop = true;
        bank->sampleA.loopStart = 1000;
        bank->sampleA.loopLength = 48000 * 29;
        bank->settings.enabled = 1;
        bank->settings.toneType = 3;
        bank->settings.driftOn = bank->settings.toneOn = 1;
        bank->settings.driftRate = bank->settings.driftTone = 60;
    }
    runSynthVoices46(state, p, std::move(bank));
}
// kind, group, unison
BENCHMARK(SynthVoices46)
    ->Args({ 0, 0, 0 })
    ->Args({ 1, 0, 0 })
    ->Args({ 1, 5, 0 })
    ->Args({ 2, 0, 0 })
    ->Args({ 3, 1, 0 })
    ->Args({ 4, 0, 0 })
    ->Args({ 1, 0, 3 });
} // namespace

// The folder's one main is in NordOscillatorBench.cpp.
