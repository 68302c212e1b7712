// CPU per 256-frame block at 48 kHz of the engine's block processing with
// stage-keyboard piano layers sounding on four channels (32 voices each, on
// synthetic banks), rendered by the audio thread alone and with three layer
// workers, also as the stage-keyboard session's linked layers (one voice
// budget, kept on one thread); and one piano layer's own render.
#include "engine/TimbresProcessor.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "tests/nord/engine/piano/SyntheticPianoBank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double kBenchRate = 48000.0;
constexpr int kBenchBlock = 256;

std::shared_ptr<tavreldaw::nord::NordLayerInstance> benchLayer()
{
    auto bank = std::make_shared<SyntheticPianoBank>();
    bank->strokeSeconds = 600.0; // no voice ends while measured
    bank->build();
    return tavreldaw::nord::NordLayerInstance::createPiano(bank, {}, kBenchRate, kBenchBlock, "Bench", {});
}

void EnginePianoLayers(benchmark::State& state)
{
    setenv("TAVRELDAW_PARALLEL_NORD", std::to_string(state.range(0)).c_str(), 1);
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(kBenchRate, kBenchBlock);
    juce::MidiBuffer start;
    for (int c = 0; c < 4; ++c)
    {
        engine->getNordSoundLoader().setNordLayer(c, benchLayer(), {}, 120);
        tavrel::engine::setParameterValue(engine->channelParameters(c).on, 1.0f);
        engine->getChannelRouting().setMidiChannel(c, c + 1);
        for (int k = 0; k < 32; ++k)
            start.addEvent(juce::MidiMessage::noteOn(c + 1, 40 + k, (juce::uint8) 100), k);
    }
    if (state.range(1) != 0)
    {
        // The render's side of a session binding the four channels.
        auto& values = engine->stageSession().values();
        values.gainMask.store(0b1111);
        values.gainsValid.store(true);
    }
    juce::AudioBuffer<float> buffer(2, kBenchBlock);
    engine->processBlock(buffer, start);
    juce::MidiBuffer none;
    for (auto _ : state)
    {
        none.clear();
        engine->processBlock(buffer, none);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    engine->releaseResources();
    unsetenv("TAVRELDAW_PARALLEL_NORD");
}
BENCHMARK(EnginePianoLayers)
    ->Args({ 0, 0 })
    ->Args({ 3, 0 })
    ->Args({ 3, 1 })
    ->ArgNames({ "workers", "session" })
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void PianoLayer32(benchmark::State& state)
{
    auto layer = benchLayer();
    for (int k = 0; k < 32; ++k)
        layer->noteOn(40 + k, 0.8f);
    std::vector<float> l(kBenchBlock), r(kBenchBlock);
    for (auto _ : state)
    {
        layer->render(l.data(), r.data(), kBenchBlock);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["voices"] = layer->getActiveVoices();
}
BENCHMARK(PianoLayer32)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
