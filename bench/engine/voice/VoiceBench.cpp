// Sample voice rendering speed: one core against real time, the worker split, and
// a fixed render for instruction counting under callgrind:
//   valgrind --tool=callgrind bench_engine_voice --fixed-render
#include "tests/engine/voice/VoiceHarness.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace voicetest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// 14 channels, `voices` voices spread over them; a quarter of them decimate
// (played above their root), about a quarter run the tone stage (channels 0, 4,
// 8, 12). Stereo and mono zones.
std::unique_ptr<VoiceHarness> makeLoad(int voices)
{
    auto h = std::make_unique<VoiceHarness>(kRate, kBlock);
    for (int c = 0; c < 14; ++c)
    {
        auto z = makeZone(c % 3 == 2 ? 0.0 : 110.0 * (1 + c % 5), 44100.0, 72, 8.0, 1 + c % 2);
        if (!z->loopEnabled) // noise: loop it too, so the load stays constant
        {
            z->loopStart = 1000;
            z->loopEnd = z->length - 1000;
            z->loopEnabled = true;
        }
        h->addZone(c, std::move(z));
        h->va->inputs[(size_t) c].release = 2.0f;
        if (c % 4 == 0) // about a quarter of the voices run the tone stage
        {
            VoiceFilterSettings f;
            f.on = 1;
            f.type = 1 + c % 3;
            f.cutoff = 1200.0f;
            f.resonance = 0.4f;
            f.envAmount = 0.3f;
            f.bright = 1;
            h->va->inputs[(size_t) c].filter = VoiceFilterSettings::sanitise(f);
        }
    }
    for (int i = 0; i < voices; ++i)
    {
        const int channel = i % 14;
        const int key = i % 4 == 0 ? 80 + i % 20 : 40 + i % 32; // a quarter above the root
        h->noteOn(channel, key, 30 + i % 90, 1 + (i / 128) % 16);
    }
    return h;
}

void BM_OneCore256Voices(benchmark::State& state)
{
    auto h = makeLoad(256);
    for (auto _ : state)
        h->render();
    int active = h->va->numActiveVoices();
    state.counters["voices"] = active;
    state.counters["blocks_per_s"] = benchmark::Counter((double) state.iterations(), benchmark::Counter::kIsRate);
    // Real-time ratio = blocks per second x block duration.
    state.counters["realtime_x"] = benchmark::Counter((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneCore256Voices)->Unit(benchmark::kMicrosecond);

void BM_600Voices(benchmark::State& state)
{
    auto h = makeLoad(600);
    TavrelDAWVoiceRenderWorker worker;
    const bool split = state.range(0) != 0;
    if (split)
    {
        worker.start();
        h->dispatch->worker = &worker;
        h->dispatch->parallel = true;
        h->dispatch->logicalCpus = juce::SystemStats::getNumCpus();
    }
    for (auto _ : state)
        h->render();
    state.counters["realtime_x"] = benchmark::Counter((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
    state.counters["split_chunks"] = (double) h->dispatch->parallelChunks.load();
    worker.stop();
}
BENCHMARK(BM_600Voices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A fixed, deterministic render: 256 voices, 200 blocks.
int fixedRender()
{
    auto h = makeLoad(256);
    float sink = 0.0f;
    for (int b = 0; b < 200; ++b)
        sink += h->render().getSample(0, 0);
    return sink == 12345.0f ? 1 : 0;
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--fixed-render") == 0)
            return fixedRender();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
