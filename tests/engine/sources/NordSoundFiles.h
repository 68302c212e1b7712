#pragma once

// Stage-keyboard files the loader tests write for themselves: a piano file
// whose every key plays one sine stroke at C4, a sample file of a 441 Hz sine,
// programs naming them, and bundles (ZIP archives made by the framework's
// writer, entry names stored exactly as given, backslashes included). Each
// test runs with HOME and the data and settings folders in a temporary folder.

#include "../../nord/engine/BundleTestWriter.h"
#include "../../nord/engine/NpnoTestWriter.h"
#include "../../nord/engine/NsmpTestWriter.h"
#include "../../nord/engine/Stage4TestWriter.h"

#include "engine/TimbresProcessor.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace nordsound
{
constexpr std::uint32_t kGrandId = 0xBE0C, kUprightId = 0xBE1D, kPadId = 0x5A3E1;

using Bytes = std::vector<std::uint8_t>;

// A piano file: one stroke of a C4 sine (261.6 Hz) for every key.
inline Bytes pianoBytes(std::uint32_t identifier, const std::string& name, std::uint8_t modelType = 5,
                        double amplitude = 1500.0, double seconds = 1.0)
{
    auto f = nordtest::sineKeyPiano(name, amplitude, seconds);
    f.identifier = identifier;
    f.modelType = modelType;
    return f.bytes();
}

// A sample file (version 400) of a looped 441 Hz sine rooted at A4.
inline Bytes sampleBytes(std::uint32_t identifier = kPadId)
{
    nordtest::SineSampleSpec s;
    s.libraryId = identifier;
    s.frames = 44100;
    s.loopFrom = 22050;
    return nordtest::sineSampleFile(s);
}

// A program whose piano A (and piano B when named) is on in panel A over the
// whole keyboard, each naming a piano file by its identifier.
inline nordtest::ProgramFile pianoProgram(std::uint32_t pianoA, std::uint32_t pianoB = 0)
{
    nordtest::ProgramFile f;
    f.set(0, 277, 1, 1);                        // the piano section of panel A
    f.set(9, 2, 1, 1).set(9, 6, 7, 100);        // piano A on, its level
    f.set(10, 0, 4, 5).set(10, 20, 32, pianoA); // whole keyboard, its file
    if (pianoB != 0)
        f.set(9, 1, 1, 1).set(9, 37, 7, 100).set(11, 0, 4, 5).set(11, 20, 32, pianoB);
    return f;
}

// Organ A (16', 5 1/3', 8'), piano A and synth A on the sample oscillator,
// all on in panel A.
inline nordtest::ProgramFile fullProgram(std::uint32_t pianoId, std::uint32_t sampleId)
{
    auto f = nordtest::sampleSynthProgram(sampleId);
    f.set(0, 276, 3, 7);
    f.set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5).set(3, 0, 4, 8).set(3, 19, 4, 8).set(3, 38, 4, 8);
    f.set(9, 2, 1, 1).set(9, 6, 7, 100).set(10, 0, 4, 5).set(10, 20, 32, pianoId);
    return f;
}

inline bool write(const juce::File& file, const Bytes& bytes)
{
    return nordtest::writeFileBytes(file, bytes);
}

using nordtest::writeBundle;

inline Bytes readBytes(const juce::File& file)
{
    juce::MemoryBlock m;
    file.loadFileAsData(m);
    return Bytes(static_cast<const std::uint8_t*>(m.getData()),
                 static_cast<const std::uint8_t*>(m.getData()) + m.getSize());
}

// Tests never index the user's own folders nor read their settings.
struct IsolatedHome
{
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (home / "settings").getFullPathName() };
    juce::File data() const { return home / "data"; }
};

// Plays `note` on the engine's channel routing for `seconds` and returns the
// left output.
inline std::vector<float> play(TimbresProcessor& engine, int note, double seconds, int block = 256)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, block);
    const int blocks = (int) std::ceil(seconds * engine.getEngineSampleRate() / block);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        buffer.clear();
        engine.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    return out;
}
} // namespace nordsound
