// One channel strip per 128-frame block at 48 kHz with the rotary speaker on
// (Fast, amount 1): the rotary alone, and the whole strip (compressor, cuts,
// three-band EQ, effects chain stand-in, rotary, echo, auto EQ, mix). The
// "block_pct" counter is the share of the block's 2.67 ms that one channel costs.
#include "engine/TimbresProcessor.h"
#include "engine/voice/ChannelStrip.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double kStripRate = 48000.0;
constexpr int kStripBlock = 128;

// Sixteen blocks of noise, copied in turn into the block under test.
struct NoiseBlocks
{
    juce::AudioBuffer<float> noise { 2, kStripBlock * 16 };
    int next = 0;
    NoiseBlocks()
    {
        juce::Random rng(1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample(ch, i, (rng.nextFloat() - 0.5f) * 0.5f);
    }
    void copyTo(juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom(ch, 0, noise, ch, next * kStripBlock, kStripBlock);
        next = (next + 1) % 16;
    }
};

// time per block / block duration, in percent.
void reportShare(benchmark::State& state)
{
    state.counters["block_pct"] = benchmark::Counter((double) state.iterations() * kStripBlock / kStripRate / 100.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RotaryBlock(benchmark::State& state)
{
    auto rotary = std::make_unique<ChannelRotary>();
    rotary->prepare(kStripRate, kStripBlock);
    juce::AudioBuffer<float> b(2, kStripBlock);
    NoiseBlocks noise;
    for (auto _ : state)
    {
        noise.copyTo(b);
        rotary->process(b, kStripBlock, 1.0f, ChannelRotary::fast);
        benchmark::DoNotOptimize(b.getReadPointer(0)[0]);
    }
    reportShare(state);
}
BENCHMARK(BM_RotaryBlock)->Unit(benchmark::kMicrosecond);

void BM_StripBlockRotaryOn(benchmark::State& state)
{
    const bool everything = state.range(0) != 0;
    auto rotary = std::make_unique<ChannelRotary>();
    auto autoEq = std::make_unique<ChannelAutoEq>();
    auto chain = std::make_unique<NordEffectsChain>();
    auto strip = std::make_unique<ChannelStrip>();
    rotary->prepare(kStripRate, kStripBlock);
    autoEq->setCoefficients(ChannelLifecycle::makeCategoryProfile("PIANOS", kStripRate));
    chain->prepare(kStripRate);
    ChannelStripInputs in;
    in.targetGain = 1.0f;
    in.send = 0.2f;
    in.rotary = true;
    in.rotaryAmount = 1.0f;
    in.rotaryMode = ChannelRotary::fast;
    in.produced = true;
    if (everything)
    {
        in.comp = 0.5f;
        in.lowCut = 0.2f;
        in.highCut = 0.2f;
        in.eqLow = 4.0f;
        in.eqMid = -3.0f;
        in.eqHigh = 2.0f;
        in.echo = 0.3f;
        in.autoEq = true;
        in.ampEq.on = true;
        in.ampEq.bass = 3.0f;
    }
    strip->prepare(kStripRate, kStripBlock, in);
    strip->setUnits({ rotary.get(), autoEq.get(), chain.get() });
    juce::AudioBuffer<float> channel(2, kStripBlock), out(2, kStripBlock), send(2, kStripBlock);
    NoiseBlocks noise;
    for (auto _ : state)
    {
        noise.copyTo(channel);
        out.clear();
        send.clear();
        strip->process(channel, kStripBlock, in, out, &send, 0.0f, 0.0f);
        benchmark::DoNotOptimize(out.getReadPointer(0)[0]);
    }
    reportShare(state);
}
BENCHMARK(BM_StripBlockRotaryOn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
