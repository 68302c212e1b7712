#include "main/AudioHost.h"
#include "platform/SilenceSkipping.h"
#include "tests/main/FakeAudioDevice.h"

#include "support/SandboxedBenchMain.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <vector>

namespace
{
// One device callback of the audio host: the graph (engine in slot 0,
// master, Brevox, pads) and the output stages, idle: no sound loaded, nothing
// playing, long past the last sound. The second argument turns skipping work
// on silence off (0) or on (1), so one run gives the figures before and after
// it. "block_fraction" is the time per block divided by the block's duration
// at 48 kHz.
void BM_DeviceCallback(benchmark::State& state)
{
    const int block = (int) state.range(0);
    tavrelplatform::SilenceSkipping::setOn(state.range(1) != 0);
    auto mc = std::make_unique<AudioHost>(true, nullptr);
    mc->getDeviceManager().closeAudioDevice();
    maintest::FakeAudioDevice device(48000.0, block, 2, 2); // never runs: the benchmark drives the callback
    mc->audioDeviceAboutToStart(&device);
    mc->rebuildGraphConnections(); // the device's channels are known now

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
        mc->audioDeviceIOCallbackWithContext(ins, 2, outs, 2, block, context);
        benchmark::ClobberMemory();
    }
    const double blockSeconds = block / 48000.0;
    state.counters["block_fraction"] = benchmark::Counter(
        (double) state.iterations() * blockSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("48kHz/" + std::to_string(block) + (state.range(1) != 0 ? " skipping" : " full"));
    mc->audioDeviceStopped();
    mc.reset();
    tavrelplatform::SilenceSkipping::setOn(true);
}
} // namespace

BENCHMARK(BM_DeviceCallback)
    ->ArgsProduct({ { 64, 128, 256 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return tavrelbench::runInSandbox(argc, argv, "tavrel-bench");
}
