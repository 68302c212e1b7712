#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "support/FrameworkBenchMain.h"
#include "support/SoakPatternMidi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ctime>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

// The soak's pattern played through the engine offline, block by block as a
// device would call it at 128 frames and 48 kHz: five sounds layered on one
// MIDI channel (a SoundFont piano and the tonewheel, pipe, transistor and
// Worship Hybrid organs), 20 notes a second with the sustain pedal going
// down and up, and in every minute one burst of 500 messages and one of
// 1,500 in a single block. Each iteration plays one minute and reports, as
// the running program's diagnostics do, the worst block and the 99.9th
// percentile as fractions of the period ("worst_of_period",
// "p999_of_period"; 0.5 = half the period), plus the mean. Those are wall
// time, as the device sees it; on a shared core they include the time other
// processes held it, so the same figures are also given in the thread's own
// CPU time ("cpu_worst_of_period", "cpu_p999_of_period", "cpu_mean_of_period",
// and "cpu_worst_at_second", the worst block's place in its minute).
// Run it pinned to one core (taskset -c N) for figures a loaded machine
// blurs less.
//
// For instruction counts of the heaviest stretch, the 1,500-message burst
// block and the three blocks after it (every key held under the pedal), run
// one iteration under callgrind and read the inclusive cost of each function
// per call:
//   valgrind --tool=callgrind --toggle-collect='*burstBlock*'
//     --toggle-collect='*afterBurstBlock*' bench_engine_callbacktime
//     --benchmark_filter=SoakPatternCallbackTime --until-burst-tail
// (one command line; --until-burst-tail ends the minute three blocks after
// the burst, so the rest of the minute is not played under the tool).
//
// --paced plays each block at its due time, one period after the last, and
// sleeps between them as a device's thread does; the figures then include
// what waking costs (caches and the core cooled while the thread slept),
// which blocks played back to back do not pay.
//
// --write-output=PATH writes the first minute's output, block after block,
// as raw 32-bit floats (left block, then right block), so two builds can be
// compared for what a player hears.
namespace
{
bool untilBurstTail = false;
bool paced = false;
std::string outputPath;
constexpr double rate = 48000.0;
constexpr int frames = 128;
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

void set(juce::RangedAudioParameter* p, float value) { tavrel::engine::setParameterValue(p, value); }

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Figures
{
    double worst = 0.0, p999 = 0.0, mean = 0.0, worstAtSecond = 0.0;

    // Takes a minute's fractions (sorts them).
    void add(std::vector<double>& fractions)
    {
        const auto longest = std::max_element(fractions.begin(), fractions.end());
        if (*longest > worst)
            worstAtSecond = (double) (longest - fractions.begin()) * frames / rate;
        std::sort(fractions.begin(), fractions.end());
        const auto n = fractions.size();
        worst = std::max(worst, fractions.back());
        // The smallest duration that 99.9 % of the minute's blocks do not exceed.
        p999 = std::max(p999, fractions[std::min(n - 1, n - n / 1000 - 1)]);
        double sum = 0.0;
        for (double f : fractions)
            sum += f;
        mean = sum / (double) n;
    }
};

// One minute of the performance, as the MIDI of each block, with a burst of
// 500 messages at 17 s and one of 1,500 at 41 s.
std::vector<juce::MidiBuffer> minuteOfPlaying(std::uint32_t seed)
{
    return tavrel::bench::soakMidi(tavrel::bench::soakPlaying((int) (60.0 * rate / frames), seed, { { 17.0, 500 }, { 41.0, 1500 } }, rate, frames));
}

// Out of line so callgrind can count them alone. Each counts its calls in
// its own variable: with identical bodies the compiler would fold the three
// into one function, and the tool would count every block.
volatile int burstBlocks = 0, afterBurstBlocks = 0, ordinaryBlocks = 0;

__attribute__((noinline)) void burstBlock(TimbresProcessor& engine, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    burstBlocks = burstBlocks + 1;
    engine.processBlock(buffer, midi);
}

__attribute__((noinline)) void afterBurstBlock(TimbresProcessor& engine, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    afterBurstBlocks = afterBurstBlocks + 1;
    engine.processBlock(buffer, midi);
}

__attribute__((noinline)) void ordinaryBlock(TimbresProcessor& engine, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    ordinaryBlocks = ordinaryBlocks + 1;
    engine.processBlock(buffer, midi);
}

void SoakPatternCallbackTime(benchmark::State& state)
{
    TimbresProcessor engine;
    int sources = timGm.existsAsFile() && engine.loadSoundFontIntoChannel(0, timGm, 0, true) ? 1 : 0;
    const int families[] = { 0, 2, 1, 3 }; // tonewheel, pipe, transistor, Worship Hybrid
    for (int i = 0; i < 4; ++i)
        sources += engine.loadOrganIntoChannel(i + 1, families[i], nullptr, true) ? 1 : 0;
    engine.prepareToPlay(rate, frames);
    for (int c = 0; c < 5; ++c)
    {
        set(engine.channelParameters(c).on, 1.0f);
        engine.getChannelRouting().setMidiChannel(c, 1); // layered
    }
    juce::AudioBuffer<float> buffer(2, frames);
    const double period = frames / rate;
    std::vector<double> wall, cpu;
    Figures wallFigures, cpuFigures;
    std::uint32_t seed = 1;
    std::unique_ptr<juce::FileOutputStream> written;
    if (!outputPath.empty())
    {
        const juce::File file(outputPath);
        file.deleteFile();
        written = std::make_unique<juce::FileOutputStream>(file);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto minute = minuteOfPlaying(seed++);
        wall.clear();
        cpu.clear();
        wall.reserve(minute.size());
        cpu.reserve(minute.size());
        state.ResumeTiming();
        // The 1,500-message block.
        const auto burst = (size_t) (std::find_if(minute.begin(), minute.end(),
                                                  [](const juce::MidiBuffer& m) { return m.getNumEvents() >= 1500; })
                                     - minute.begin());
        if (untilBurstTail && seed > 2)
            continue; // one minute is enough for the tool
        auto due = std::chrono::steady_clock::now();
        for (size_t b = 0; b < minute.size(); ++b)
        {
            if (paced)
            {
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(period));
                std::this_thread::sleep_until(due);
            }
            if (untilBurstTail && b > burst + 3)
                break;
            auto& midi = minute[b];
            const double cpuStart = threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            if (b == burst)
                burstBlock(engine, buffer, midi);
            else if (b > burst && b <= burst + 3)
                afterBurstBlock(engine, buffer, midi);
            else
                ordinaryBlock(engine, buffer, midi);
            const auto end = std::chrono::steady_clock::now();
            cpu.push_back((threadSeconds() - cpuStart) / period);
            wall.push_back(std::chrono::duration<double>(end - start).count() / period);
            if (written != nullptr && seed == 2)
                for (int ch = 0; ch < 2; ++ch)
                    written->write(buffer.getReadPointer(ch), sizeof(float) * (size_t) frames);
        }
        state.PauseTiming();
        wallFigures.add(wall);
        cpuFigures.add(cpu);
        state.ResumeTiming();
    }
    state.counters["worst_of_period"] = wallFigures.worst;
    state.counters["p999_of_period"] = wallFigures.p999;
    state.counters["mean_of_period"] = wallFigures.mean;
    state.counters["cpu_worst_of_period"] = cpuFigures.worst;
    state.counters["cpu_p999_of_period"] = cpuFigures.p999;
    state.counters["cpu_mean_of_period"] = cpuFigures.mean;
    // Where in the minute the worst block fell (the bursts are at 17 s and 41 s).
    state.counters["cpu_worst_at_second"] = cpuFigures.worstAtSecond;
    state.counters["sources"] = sources;
    engine.releaseResources();
}
BENCHMARK(SoakPatternCallbackTime)->Iterations(2)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc;)
    {
        const std::string_view arg(argv[i]);
        const std::string_view writeOption("--write-output=");
        if (arg == "--until-burst-tail")
            untilBurstTail = true;
        else if (arg == "--paced")
            paced = true;
        else if (arg.substr(0, writeOption.size()) == writeOption)
            outputPath = std::string(arg.substr(writeOption.size()));
        else
        {
            ++i;
            continue;
        }
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
    }
    return tavrelbench::runWithFramework(argc, argv);
}
