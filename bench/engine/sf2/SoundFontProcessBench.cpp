// The whole program against FluidSynth, as a user runs both: tavrel-render
// playing a MIDI file through a fresh engine with a SoundFont on channel 1,
// against `fluidsynth -F` rendering the same file from the same bank. Each side
// is a fresh process measured by the kernel (CPU time, user plus system, and
// peak resident memory), both pinned to the same processor, in nine pairs whose
// order alternates so that a change in the machine's load falls on both sides.
// The figures are the medians of the nine pairs; the counters
// `cpu_ours_over_fluidsynth` and `peak_ours_over_fluidsynth` are the medians of
// the per-pair ratios. The machine's load average at the start is printed
// beside them.
//
// Cases: the two Debian banks, each with a one-note file (start and bank load)
// and with the dense 30-second passage.
#include "engine/sf2/SoundFontPassage.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sf2bench;

namespace
{
constexpr int pairs = 9;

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
    double load[1] = { 0 };
    getloadavg(load, 1);

    std::vector<double> oursCpu, theirsCpu, oursPeak, theirsPeak, cpuRatio, peakRatio;
    for (auto _ : state)
    {
        for (int pair = 0; pair < pairs; ++pair)
        {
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
            oursCpu.push_back(a.cpuSeconds);
            theirsCpu.push_back(b.cpuSeconds);
            oursPeak.push_back(a.peakMiB);
            theirsPeak.push_back(b.peakMiB);
            cpuRatio.push_back(a.cpuSeconds / b.cpuSeconds);
            peakRatio.push_back(a.peakMiB / b.peakMiB);
        }
        state.SetIterationTime(median(oursCpu));
    }
    state.counters["cpu_ours_s"] = median(oursCpu);
    state.counters["cpu_fluidsynth_s"] = median(theirsCpu);
    state.counters["cpu_ours_over_fluidsynth"] = median(cpuRatio);
    state.counters["peak_ours_MiB"] = median(oursPeak);
    state.counters["peak_fluidsynth_MiB"] = median(theirsPeak);
    state.counters["peak_ours_over_fluidsynth"] = median(peakRatio);
    state.counters["load_avg_1min"] = load[0];
    state.SetLabel(bank.getFileNameWithoutExtension().toStdString() + (dense ? ", dense 30 s" : ", load only"));
}
BENCHMARK(BM_RenderProcessAgainstFluidSynth)
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
