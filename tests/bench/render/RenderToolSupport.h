#pragma once

// Running tavrel-render as a child process and reading what it wrote, for the
// tool's tests.
#include "support/SignalMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace rendertooltest
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

inline Run runTool(const juce::StringArray& args)
{
    juce::StringArray cmd { TAVREL_RENDER_TOOL };
    cmd.addArray(args);
    juce::ChildProcess p;
    Run r;
    if (!p.start(cmd, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = p.readAllProcessOutput();
    p.waitForProcessToFinish(120000);
    r.exitCode = (int) p.getExitCode();
    return r;
}

// Only what the tool writes to one of its streams (standard output or standard
// error), the other one discarded.
inline Run runToolStream(const juce::StringArray& args, int stream)
{
    juce::StringArray cmd { TAVREL_RENDER_TOOL };
    cmd.addArray(args);
    juce::ChildProcess p;
    Run r;
    if (!p.start(cmd, stream))
        return r;
    r.output = p.readAllProcessOutput();
    p.waitForProcessToFinish(120000);
    r.exitCode = (int) p.getExitCode();
    return r;
}

// One note held from `from` to `to` seconds on MIDI channel 1 (120 BPM, 960 ticks per quarter).
inline void writeMidi(const juce::File& f, int key, double from, double to)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0);
    track.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8) 100), from * 1920.0);
    track.addEvent(juce::MidiMessage::noteOff(1, key), to * 1920.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    file.addTrack(track);
    f.deleteFile();
    juce::FileOutputStream out(f);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(file.writeTo(out));
}

struct Wav
{
    double rate = 0;
    std::vector<float> left;
};

inline Wav readWav(const juce::File& f)
{
    Wav w;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(f.createInputStream().release(), true));
    if (reader == nullptr)
        return w;
    w.rate = reader->sampleRate;
    juce::AudioBuffer<float> b((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&b, 0, b.getNumSamples(), 0, true, true);
    w.left.assign(b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
    return w;
}

// The strongest frequency between lo and hi Hz over `seconds` from `from`.
inline double strongestHz(const std::vector<float>& x, double rate, double from, double seconds, double lo, double hi)
{
    return tavreltest::strongestHz(x, rate, (std::size_t)(from * rate), (std::size_t)(seconds * rate), lo, hi);
}
} // namespace rendertooltest
