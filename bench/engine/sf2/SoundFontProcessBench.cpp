// The whole program against FluidSynth, as a user runs both: tavrel-render
// playing a MIDI file through a fresh engine with a SoundFont on channel 1,
// against `fluidsynth -F` rendering the same file from the same bank. Each side
// is a fresh process measured by the kernel (CPU time, user plus system, and
// peak resident memory), both pinned to the same processor, in two series of
// eleven pairs whose order alternates so that a change in the machine's load
// falls on both sides. Every pair is printed on its own line with the
// machine's one-minute load average when it started, so that a pair taken
// while the machine was busy can be told apart.
// The figures are the medians over both series; `cpu_ours_over_fluidsynth`
// is the median of the per-pair ratios, with the lowest and highest pair
// beside it and each series' own median.
//
// Cases: the two Debian banks, each with a one-note file (start and bank load)
// and with the dense 30-second passage.
#include "engine/sf2/SoundFontPassage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sf2bench;

namespace
{
constexpr int series = 2;
constexpr int pairsPerSeries = 11;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 == 1 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// Arg 0: the bank (bankForArgument); arg 1: 0 one note, 1 the dense passage.
void BM_RenderProcessAgainstFluidSynth(benchmark::State& state)
{
    const auto bank = bankForArgument(state.range(0));
    const bool dense = state.range(1) != 0;
    if (!canCompare(state, bank))
        return;
    const juce::File tool(TAVREL_RENDER_TOOL);
    if (!tool.existsAsFile())
    {
        state.SkipWithError("tavrel-render is not built");
        return;
    }
    Scratch scratch;
    const auto midi = scratch.dir.getChildFile(dense ? "passage.mid" : "one.mid");
    if (dense)
        writeMidi(midi, passage(seconds), seconds);
    else
        writeOneNote(midi);
    const std::vector<std::string> ours { tool.getFullPathName().toStdString(),
                                          "--source",
                                          "sf2:" + bank.getFullPathName().toStdString() + ":" + std::to_string(program),
                                          "--midi",
                                          midi.getFullPathName().toStdString(),
                                          "--out",
                                          scratch.dir.getChildFile("ours.wav").getFullPathName().toStdString(),
                                          "--rate",
                                          "48000" };
    const auto theirs = fluidSynthCommand(bank, midi, scratch.dir.getChildFile("fluidsynth.wav"));
    const int core = tavrelbench::ChildProcessMeter::lastAllowedCore();
    const auto label = bank.getFileNameWithoutExtension().toStdString() + (dense ? ", dense 30 s" : ", load only");

    std::vector<double> oursCpu, theirsCpu, oursPeak, theirsPeak, cpuRatio, peakRatio, seriesMedian;
    for (auto _ : state)
    {
        for (int s = 0; s < series; ++s)
        {
            std::vector<double> ratios;
            for (int pair = 0; pair < pairsPerSeries; ++pair)
            {
                double load[1] = { 0 };
                getloadavg(load, 1);
                tavrelbench::ChildRun a, b;
                if (pair % 2 == 0)
                {
                    a = childMeter().run(ours, core);
                    b = childMeter().run(theirs, core);
                }
                else
                {
                    b = childMeter().run(theirs, core);
                    a = childMeter().run(ours, core);
                }
                if (!a.ok || !b.ok || b.cpuSeconds <= 0 || b.peakMiB <= 0)
                {
                    state.SkipWithError(!a.ok ? "tavrel-render failed" : "fluidsynth failed");
                    return;
                }
                std::printf("%s, series %d pair %2d (%s first), load %5.2f: ours %.3f s (user %.3f, system %.3f), "
                            "fluidsynth %.3f s (user %.3f, system %.3f), ratio %.3f\n",
                            label.c_str(), s + 1, pair + 1, pair % 2 == 0 ? "ours" : "fluidsynth", load[0],
                            a.cpuSeconds, a.userSeconds, a.systemSeconds, b.cpuSeconds, b.userSeconds,
                            b.systemSeconds, a.cpuSeconds / b.cpuSeconds);
                std::fflush(stdout);
                oursCpu.push_back(a.cpuSeconds);
                theirsCpu.push_back(b.cpuSeconds);
                oursPeak.push_back(a.peakMiB);
                theirsPeak.push_back(b.peakMiB);
                cpuRatio.push_back(a.cpuSeconds / b.cpuSeconds);
                ratios.push_back(a.cpuSeconds / b.cpuSeconds);
                peakRatio.push_back(a.peakMiB / b.peakMiB);
            }
            seriesMedian.push_back(median(ratios));
        }
        state.SetIterationTime(median(oursCpu));
    }
    state.counters["cpu_ours_s"] = median(oursCpu);
    state.counters["cpu_fluidsynth_s"] = median(theirsCpu);
    state.counters["cpu_ours_over_fluidsynth"] = median(cpuRatio);
    state.counters["cpu_ratio_lowest"] = *std::min_element(cpuRatio.begin(), cpuRatio.end());
    state.counters["cpu_ratio_highest"] = *std::max_element(cpuRatio.begin(), cpuRatio.end());
    state.counters["cpu_ratio_series1"] = seriesMedian.front();
    state.counters["cpu_ratio_series2"] = seriesMedian.back();
    state.counters["peak_ours_MiB"] = median(oursPeak);
    state.counters["peak_fluidsynth_MiB"] = median(theirsPeak);
    state.counters["peak_ours_over_fluidsynth"] = median(peakRatio);
    state.SetLabel(label);
}
BENCHMARK(BM_RenderProcessAgainstFluidSynth)
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
