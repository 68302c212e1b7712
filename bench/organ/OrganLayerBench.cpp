#include "organ/TavrelOrganLayer.h"
#include "bench/organ/OrganBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

// Cost of the whole organ layer per 128-frame block at 48 kHz, one block per
// iteration ("Time" reads as time per block; "block_fraction" = share of the
// block's real-time budget on one core): 10 held upper-manual keys with every
// upper drawbar out, percussion, scanner vibrato C3 and the rotary, played
// through the layer's MIDI queue and gain stage. The transistor family plays
// every tab with vibrato, the pipe family its stored (default) registration on
// the great, and the worship hybrid family the tonewheel registration with its
// default layers, their space sends written into an auxiliary pair as on an
// engine channel. setBfree's organ is measured the same way beside it
// (SetBfreeBench.cpp).
namespace
{
using namespace tavreldaw::organ;

constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int keys[10] = { 48, 52, 55, 60, 64, 67, 71, 72, 76, 79 };

void layerTenKeys(benchmark::State& state, int family)
{
    auto layer = std::make_unique<TavrelOrganLayer>();
    TavrelOrganConfig config;
    config.sampleRate = rate;
    config.maxBlock = 8192;
    config.family = (std::uint8_t) family;
    if (!layer->prepare(config))
    {
        state.SkipWithError("prepare failed");
        return;
    }
    for (int i = 4; i <= 12; ++i)
        layer->setParameter(i, 8); // every upper drawbar out
    layer->setParameter(26, 1);    // percussion
    layer->setParameter(31, 6);    // scanner vibrato C3
    layer->setParameter(44, 1);    // rotary on, slow (setBfree's default speed)
    for (int t = 0; t < OrganEngineSettings::kTabs; ++t)
        layer->setTransistorTab(t, 1.0f);
    layer->setTransistorVibrato(true, 0.55f);
    juce::AudioBuffer<float> out(2, block), space(2, block);
    auto* aux = family == 3 ? &space : nullptr;
    juce::MidiBuffer on, none;
    for (int k : keys)
        on.addEvent(juce::MidiMessage::noteOn(1, k, (juce::uint8) 100), 0);
    layer->process(out, on, aux);
    for (int warm = 0; warm < 375; ++warm) // one second: contacts closed, glides settled
        layer->process(out, none, aux);
    for (auto _ : state)
    {
        layer->process(out, none, aux);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    organbench::setBlockFraction(state);
}

void BM_OrganLayerTonewheelTenKeysFull(benchmark::State& state) { layerTenKeys(state, 0); }
void BM_OrganLayerTransistorTenKeysFull(benchmark::State& state) { layerTenKeys(state, 1); }
void BM_OrganLayerPipeTenKeys(benchmark::State& state) { layerTenKeys(state, 2); }
void BM_OrganLayerWorshipHybridTenKeys(benchmark::State& state) { layerTenKeys(state, 3); }
} // namespace

BENCHMARK(BM_OrganLayerTonewheelTenKeysFull);
BENCHMARK(BM_OrganLayerTransistorTenKeysFull);
BENCHMARK(BM_OrganLayerPipeTenKeys);
BENCHMARK(BM_OrganLayerWorshipHybridTenKeys);
