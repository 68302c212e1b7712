#pragma once

#include "tests/nord/engine/NpnoTestWriter.h"
#include "tests/nord/engine/NsmpTestWriter.h"
#include "tests/nord/engine/Stage4TestWriter.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

// A temporary home for a benchmark run with a stage-keyboard backup in it: a
// program ("Bench Song") whose piano ("Bench Grand", a sine per key) and synth
// sample ("Bench Pad") come in the same bundle. The library folders the engine
// indexes are the run's own, never the user's.
struct NordBenchBundle
{
    static constexpr std::uint32_t pianoId = 0xBE0C, sampleId = 0x5A3E1;

    juce::File root;
    juce::File bundle;

    NordBenchBundle(const char* folderName, double pianoSeconds)
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile(folderName, "")),
          bundle(root.getChildFile("lib/Backup.ns4b"))
    {
        root.getChildFile("data").createDirectory();
        setenv("TAVRELDAW_QA_DATA_DIR", root.getChildFile("data").getFullPathName().toRawUTF8(), 1);
        const auto piano = nordtest::sineKeyPianoFile(pianoId, 1500.0, pianoSeconds);
        nordtest::SineSampleSpec s;
        s.libraryId = sampleId;
        s.loopFrom = 22050;
        const auto sample = nordtest::sineSampleFile(s);
        auto program = nordtest::sampleSynthProgram(sampleId);
        program.set(0, 277, 1, 1).set(9, 2, 1, 1).set(9, 6, 7, 100).set(10, 0, 4, 5).set(10, 20, 32, pianoId);
        const auto programBytes = program.bytes();
        juce::ZipFile::Builder zip;
        const auto add = [&zip](const std::vector<std::uint8_t>& b, const char* name) {
            zip.addEntry(new juce::MemoryInputStream(b.data(), b.size(), true), 6, name, juce::Time::getCurrentTime());
        };
        add(piano, "Piano\\Bench Grand.npno");
        add(sample, "Samp Lib\\Bench Pad.nsmp4");
        add(programBytes, "Program\\Bank A\\Bench Song.ns4p");
        bundle.getParentDirectory().createDirectory();
        juce::FileOutputStream out(bundle);
        zip.writeToStream(out, nullptr);
    }
    ~NordBenchBundle()
    {
        unsetenv("TAVRELDAW_QA_DATA_DIR");
        root.deleteRecursively();
    }
};
