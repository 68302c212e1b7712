// Sound-source figures: load time of a 128-file set, streamer throughput (how many
// voices one streamer thread can feed at 48 kHz), memory per streamed voice, and the
// paced run of 96 streamed voices in 64-frame blocks (TAVREL_STREAM_SECONDS, 60 s by
// default) that must end with stream_misses=0.
#include "engine/SampleStreamer.h"
#include "engine/sources/SampleSetBuilder.h"

#include "tests/engine/sources/SampleFiles.h"
#include "tests/engine/sources/StreamPlayer.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
// The folder is made once, on the first call, and held by function-local statics, so every
// benchmark in the process shares it and can reuse files already written there.
juce::File benchFolder()
{
    static juce::TemporaryFile tmp;
    static const bool made = tmp.getFile().createDirectory().wasOk();
    juce::ignoreUnused(made);
    return tmp.getFile();
}

std::vector<juce::File> setOf128()
{
    // Filled on the first call only; later calls return the same list without writing again.
    static std::vector<juce::File> files;
    if (files.empty())
    {
        const auto audio = tavreltest::sineBuffer(2, 96000, 48000.0, 220.0, 0.4f);
        for (int i = 0; i < 128; ++i)
        {
            // Names stay unique across the wrap at 88 keys: i = 0 to 87 gives notes 21 to 108 at
            // V64, then i = 88 starts again at note 21 with V127 and i = 127 ends on note 60.
            const auto name = "Set-" + juce::MidiMessage::getMidiNoteName(21 + i % 88, true, true, 3) + "-V"
                              + juce::String(i < 88 ? 64 : 127) + "-1.wav";
            files.push_back(benchFolder().getChildFile(name));
            tavreltest::writeSampleFile(files.back(), audio, 48000.0, 16);
        }
    }
    return files;
}

juce::File longFile(int index, double seconds)
{
    // The index and whole seconds are both in the name, so a run of another length gets its own
    // file and an equal request reuses the one on disk.
    const auto f = benchFolder().getChildFile("Long" + juce::String(index) + "-" + juce::String((int) seconds) + ".wav");
    if (!f.existsAsFile())
        tavreltest::writeSampleFile(f, tavreltest::sineBuffer(2, (int) (seconds * 48000), 48000.0, 100.0 + index, 0.3f), 48000.0, 16);
    return f;
}

void BM_Load128FileSet(benchmark::State& state)
{
    const auto files = setOf128();
    // Passed for both flags and never set, so no build is cut short.
    std::atomic<bool> stop { false };
    for (auto _ : state)
    {
        auto zones = SampleSetBuilder::buildZones(files, stop, stop);
        benchmark::DoNotOptimize(zones.data());
        if (zones.size() != files.size())
            state.SkipWithError("not every file loaded");
    }
    state.SetItemsProcessed(state.iterations() * (int64_t) files.size()); // items/s = files per second
}
BENCHMARK(BM_Load128FileSet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamerThroughput(benchmark::State& state)
{
    const auto file = longFile(0, 30.0);
    SampleStreamer streamer;
    streamer.restart(1);
    // After this the loop below calls refill itself, so the timing covers the refill work on this
    // thread and not a wait for another one.
    streamer.stop();
    SampleStreamer::Source src { file, 30 * 48000, 2, 0 };
    auto& slot = *streamer.slot(0);
    slot.beginSource(&src);
    std::int64_t position = 0, frames = 0;
    for (auto _ : state)
    {
        // Wraps before a request would run past the end, so each refill is a full block and the
        // frame count below stays exact.
        if (position + SampleStreamer::blockFrames > src.length)
            position = 0;
        slot.postRequest(position);
        streamer.refill(slot);
        frames += SampleStreamer::blockFrames;
        position += SampleStreamer::blockFrames;
    }
    state.counters["frames_per_s"] = benchmark::Counter((double) frames, benchmark::Counter::kIsRate);
    // One voice consumes 48000 frames a second.
    state.counters["voices_at_48k"] = benchmark::Counter((double) frames / 48000.0, benchmark::Counter::kIsRate);
    std::size_t bytes = 0;
    for (auto& b : slot.buffers)
        bytes += (std::size_t) b.getNumChannels() * (std::size_t) b.getNumSamples() * sizeof(float);
    state.counters["bytes_per_streamed_voice"] = (double) bytes;
}
BENCHMARK(BM_StreamerThroughput)->UseRealTime();

void BM_PacedStreamedVoices(benchmark::State& state)
{
    const double seconds = juce::SystemStats::getEnvironmentVariable("TAVREL_STREAM_SECONDS", "60").getDoubleValue();
    const int voices = (int) state.range(0);
    std::vector<SampleStreamer::Source> sources;
    // Files run 2 s past the playing time: at 60 s each holds 2,976,000 frames, while 45,000
    // blocks of 64 take 2,880,000.
    for (int f = 0; f < 4; ++f)
        sources.push_back({ longFile(f, seconds + 2.0), (std::int64_t) ((seconds + 2.0) * 48000), 2, 0 });
    int misses = 0;
    for (auto _ : state)
    {
        SampleStreamer streamer;
        streamer.restart(voices);
        std::vector<tavreltest::StreamPlayer> players((size_t) voices);
        for (int v = 0; v < voices; ++v)
            players[(size_t) v].start(*streamer.slot(v), sources[(size_t) v % 4], 36000);
        const int blocks = (int) (seconds * 48000.0 / 64);
        const double start = juce::Time::getMillisecondCounterHiRes();
        for (int b = 0; b < blocks; ++b)
        {
            // Due times count from the start, not from the previous block, so lateness doesn't add
            // up: block 3 is due at 4 ms, and after an overrun the next blocks run at once until
            // they catch up.
            const double due = start + b * 64.0 * 1000.0 / 48000.0;
            while (juce::Time::getMillisecondCounterHiRes() < due)
                juce::Thread::yield();
            for (auto& p : players)
                p.play(64);
        }
        for (auto& p : players)
        {
            misses += p.misses;
            p.stop();
        }
    }
    state.counters["stream_misses"] = misses;
    state.counters["voices"] = voices;
}
// One iteration is already the whole paced run, so the count is fixed to keep the library from
// repeating it.
BENCHMARK(BM_PacedStreamedVoices)->Arg(96)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // Creates the message manager on the main thread before any benchmark uses the framework,
    // which is why this file has its own main.
    juce::MessageManager::getInstance();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
