#include "organ/TavrelOrganLayer.h"
#include "bench/organ/OrganBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

// The worship hybrid alone through the organ layer, as the engine's soak
// plays it on one channel (default registration, rotary stopped, 128 frames
// at 48 kHz): four seconds of 20 notes a second with the sustain pedal going
// down and up every 1.7 s, then one block of 1,500 messages (375 note-ons,
// 375 note-offs, 375 CC1 and 375 pitch bends of random keys 36-96, spread
// over the block) and the three blocks after it. Each iteration plays it all
// from a fresh layer, so "Time" is of the whole run; for the cost of the
// burst and the blocks after it alone, run one iteration under callgrind:
//   valgrind --tool=callgrind --toggle-collect='*worshipBurstBlock*'
//     --toggle-collect='*worshipAfterBurstBlock*' bench_organ
//     --benchmark_filter=WorshipHybridSoakBurst --benchmark_min_time=1x
// (one command line) and read each function's inclusive cost per call.
namespace
{
using namespace tavreldaw::organ;

constexpr double burstRate = 48000.0;
constexpr int burstFrames = 128;

std::vector<juce::MidiBuffer> soakShapedPlaying(std::uint32_t seed)
{
    const double seconds = 4.0;
    const int blocks = (int) (seconds * burstRate / burstFrames);
    std::vector<juce::MidiBuffer> out((size_t) blocks + 4);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> key(36, 96), velocity(40, 120), offset(0, burstFrames - 1);
    std::vector<std::pair<double, int>> releases;
    const double noteEvery = 1.0 / 20.0, blockSeconds = burstFrames / burstRate;
    double nextNote = 0.0;
    bool pedal = false;
    for (int b = 0; b < blocks + 4; ++b)
    {
        const double t0 = b * blockSeconds, t1 = t0 + blockSeconds;
        auto& midi = out[(size_t) b];
        while (nextNote < t1)
        {
            const int k = key(random);
            midi.addEvent(juce::MidiMessage::noteOn(1, k, (juce::uint8) velocity(random)), offset(random));
            releases.emplace_back(nextNote + 0.15 + 0.35 * (random() % 100) / 100.0, k);
            nextNote += noteEvery;
        }
        for (auto it = releases.begin(); it != releases.end();)
            if (it->first < t1)
            {
                midi.addEvent(juce::MidiMessage::noteOff(1, it->second), offset(random));
                it = releases.erase(it);
            }
            else
                ++it;
        if ((int) (t1 / 1.7) != (int) (t0 / 1.7))
        {
            pedal = !pedal;
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, pedal ? 127 : 0), offset(random));
        }
        if (b == blocks)
            for (int i = 0; i < 1500; ++i)
            {
                const int k = key(random);
                switch (i % 4)
                {
                    case 0: midi.addEvent(juce::MidiMessage::noteOn(1, k, (juce::uint8) velocity(random)), i * burstFrames / 1500); break;
                    case 1: midi.addEvent(juce::MidiMessage::noteOff(1, k), i * burstFrames / 1500); break;
                    case 2: midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, k), i * burstFrames / 1500); break;
                    default: midi.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + 40 * (k - 64)), i * burstFrames / 1500); break;
                }
            }
    }
    return out;
}

// Out of line and counting in their own variables, so callgrind can count
// each alone (identical bodies would be folded into one function).
volatile int worshipBursts = 0, worshipAfterBursts = 0;

__attribute__((noinline)) void worshipBurstBlock(TavrelOrganLayer& layer, juce::AudioBuffer<float>& out,
                                                 const juce::MidiBuffer& midi, juce::AudioBuffer<float>& space)
{
    worshipBursts = worshipBursts + 1;
    layer.process(out, midi, &space);
}

__attribute__((noinline)) void worshipAfterBurstBlock(TavrelOrganLayer& layer, juce::AudioBuffer<float>& out,
                                                      const juce::MidiBuffer& midi, juce::AudioBuffer<float>& space)
{
    worshipAfterBursts = worshipAfterBursts + 1;
    layer.process(out, midi, &space);
}

void BM_WorshipHybridSoakBurst(benchmark::State& state)
{
    const auto playing = soakShapedPlaying(1);
    const std::size_t burst = playing.size() - 4;
    juce::AudioBuffer<float> out(2, burstFrames), space(2, burstFrames);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto layer = std::make_unique<TavrelOrganLayer>();
        TavrelOrganConfig config;
        config.sampleRate = burstRate;
        config.maxBlock = TavrelOrganConfig::kMaximumBlock;
        config.seed = (0x9E3779B97F4A7C15ull * 5u) ^ kLayerSeed;
        config.family = 3;
        if (!layer->prepare(config))
        {
            state.SkipWithError("prepare failed");
            return;
        }
        layer->setParameter(44, 0.0f); // rotary stopped, the channel's default
        layer->setParameter(45, 0.0f);
        layer->setAttackRelease(0.003f, 0.55f);
        state.ResumeTiming();
        for (std::size_t b = 0; b < playing.size(); ++b)
        {
            space.clear();
            if (b == burst)
                worshipBurstBlock(*layer, out, playing[b], space);
            else if (b > burst)
                worshipAfterBurstBlock(*layer, out, playing[b], space);
            else
                layer->process(out, playing[b], &space);
        }
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
}
} // namespace

BENCHMARK(BM_WorshipHybridSoakBurst)->Unit(benchmark::kMillisecond);
