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

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrelsf2;

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 30.0;
constexpr int blockSize = 512;
constexpr int program = 0; // acoustic grand piano

const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
const juce::File fluidGm("/usr/share/sounds/sf2/FluidR3_GM.sf2");

juce::File bankFile()
{
    return fluidGm.existsAsFile() ? fluidGm : timGm;
}

struct NoteEvent
{
    double time;
    int key;
    bool on;
};

// A chord of eight notes every half second, each held 1 s: 16 to 24 held
// keys plus release tails (two zones per key on a stereo piano).
std::vector<NoteEvent> passage(double length)
{
    static const int chords[4][8] = { { 36, 48, 55, 60, 64, 67, 72, 76 },
                                      { 33, 45, 52, 57, 60, 64, 69, 72 },
                                      { 29, 41, 48, 53, 57, 60, 65, 69 },
                                      { 31, 43, 50, 55, 59, 62, 67, 71 } };
    std::vector<NoteEvent> ev;
    for (int c = 0; c * 0.5 < length - 1.5; ++c)
        for (int k : chords[c % 4])
        {
            const int key = k + (c / 4 % 2) * 12;
            ev.push_back({ c * 0.5, key, true });
            ev.push_back({ c * 0.5 + 1.0, key, false });
        }
    std::stable_sort(ev.begin(), ev.end(), [](const NoteEvent& a, const NoteEvent& b) { return a.time < b.time; });
    return ev;
}

void writeMidi(const juce::File& file, const std::vector<NoteEvent>& ev, double length)
{
    juce::MidiMessageSequence seq;
    seq.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0); // 1920 ticks per second
    seq.addEvent(juce::MidiMessage::programChange(1, program), 0);
    for (const auto& e : ev)
        seq.addEvent(e.on ? juce::MidiMessage::noteOn(1, e.key, juce::uint8(100)) : juce::MidiMessage::noteOff(1, e.key),
                     e.time * 1920.0);
    // An all-notes-off marker keeps the file as long as the passage.
    seq.addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), length * 1920.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(960);
    midi.addTrack(seq);
    file.deleteFile();
    juce::FileOutputStream out(file);
    midi.writeTo(out);
}

