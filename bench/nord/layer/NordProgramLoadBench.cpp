// CPU per 256-frame block at 48 kHz of the engine's block processing with a
// whole stage-keyboard program sounding: its organ (B3 model), piano and synth
// (analog saw) layers put on three channels by the program load, ten keys held,
// with and without the layer workers.
#include "engine/TimbresProcessor.h"
#include "engine/session/NordProgramPlacement.h"
#include "nord/engine/formats/Stage4Container.h"
#include "tests/nord/engine/NpnoTestWriter.h"
#include "tests/nord/engine/Stage4TestWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr double kProgramBenchRate = 48000.0;
constexpr int kProgramBenchBlock = 256;
constexpr int kProgramBenchKeys = 10;

// A four-second piano stroke at C4 that every key plays transposed.
void writeProgramBenchPiano(const juce::File& file)
{
    const auto bytes = nordtest::sineKeyPianoFile(0xBE0C, 1500.0, 4.0);
    file.replaceWithData(bytes.data(), bytes.size());
}

tavreldaw::nord::Stage4Program programBenchProgram()
{
    nordtest::ProgramFile f;
    f.set(0, 276, 3, 7);                                                            // organ, piano, synth on in panel A
    f.set(1, 2, 1, 1).set(2, 0, 4, 5).set(3, 0, 4, 8).set(3, 19, 4, 8).set(3, 38, 4, 8); // organ A: 16', 5 1/3', 8'
    f.set(9, 2, 1, 1).set(9, 6, 7, 100).set(10, 0, 4, 5).set(10, 20, 32, 0xBE0C);  // piano A and its file
    f.set(14, 4, 1, 1).set(14, 10, 7, 100).set(15, 0, 1, 1).set(15, 50, 4, 5);     // synth A, an oscillator
    f.set(18, 10, 7, 2).set(18, 194, 7, 127);                                      // analog saw, held
    const auto bytes = f.bytes();
    return tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Bench Program");
}

juce::MidiBuffer programBenchKeys(bool on)
{
    juce::MidiBuffer m;
    for (int k = 0; k < kProgramBenchKeys; ++k)
        m.addEvent(on ? juce::MidiMessage::noteOn(1, 48 + 2 * k, (juce::uint8) 100) : juce::MidiMessage::noteOff(1, 48 + 2 * k), k);
    return m;
}

void EngineProgramAllLayers(benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tavrel-program-bench", "");
    folder.getChildFile("data").createDirectory();
    setenv("TAVRELDAW_QA_DATA_DIR", folder.getChildFile("data").getFullPathName().toRawUTF8(), 1);
    setenv("TAVRELDAW_PARALLEL_NORD", std::to_string(state.range(0)).c_str(), 1);
    writeProgramBenchPiano(folder.getChildFile("Bench Grand.npno"));
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(kProgramBenchRate, kProgramBenchBlock);
    engine->ensureNordFirmwareWaves(folder);
    NordProgramPlacement(*engine, engine->getNordSession()).loadProgram(0, programBenchProgram(), {}, {}, true);
    if (engine->getNordSession().record().channelMask != 0b111)
        state.SkipWithError("the program's three layers did not load");
    juce::AudioBuffer<float> buffer(2, kProgramBenchBlock);
    auto keys = programBenchKeys(true); // the engine's block takes its MIDI buffer's events
    engine->processBlock(buffer, keys);
    juce::MidiBuffer none;
    int blocks = 0;
    for (auto _ : state)
    {
        // The piano stroke lasts four seconds: strike the keys again before it ends.
        if (++blocks % 500 == 0)
        {
            state.PauseTiming();
            auto off = programBenchKeys(false);
            engine->processBlock(buffer, off);
            auto on = programBenchKeys(true);
            engine->processBlock(buffer, on);
            state.ResumeTiming();
        }
        none.clear();
        engine->processBlock(buffer, none);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["rms"] = buffer.getRMSLevel(0, 0, kProgramBenchBlock);
    engine->releaseResources();
    engine.reset();
    unsetenv("TAVRELDAW_PARALLEL_NORD");
    unsetenv("TAVRELDAW_QA_DATA_DIR");
    folder.deleteRecursively();
}
BENCHMARK(EngineProgramAllLayers)->Arg(0)->Arg(3)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
