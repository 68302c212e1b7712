#pragma once

// Pad WAV folders made with sox for the continuous pad's tests, and the
// measures the tests read from rendered pad audio.
#include "pads/PadProcessor.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace padtest
{
inline bool soxAvailable()
{
    juce::ChildProcess p;
    return p.start(juce::StringArray { "sox", "--version" }) && p.waitForProcessToFinish(10000) && p.getExitCode() == 0;
}

// Runs sox with the given arguments.
inline bool sox(const juce::StringArray& args)
{
    juce::StringArray all { "sox" };
    all.addArray(args);
    juce::ChildProcess p;
    return p.start(all) && p.waitForProcessToFinish(120000) && p.getExitCode() == 0;
}

// A 16-bit sine WAV made by sox; `effects` are appended after the synth (e.g. "fade").
inline bool soxSine(const juce::File& out, double hz, double seconds, int rate = 48000, int channels = 2,
                    const juce::StringArray& effects = {})
{
    out.getParentDirectory().createDirectory();
    juce::StringArray args { "-n", "-r", juce::String(rate), "-c", juce::String(channels), "-b", "16",
                             out.getFullPathName(), "synth", juce::String(seconds), "sine", juce::String(hz), "vol", "0.5" };
    args.addArray(effects);
    return sox(args);
}

// Equal-tempered pitch of a MIDI note (A4 = 440 Hz).
inline double hzOfNote(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The seven library WAVs pad_A.wav .. pad_G.wav, each a sine at its letter's
// note (A3, B3, C4 ... G4).
inline bool makePadFolder(const juce::File& folder, double seconds = 6.0, int rate = 48000)
{
    const struct
    {
        char letter;
        int note;
    } letters[] = { { 'A', 57 }, { 'B', 59 }, { 'C', 60 }, { 'D', 62 }, { 'E', 64 }, { 'F', 65 }, { 'G', 67 } };
    for (const auto& l : letters)
        if (!soxSine(folder.getChildFile(juce::String("pad_") + l.letter + ".wav"), hzOfNote(l.note), seconds, rate))
            return false;
    return true;
}

// Appends a "smpl" chunk with one forward loop (start and end inclusive, as the
// chunk stores them) to a RIFF WAV file and fixes the RIFF size.
inline bool appendSmplChunk(const juce::File& wav, std::uint32_t start, std::uint32_t end)
{
    juce::MemoryBlock data;
    if (!wav.loadFileAsData(data) || data.getSize() < 12 || (data.getSize() & 1) != 0)
        return false;
    juce::MemoryOutputStream chunk;
    chunk.write("smpl", 4);
    chunk.writeInt(36 + 24);
    for (int i = 0; i < 7; ++i) // manufacturer, product, period, unity note, fraction, SMPTE format, offset
        chunk.writeInt(i == 2 ? 20833 : i == 3 ? 60 : 0);
    chunk.writeInt(1); // loops
    chunk.writeInt(0); // sampler data
    for (const std::uint32_t v : { 0u, 0u, start, end, 0u, 0u }) // cue id, forward, start, end, fraction, play count
        chunk.writeInt((int) v);
    data.append(chunk.getData(), chunk.getDataSize());
    const auto riffSize = (std::uint32_t) data.getSize() - 8;
    data.copyFrom(&riffSize, 4, 4);
    return wav.replaceWithData(data.getData(), data.getSize());
}

// Amplitude of the component at `hz` in x[from, from + length): a Hann-windowed
// single-bin DFT scaled so a sine of amplitude a reads a.
inline double amplitudeAt(const std::vector<float>& x, double rate, std::size_t from, std::size_t length, double hz)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < length && from + i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * tavreltest::kPi * (double) i / (double) (length - 1));
        const double ph = 2.0 * tavreltest::kPi * hz * (double) i / rate;
        re += w * x[from + i] * std::cos(ph);
        im -= w * x[from + i] * std::sin(ph);
        wsum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// Settings, data and home folders of a test's own: the pads library is then
// <data>/Libraries/Pads, and nothing of the real user is read.
struct Sandbox
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv home { "HOME", (dir / "home").getFullPathName() };
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", (dir / "settings").getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName() };
    juce::File pads() const { return (dir / "data").getChildFile("Libraries").getChildFile("Pads"); }
    Sandbox()
    {
        (dir / "home").createDirectory();
        (dir / "settings").createDirectory();
        (dir / "data").createDirectory();
    }
};

// Plays a pad block by block as the graph would and keeps what it produced.
struct PadPlayer
{
    PadProcessor& pad;
    double rate = 48000.0;
    int block = 256;
    tavreltest::Stereo out;

    PadPlayer(PadProcessor& p, double r = 48000.0, int b = 256) : pad(p), rate(r), block(b) { pad.prepareToPlay(rate, block); }

    // Renders `seconds` more audio, appended to `out`; returns the index of its first sample.
    std::size_t render(double seconds)
    {
        const std::size_t first = out.left.size();
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        const auto total = (std::size_t) std::llround(seconds * rate);
        while (out.left.size() - first < total)
        {
            pad.processBlock(buffer, midi);
            out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
            out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
        }
        return first;
    }

    std::size_t at(double seconds) const { return (std::size_t) std::llround(seconds * rate); }

    // Renders block by block until the pad sounds, and returns the index of
    // the first sample of the block it starts in (a fade-in starts there), or
    // SIZE_MAX when it stays silent for deadlineMs of wall-clock time. The
    // key's letter reaches the audio thread once the loader thread lets go of
    // the cache, which on a busy machine takes blocks: a fade is measured from
    // where it starts, not from where the key was set.
    std::size_t renderUntilSounding(int deadlineMs = 10000)
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
        for (;;)
        {
            const std::size_t first = out.left.size();
            pad.processBlock(buffer, midi);
            out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
            out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
            if (buffer.getMagnitude(0, block) > 0.0f)
                return first;
            if (juce::Time::getMillisecondCounter() > deadline)
                return SIZE_MAX;
            juce::Thread::sleep(1);
        }
    }
};

} // namespace padtest