double fluidSynthSeconds(const juce::File& bank, const juce::File& midi, const juce::File& wav)
{
    juce::ChildProcess p;
    const auto start = std::chrono::steady_clock::now();
    if (!p.start(juce::StringArray { "/usr/bin/fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-r", "48000", "-F",
                                     wav.getFullPathName(), bank.getFullPathName(), midi.getFullPathName() },
                 0))
        return -1;
    p.waitForProcessToFinish(600000);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Scratch
{
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tavrel-sf2-bench");
    Scratch() { dir.createDirectory(); }
    ~Scratch() { dir.deleteRecursively(); }
};

// Skips the benchmark unless the bank and FluidSynth are installed.
bool canCompare(benchmark::State& state, const juce::File& bank)
{
    if (bank.existsAsFile() && juce::File("/usr/bin/fluidsynth").existsAsFile())
        return true;
    state.SkipWithError("no SoundFont or no fluidsynth installed");
    return false;
}

// A file with one short note: FluidSynth's run on it is process start and bank load.
void writeOneNote(const juce::File& file)
{
    writeMidi(file, { { 0.0, 60, true }, { 0.01, 60, false } }, 0.02);
}

// Arg 0: TimGM6mb (small: FluidSynth's bank load hardly counts, so its render
// time is measured most reliably); arg 1: FluidR3_GM when installed.
void BM_PassageAgainstFluidSynth(benchmark::State& state)
{
    const auto bank = state.range(0) == 0 ? timGm : fluidGm;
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

struct ChildRun
{
    double seconds = -1; // wall time from start to exit
    double peakMiB = -1; // the child's peak resident memory
    bool ok = false;
};

// Programs measured for peak memory are started by a small helper process forked
// when this benchmark starts, before any bank is loaded: the kernel counts a
// child's peak from the memory it was forked with, so a child forked from this
// process after a bank load would inherit that bank in its figure.
class Spawner
{
public:
    void start()
    {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            close(down[1]);
            close(up[0]);
            serve(down[0], up[1]);
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        toHelper = down[1];
        fromHelper = up[0];
    }

    ChildRun run(const std::vector<std::string>& args) const
    {
        ChildRun r;
        if (pid <= 0)
            return r;
        std::string message;
        for (const auto& a : args)
            message += a + '\0';
        const auto size = static_cast<uint32_t>(message.size());
        if (!writeAll(toHelper, &size, sizeof size) || !writeAll(toHelper, message.data(), size)
            || !readAll(fromHelper, &r, sizeof r))
            return {};
        return r;
    }

private:
    pid_t pid = -1;
    int toHelper = -1, fromHelper = -1;

    // Moves all n bytes through read() or write(), however many calls it takes.
    template <typename Transfer, typename Byte>
    static bool transferAll(Transfer transfer, int fd, Byte* p, size_t n)
    {
        while (n > 0)
        {
            const auto done = transfer(fd, p, n);
            if (done <= 0)
                return false;
            p += done;
            n -= size_t(done);
        }
        return true;
    }
    static bool writeAll(int fd, const void* data, size_t n)
    {
        return transferAll(::write, fd, static_cast<const char*>(data), n);
    }
    static bool readAll(int fd, void* data, size_t n) { return transferAll(::read, fd, static_cast<char*>(data), n); }

    // The helper: runs each program it is sent to its end and answers with its
    // wall time and its peak resident set from the finished child's accounting.
    static void serve(int in, int out)
    {
        for (;;)
        {
            uint32_t size = 0;
            if (!readAll(in, &size, sizeof size))
                return;
            std::string message(size, '\0');
            if (!readAll(in, message.data(), size))
                return;
            std::vector<char*> argv;
            for (size_t at = 0; at < message.size(); at = message.find('\0', at) + 1)
                argv.push_back(message.data() + at);
            argv.push_back(nullptr);
            ChildRun r;
            const auto start = std::chrono::steady_clock::now();
            const pid_t child = fork();
            if (child == 0)
            {
                const int devNull = open("/dev/null", O_WRONLY);
                dup2(devNull, 1);
                execv(argv[0], argv.data());
                _exit(127);
            }
            int status = 0;
            rusage usage {};
            if (child > 0 && wait4(child, &status, 0, &usage) == child)
            {
                r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                r.peakMiB = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
                r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            if (!writeAll(out, &r, sizeof r))
                return;
        }
    }
};

Spawner spawner;

ChildRun runChild(const std::vector<std::string>& args)
{
    return spawner.run(args);
}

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
    const auto bank = state.range(0) == 0 ? timGm : fluidGm;
    if (!canCompare(state, bank))
        return;
    Scratch scratch;
    const auto one = scratch.dir.getChildFile("one.mid");
    writeOneNote(one);
    const auto wav = scratch.dir.getChildFile("one.wav").getFullPathName().toStdString();
    const std::string bankPath = bank.getFullPathName().toStdString();
    ChildRun ours { 1e9, 1e9, true }, theirs { 1e9, 1e9, true };
    for (auto _ : state)
    {
        for (int run = 0; run < 5; ++run)
        {
            const auto a = runChild({ selfPath(), "--load-only", bankPath });
            const auto b = runChild({ "/usr/bin/fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-r", "48000", "-F",
                                      wav, bankPath, one.getFullPathName().toStdString() });
            if (!a.ok || !b.ok)
            {
                state.SkipWithError("a load process failed");
                return;
            }
            ours = { std::min(ours.seconds, a.seconds), std::min(ours.peakMiB, a.peakMiB), true };
            theirs = { std::min(theirs.seconds, b.seconds), std::min(theirs.peakMiB, b.peakMiB), true };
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
    auto inst = SoundFontInstance::loadFromFile(juce::File("/usr/share/sounds/sf2/TimGM6mb.sf2"), rate, 256);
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

int main(int argc, char** argv)
{
    // The child of BM_LoadProcessAgainstFluidSynth: load the bank, then exit.
    if (argc == 3 && std::strcmp(argv[1], "--load-only") == 0)
        return SoundFontInstance::loadFromFile(juce::File(argv[2]), rate, 256) != nullptr ? 0 : 1;
    spawner.start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
