#include "engine/TimbresProcessor.h"
#include "main/AudioHost.h"
#include "main/GraphSlots.h"
#include "pads/PadProcessor.h"
#include "platform/SilenceSkipping.h"
#include "tests/main/FakeAudioDevice.h"

#include "support/SandboxedBenchMain.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// One device callback of the audio host: the graph (engine in slot 0,
// master, Brevox, pads) and the output stages, idle: nothing playing, long
// past the last sound, with no sound loaded or with a typical set loaded. The second argument turns skipping work
// on silence off (0) or on (1), so one run gives the figures before and after
// it. "block_fraction" is the time per block divided by the block's duration
// at 48 kHz.
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

// What a player leaves loaded between songs: a tonewheel organ on channel 1,
// a General MIDI piano from the Debian SoundFont on channel 2, and the
// continuous pad holding a sample of its key, switched off. Nothing plays.
// Returns the number of the three that loaded.
int loadTypicalSounds(AudioHost& host)
{
    int loaded = 0;
    if (auto* engine = host.getGraphSlots().firstEngine())
    {
        loaded += engine->loadOrganIntoChannel(0, 0, nullptr, true) ? 1 : 0;
        loaded += timGm.existsAsFile() && engine->loadSoundFontIntoChannel(1, timGm, 0, true) ? 1 : 0;
    }
    if (auto* pad = host.getPadProcessor())
    {
        const int frames = 4 * 48000;
        auto tone = std::make_shared<juce::AudioBuffer<float>>(2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                tone->setSample(c, i, 0.4f * (float) std::sin(juce::MathConstants<double>::twoPi * 261.63 * i / 48000.0));
        pad->installSample('C', tone, 48000.0, 48000, 3 * 48000, pad->getGeneration());
        pad->setKey(-1);
        ++loaded;
    }
    return loaded;
}

// Keeps the measured callback out of line, so callgrind can count it alone:
//   valgrind --tool=callgrind --toggle-collect='*idleCallback*' bench_main
//     --benchmark_filter='BM_DeviceCallback/256/1/' --benchmark_min_time=0.01
// (one command line) and read the inclusive cost of `idleCallback` per call
// (the benchmark's own call count is printed), loaded against empty.
__attribute__((noinline)) void idleCallback(AudioHost& host, const float* const* ins, float* const* outs, int block,
                                            const juce::AudioIODeviceCallbackContext& context)
{
    host.audioDeviceIOCallbackWithContext(ins, 2, outs, 2, block, context);
}

// Third argument 0: the empty engine, 1: the typical sounds loaded and silent
// (their idle cost is what this compares; the player's machine showed about
// three times the empty program's CPU time with them loaded).
void BM_DeviceCallback(benchmark::State& state)
{
    const int block = (int) state.range(0);
    tavrelplatform::SilenceSkipping::setOn(state.range(1) != 0);
    auto mc = std::make_unique<AudioHost>(true, nullptr);
    mc->getDeviceManager().closeAudioDevice();
    maintest::FakeAudioDevice device(48000.0, block, 2, 2); // never runs: the benchmark drives the callback
    mc->audioDeviceAboutToStart(&device);
    mc->rebuildGraphConnections(); // the device's channels are known now
    const int sounds = state.range(2) != 0 ? loadTypicalSounds(*mc) : 0;

    std::vector<float> left((size_t) block), right((size_t) block);
    float* outs[] = { left.data(), right.data() };
    const float* ins[] = { left.data(), right.data() };
    const juce::AudioIODeviceCallbackContext context {};
    // Past the rests of the master (0.35 s) and the reverb (0.75 s).
    const int settle = (int) (2.0 * 48000.0 / block);
    for (int i = 0; i < settle; ++i)
        mc->audioDeviceIOCallbackWithContext(ins, 2, outs, 2, block, context);

    for (auto _ : state)
    {
        idleCallback(*mc, ins, outs, block, context);
        benchmark::ClobberMemory();
    }
    const double blockSeconds = block / 48000.0;
    state.counters["block_fraction"] = benchmark::Counter(
        (double) state.iterations() * blockSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sounds"] = (double) sounds;
    state.SetLabel("48kHz/" + std::to_string(block) + (state.range(1) != 0 ? " skipping" : " full")
                   + (state.range(2) != 0 ? " loaded" : " empty"));
    mc->audioDeviceStopped();
    mc.reset();
    tavrelplatform::SilenceSkipping::setOn(true);
}
} // namespace

BENCHMARK(BM_DeviceCallback)
    ->ArgsProduct({ { 64, 128, 256 }, { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return tavrelbench::runInSandbox(argc, argv, "tavrel-bench");
}
