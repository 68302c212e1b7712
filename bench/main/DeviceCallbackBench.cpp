#include "main/MainComponent.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <vector>

namespace
{
// A device that never runs; the benchmark drives the callback itself.
class BenchDevice : public juce::AudioIODevice
{
public:
    BenchDevice(double r, int b) : juce::AudioIODevice("Bench", "Bench"), rate(r), block(b) {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { block }; }
    int getDefaultBufferSize() override { return block; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
    int block;
};

// One device callback of the main component: the graph (engine in slot 0,
// master, Brevox, pads) and the output stages. "block_fraction" is the time
// per block divided by the block's duration at 48 kHz.
void BM_DeviceCallback(benchmark::State& state)
{
    const int block = (int) state.range(0);
    auto mc = std::make_unique<MainComponent>(true, nullptr);
    mc->getDeviceManager().closeAudioDevice();
    BenchDevice device(48000.0, block);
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
    juce::ScopedJuceInitialiser_GUI juce;
    const auto dir = juce::File::createTempFile("tavrel-bench");
    dir.createDirectory();
    ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.getFullPathName().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_DATA_DIR", dir.getFullPathName().toRawUTF8(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dir.deleteRecursively();
    return 0;
}
