#include "main/AudioHost.h"
#include "tests/main/FakeAudioDevice.h"

#include "support/SandboxedBenchMain.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <vector>

namespace
{
// One device callback of the audio host: the graph (engine in slot 0,
// master, Brevox, pads) and the output stages. "block_fraction" is the time
// per block divided by the block's duration at 48 kHz.
void BM_DeviceCallback(benchmark::State& state)
{
    const int block = (int) state.range(0);
    auto mc = std::make_unique<AudioHost>(true, nullptr);
    mc->getDeviceManager().closeAudioDevice();
    maintest::FakeAudioDevice device(48000.0, block, 2, 2); // never runs: the benchmark drives the callback
    mc->audioDeviceAboutToStart(&device);
    mc->rebuildGraphConnections(); // the device's channels are known now

    std::vector<float> left((size_t) block), right((size_t) block);
    float* outs[] = { left.data(), right.data() };
    const float* ins[] = { left.data(), right.data() };
    const juce::AudioIODeviceCallbackContext context {};
    for (int i = 0; i < 100; ++i)
        mc->audioDeviceIOCallbackWithContext(ins, 2, outs, 2, block, context);

    for (auto _ : state)
    {
        mc->audioDeviceIOCallbackWithContext(ins, 2, outs, 2, block, context);
        benchmark::ClobberMemory();
    }
    const double blockSeconds = block / 48000.0;
    state.counters["block_fraction"] = benchmark::Counter(
        (double) state.iterations() * blockSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("48kHz/" + std::to_string(block));
    mc->audioDeviceStopped();
    mc.reset();
}
} // namespace

BENCHMARK(BM_DeviceCallback)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return tavrelbench::runInSandbox(argc, argv, "tavrel-bench");
}
