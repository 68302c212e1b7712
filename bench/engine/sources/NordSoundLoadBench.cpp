// Stage-keyboard sound loads: a bundle holding a program, its piano and its
// sample file (written here) loaded on a channel and played to its first
// sounding block; the offline render's time per second of audio; and the
// engine's block time on an audio thread of its own while 20 such loads run on
// this thread (the longest block against the block's budget).
#include "bench/support/NordBenchBundle.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/NordOfflineRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
constexpr double kLoadBenchRate = 48000.0;
constexpr int kLoadBenchBlock = 256;

struct LoadBenchFolder : NordBenchBundle
{
    LoadBenchFolder() : NordBenchBundle("tavrel-nord-load-bench", 4.0) {}
};

// Plays note 60 from a fresh block until a block's output is heard.
int blocksToFirstSound(TimbresProcessor& engine, juce::AudioBuffer<float>& buffer)
{
    for (int b = 0; b < 200; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        buffer.clear();
        engine.processBlock(buffer, midi);
        if (buffer.getMagnitude(0, 0, buffer.getNumSamples()) > 1e-4f)
            return b + 1;
    }
    return -1;
}

void NordBundleLoadToFirstSound(benchmark::State& state)
{
    LoadBenchFolder folder;
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(kLoadBenchRate, kLoadBenchBlock);
    juce::AudioBuffer<float> buffer(2, kLoadBenchBlock);
    int blocks = 0;
    for (auto _ : state)
    {
        if (!engine->getNordSoundLoader().loadSoundFileIntoChannel(0, folder.bundle, {}, true))
        {
            state.SkipWithError("the bundle did not load");
            break;
        }
        blocks = blocksToFirstSound(*engine, buffer);
        if (blocks < 0)
        {
            state.SkipWithError("the loaded program stayed silent");
            break;
        }
        state.PauseTiming();
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        engine->processBlock(buffer, off);
        state.ResumeTiming();
    }
    state.counters["blocks_to_sound"] = blocks;
    engine->releaseResources();
}
BENCHMARK(NordBundleLoadToFirstSound)->UseRealTime()->Unit(benchmark::kMillisecond);

void NordOfflineRenderPerSecond(benchmark::State& state)
{
    LoadBenchFolder folder;
    auto resolver = std::make_shared<tavreldaw::nord::NordLibraryResolver>();
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    for (auto _ : state)
        if (!renderNordSoundFile(folder.bundle, "Program/Bank A/Bench Song.ns4p", resolver, buffer, rate, {}))
        {
            state.SkipWithError("the render failed");
            break;
        }
    // Seconds of audio rendered per second of work (the time per second of
    // audio is its inverse).
    state.counters["audio_s_per_s"] =
        benchmark::Counter(NordOfflineRender::kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(NordOfflineRenderPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond);

// An audio thread as a host runs it (the processor's callback lock around each
// block, silence while processing is suspended), timing every block, while
// this thread loads the bundle 20 times onto channels that are playing.
void NordLoadsBesideTheAudioThread(benchmark::State& state)
{
    LoadBenchFolder folder;
    auto engine = std::make_unique<TimbresProcessor>();
    engine->setRateAndBufferSizeDetails(kLoadBenchRate, kLoadBenchBlock);
    engine->prepareToPlay(kLoadBenchRate, kLoadBenchBlock);
    const auto budget = std::chrono::microseconds((long) (1e6 * kLoadBenchBlock / kLoadBenchRate));
    double longestDuringLoads = 0.0, longestQuiet = 0.0;
    for (auto _ : state)
    {
        std::atomic<bool> stop { false }, loading { false };
        std::atomic<double> worstLoading { 0.0 }, worstQuiet { 0.0 };
        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, kLoadBenchBlock);
            juce::MidiBuffer midi;
            int block = 0;
            auto next = std::chrono::steady_clock::now();
            while (!stop.load())
            {
                midi.clear();
                if (block % 50 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 48 + block / 50 % 24, (juce::uint8) 100), 0);
                const auto t0 = std::chrono::steady_clock::now();
                {
                    const juce::ScopedLock lock(engine->getCallbackLock());
                    if (engine->isSuspended())
                        buffer.clear();
                    else
                        engine->processBlock(buffer, midi);
                }
                const double us =
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
                auto& worst = loading.load() ? worstLoading : worstQuiet;
                if (us > worst.load())
                    worst.store(us);
                ++block;
                next += budget;
                std::this_thread::sleep_until(next);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        loading = true;
        for (int i = 0; i < 20; ++i)
            engine->getNordSoundLoader().loadSoundFileIntoChannel(i % 3, folder.bundle,
                                             i % 2 == 0 ? juce::String() : "Piano/Bench Grand.npno", true);
        loading = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
        audio.join();
        longestDuringLoads = std::max(longestDuringLoads, worstLoading.load());
        longestQuiet = std::max(longestQuiet, worstQuiet.load());
    }
    state.counters["longest_block_during_loads_us"] = longestDuringLoads;
    state.counters["longest_block_quiet_us"] = longestQuiet;
    state.counters["block_budget_us"] = (double) budget.count();
    engine->releaseResources();
}
BENCHMARK(NordLoadsBesideTheAudioThread)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
