#pragma once

// What the SoundFont benchmarks play, on our side and on FluidSynth's: Debian's
// two General MIDI banks, a dense 30-second passage of piano chords and a file
// of one short note, written as standard MIDI files.
#include "support/ChildProcessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace sf2bench
{
constexpr double rate = 48000.0;
constexpr double seconds = 30.0;
constexpr int program = 0; // acoustic grand piano

inline juce::File timGm()
{
    return juce::File("/usr/share/sounds/sf2/TimGM6mb.sf2");
}
inline juce::File fluidGm()
{
    return juce::File("/usr/share/sounds/sf2/FluidR3_GM.sf2");
}
// Benchmark argument 0: TimGM6mb (small: the bank's load hardly counts);
// 1: FluidR3_GM (141 MB of samples).
inline juce::File bankForArgument(int64_t arg)
{
    return arg == 0 ? timGm() : fluidGm();
}

struct NoteEvent
{
    double time;
    int key;
    bool on;
};

// A chord of eight notes every half second, each held 1 s (16 note-ons a
// second): 16 to 24 held keys plus release tails (two zones per key on a
// stereo piano).
inline std::vector<NoteEvent> passage(double length)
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

inline void writeMidi(const juce::File& file, const std::vector<NoteEvent>& ev, double length)
{
    juce::MidiMessageSequence seq;
    seq.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0); // 1920 ticks per second
    seq.addEvent(juce::MidiMessage::programChange(1, program), 0);
    for (const auto& e : ev)
        seq.addEvent(e.on ? juce::MidiMessage::noteOn(1, e.key, juce::uint8(100))
                          : juce::MidiMessage::noteOff(1, e.key),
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

// A file with one short note: a run on it is process start and bank load.
inline void writeOneNote(const juce::File& file)
{
    writeMidi(file, { { 0.0, 60, true }, { 0.01, 60, false } }, 0.02);
}

// FluidSynth's offline render of a MIDI file at the benchmarks' rate, reverb
// and chorus off (our player has neither).
inline std::vector<std::string> fluidSynthCommand(const juce::File& bank, const juce::File& midi, const juce::File& wav)
{
    return { "/usr/bin/fluidsynth",
             "-ni",
             "-q",
             "-R",
             "0",
             "-C",
             "0",
             "-r",
             "48000",
             "-F",
             wav.getFullPathName().toStdString(),
             bank.getFullPathName().toStdString(),
             midi.getFullPathName().toStdString() };
}

// A folder of its own for the files of one benchmark, removed afterwards.
struct Scratch
{
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tavrel-sf2-bench");
    Scratch() { dir.createDirectory(); }
    ~Scratch() { dir.deleteRecursively(); }
};

// Skips the benchmark unless the bank and FluidSynth are installed.
inline bool canCompare(benchmark::State& state, const juce::File& bank)
{
    if (bank.existsAsFile() && juce::File("/usr/bin/fluidsynth").existsAsFile())
        return true;
    state.SkipWithError("no SoundFont or no fluidsynth installed");
    return false;
}

// The helper that runs the measured programs (started by the benchmark's main).
tavrelbench::ChildProcessMeter& childMeter();
} // namespace sf2bench
