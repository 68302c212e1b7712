// Cost of the engine's DSP units per 128-frame stereo block at 48 kHz. The
// counter "block_percent" is the wall time per block as a percentage of the
// block's duration (2.667 ms).
#include "engine/dsp/TavrelReverb.h"
#include "engine/dsp/VoiceFilter.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr double kBlockSeconds = kBlock / kRate;

using Clock = std::chrono::steady_clock;

void setBlockPercent(benchmark::State& state, Clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["block_percent"] = 100.0 * seconds / (static_cast<double>(state.iterations()) * kBlockSeconds);
}

std::vector<float> noise(size_t n, float level, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// One voice filter of the given type, stereo (different left and right), with
// or without 2x oversampling, resonance 0.6, drive 1, cutoff 1.2 kHz.
void BM_VoiceFilter(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const bool oversample = state.range(1) != 0;
    VoiceFilter f;
    f.prepare(kRate);
    f.oversampleLadder = oversample;
    f.oversampleAll = oversample;
    f.type = -1;
    f.design(type, 1200.0f, 0.6f, 1);
    const auto inL = noise(kBlock, 0.5f, 1), inR = noise(kBlock, 0.5f, 2);
    std::vector<float> l(kBlock), r(kBlock);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        std::copy(inL.begin(), inL.end(), l.begin());
        std::copy(inR.begin(), inR.end(), r.begin());
        for (int i = 0; i < kBlock; ++i)
            f.processStereo(l[static_cast<size_t>(i)], r[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    setBlockPercent(state, start);
    state.SetLabel(std::string(oversample ? "2x " : "1x ") + "type " + std::to_string(type));
}
BENCHMARK(BM_VoiceFilter)->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6 }, { 0, 1 } });

// The reverb awake: a fresh noise send every block (copy included).
void BM_ReverbAwake(benchmark::State& state)
{
    TavrelReverb reverb;
    reverb.presetIndex = static_cast<int32_t>(state.range(0));
    reverb.prepare(kRate, kBlock);
    const auto src = noise(kBlock * 2, 0.3f, 3);
    juce::AudioBuffer<float> bus(2, kBlock);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        bus.copyFrom(0, 0, src.data(), kBlock);
        bus.copyFrom(1, 0, src.data() + kBlock, kBlock);
        reverb.process(bus);
        benchmark::DoNotOptimize(bus.getReadPointer(0));
    }
    setBlockPercent(state, start);
    state.SetLabel(kReverbPresets[static_cast<size_t>(state.range(0))].name);
}
BENCHMARK(BM_ReverbAwake)->Arg(1)->Arg(3)->Arg(7);

// The reverb asleep on a silent send: only the peak scan.
void BM_ReverbAsleep(benchmark::State& state)
{
    TavrelReverb reverb;
    reverb.prepare(kRate, kBlock);
    juce::AudioBuffer<float> bus(2, kBlock);
    bus.clear();
    const auto start = Clock::now();
    for (auto _ : state)
    {
        reverb.process(bus);
        benchmark::DoNotOptimize(bus.getReadPointer(0));
    }
    if (reverb.isAwake())
        state.SkipWithError("reverb woke on silence");
    setBlockPercent(state, start);
}
BENCHMARK(BM_ReverbAsleep);
} // namespace

BENCHMARK_MAIN();
