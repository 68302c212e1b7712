// SoundFont player against FluidSynth, measured in one run: the same 30-second
// MIDI passage rendered by our synthesizer and by `fluidsynth -F` (fast render,
// run as a child process) at the same rate, the load time of the bank, and the
// peak memory of a process that loads the bank (this binary run with
// --load-only, against FluidSynth rendering one note from the same bank).
//
// FluidSynth's time for the passage is its fastest whole run minus its fastest
// run of the same command line on a one-note file (process start and bank
// load), so both sides count rendering only. Reverb and chorus are off on FluidSynth's side because
// this player has neither.
#include "engine/sf2/SoundFontInstance.h"
#include "engine/sf2/SoundFontPassage.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace tavrelsf2;
using namespace sf2bench;

namespace
{
constexpr int blockSize = 512;

juce::File bankFile()
{
    return fluidGm().existsAsFile() ? fluidGm() : timGm();
}

double fluidSynthSeconds(const juce::File& bank, const juce::File& midi, const juce::File& wav)
{
    juce::StringArray command;
    for (const auto& a : fluidSynthCommand(bank, midi, wav))
        command.add(a);
    juce::ChildProcess p;
    const auto start = std::chrono::steady_clock::now();
    if (!p.start(command, 0))
        return -1;
    p.waitForProcessToFinish(600000);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Arg 0: TimGM6mb (small: FluidSynth's bank load hardly counts, so its render
// time is measured most reliably); arg 1: FluidR3_GM when installed.
void BM_PassageAgainstFluidSynth(benchmark::State& state)
{
    const auto bank = bankForArgument(state.range(0));
    if (!canCompare(state, bank))
        return;
    Scratch scratch;
    const auto ev = passage(seconds);
    const auto mid = scratch.dir.getChildFile("passage.mid"), one = scratch.dir.getChildFile("one.mid");
    writeMidi(mid, ev, seconds);
    writeOneNote(one);

    auto inst = SoundFontInstance::loadFromFile(bank, rate, 256);
    if (inst == nullptr)
    {
        state.SkipWithError("bank failed to load");
        return;
    }
    inst->programChange(unsigned(std::max(0, inst->getSynth().findPresetIndex(0, program))));
    const int total = int(seconds * rate);
    std::vector<float> left(blockSize), right(blockSize);

    // Each side is run several times and its fastest run counts, which keeps
    // the other work of the machine out of the figures.
    double ours = 1e9, theirs = 0, theirsBase = 1e9, theirsFull = 1e9;
    int maxVoices = 0;
    for (auto _ : state)
    {
        for (int run = 0; run < 3; ++run)
        {
            inst->allSoundOff();
            inst->render(left.data(), right.data(), blockSize); // let the cut voices end
            size_t next = 0;
            const auto t0 = std::chrono::steady_clock::now();
            for (int pos = 0; pos < total; pos += blockSize)
            {
                const int n = std::min(blockSize, total - pos);
                int done = 0;
                while (next < ev.size() && ev[next].time * rate < pos + n)
                {
                    const int at = std::max(0, int(ev[next].time * rate) - pos);
                    if (at > done)
                    {
                        inst->render(left.data() + done, right.data() + done, at - done);
                        done = at;
                    }
                    if (ev[next].on)
                        inst->noteOn(unsigned(ev[next].key), 100.0f / 127.0f);
                    else
                        inst->noteOff(unsigned(ev[next].key));
                    ++next;
                }
                inst->render(left.data() + done, right.data() + done, n - done);
                maxVoices = std::max(maxVoices, inst->getSynth().activeVoiceCount());
                benchmark::DoNotOptimize(left.data());
            }
            ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        for (int run = 0; run < 5; ++run)
        {
            theirsBase = std::min(theirsBase, fluidSynthSeconds(bank, one, scratch.dir.getChildFile("one.wav")));
            theirsFull = std::min(theirsFull, fluidSynthSeconds(bank, mid, scratch.dir.getChildFile("passage.wav")));
        }
        theirs = theirsFull - theirsBase;
        state.SetIterationTime(ours);
    }
    state.counters["ours_s"] = ours;
    state.counters["fluidsynth_s"] = theirs;
    state.counters["ours_over_fluidsynth"] = theirs > 0 ? ours / theirs : 0;
    state.counters["max_voices"] = maxVoices;
    state.counters["realtime_x"] = seconds / ours;
    state.SetLabel(bank.getFileName().toStdString());
}
BENCHMARK(BM_PassageAgainstFluidSynth)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string selfPath()
{
    char buf[4096];
    const auto n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Load time and peak memory, ours against FluidSynth's, each the best of five
// runs of a fresh process: ours loads the bank and exits; FluidSynth loads it and
// renders a one-note file (a few milliseconds of audio).
void BM_LoadProcessAgainstFluidSynth(benchmark::State& state)
{
    const auto bank = bankForArgument(state.range(0));
    if (!canCompare(state, bank))
        return;
    Scratch scratch;
    const auto one = scratch.dir.getChildFile("one.mid");
    writeOneNote(one);
    const std::string bankPath = bank.getFullPathName().toStdString();
    tavrelbench::ChildRun ours { 1e9, 1e9, 1e9, true }, theirs { 1e9, 1e9, 1e9, true };
    for (auto _ : state)
    {
        for (int run = 0; run < 5; ++run)
        {
            const auto a = childMeter().run({ selfPath(), "--load-only", bankPath });
            const auto b = childMeter().run(fluidSynthCommand(bank, one, scratch.dir.getChildFile("one.wav")));
            if (!a.ok || !b.ok)
            {
                state.SkipWithError("a load process failed");
                return;
            }
            ours = { std::min(ours.seconds, a.seconds), 0, std::min(ours.peakMiB, a.peakMiB), true };
            theirs = { std::min(theirs.seconds, b.seconds), 0, std::min(theirs.peakMiB, b.peakMiB), true };
        }
        state.SetIterationTime(ours.seconds);
    }
    state.counters["ours_process_s"] = ours.seconds;
    state.counters["fluidsynth_process_s"] = theirs.seconds;
    state.counters["ours_over_fluidsynth_s"] = ours.seconds / theirs.seconds;
    state.counters["ours_peak_MiB"] = ours.peakMiB;
    state.counters["fluidsynth_peak_MiB"] = theirs.peakMiB;
    state.counters["ours_over_fluidsynth_peak"] = ours.peakMiB / theirs.peakMiB;
    state.SetLabel(bank.getFileName().toStdString());
}
BENCHMARK(BM_LoadProcessAgainstFluidSynth)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadAgainstFluidSynth(benchmark::State& state)
{
    const auto bank = bankFile();
    if (!canCompare(state, bank))
        return;
    Scratch scratch;
    const auto one = scratch.dir.getChildFile("one.mid");
    writeOneNote(one);
    double ours = 0, theirs = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        auto inst = SoundFontInstance::loadFromFile(bank, rate, 256);
        const double loadTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ours = ours > 0 ? std::min(ours, loadTime) : loadTime;
        benchmark::DoNotOptimize(inst.get());
        // FluidSynth's whole run on a one-note file: process start, bank load
        // and a few milliseconds of audio.
        const double run = fluidSynthSeconds(bank, one, scratch.dir.getChildFile("one.wav"));
        theirs = theirs > 0 ? std::min(theirs, run) : run;
        state.SetIterationTime(ours);
    }
    state.counters["ours_load_s"] = ours; // fastest of the iterations
    state.counters["fluidsynth_run_s"] = theirs;
    state.SetLabel(bank.getFileName().toStdString());
}
BENCHMARK(BM_LoadAgainstFluidSynth)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Steady cost of 64 sounding voices per 512-sample block.
void BM_Render64Voices(benchmark::State& state)
{
    auto inst = SoundFontInstance::loadFromFile(timGm(), rate, 256);
    if (inst == nullptr)
    {
        state.SkipWithError("TimGM6mb not installed");
        return;
    }
    inst->programChange(48); // a looped preset keeps its voices
    std::vector<float> left(blockSize), right(blockSize);
    for (auto _ : state)
    {
        if (inst->getSynth().activeVoiceCount() < 64)
            for (int k = 30; inst->getSynth().activeVoiceCount() < 64 && k < 120; ++k)
                inst->noteOn(unsigned(k), 0.8f);
        inst->render(left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["voices"] = inst->getSynth().activeVoiceCount();
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_Render64Voices);
} // namespace

tavrelbench::ChildProcessMeter& sf2bench::childMeter()
{
    static tavrelbench::ChildProcessMeter meter;
    return meter;
}

int main(int argc, char** argv)
{
    // The child of BM_LoadProcessAgainstFluidSynth: load the bank, then exit.
    if (argc == 3 && std::strcmp(argv[1], "--load-only") == 0)
        return SoundFontInstance::loadFromFile(juce::File(argv[2]), rate, 256) != nullptr ? 0 : 1;
    childMeter().start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
