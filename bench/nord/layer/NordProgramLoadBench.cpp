// CPU per 256-frame block at 48 kHz of the engine's block processing with a
// whole stage-keyboard program sounding: its organ (B3 model), piano and synth
// (analog saw) layers put on three channels by the program placement, ten keys
// held, with and without the layer workers; the same program as a session
// against its layers on separate channels (128-frame blocks), and program
// switches while the audio thread plays.
#include "engine/TimbresProcessor.h"
#include "engine/session/NordProgramPlacement.h"
#include "nord/engine/formats/Stage4Container.h"
#include "support/PacedEnginePlayer.h"
#include "tests/nord/engine/NpnoTestWriter.h"
#include "tests/nord/engine/Stage4TestWriter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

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
    f.set(0, 276, 3, 7); // organ, piano, synth on in panel A
    f.set(1, 2, 1, 1).set(2, 0, 4, 5).set(3, 0, 4, 8).set(3, 19, 4, 8).set(3, 38, 4, 8); // organ A: 16', 5 1/3', 8'
    f.set(9, 2, 1, 1).set(9, 6, 7, 100).set(10, 0, 4, 5).set(10, 20, 32, 0xBE0C);        // piano A and its file
    f.set(14, 4, 1, 1).set(14, 10, 7, 100).set(15, 0, 1, 1).set(15, 50, 4, 5);           // synth A, an oscillator
    f.set(18, 10, 7, 2).set(18, 194, 7, 127);                                            // analog saw, held
    const auto bytes = f.bytes();
    return tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Bench Program");
}

juce::MidiBuffer programBenchKeys(bool on)
{
    juce::MidiBuffer m;
    for (int k = 0; k < kProgramBenchKeys; ++k)
        m.addEvent(on ? juce::MidiMessage::noteOn(1, 48 + 2 * k, (juce::uint8) 100)
                      : juce::MidiMessage::noteOff(1, 48 + 2 * k),
                   k);
    return m;
}

void EngineProgramAllLayers(benchmark::State& state)
{
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tavrel-program-bench", "");
    folder.getChildFile("data").createDirectory();
    setenv("TAVRELDAW_QA_DATA_DIR", folder.getChildFile("data").getFullPathName().toRawUTF8(), 1);
    setenv("TAVRELDAW_PARALLEL_NORD", std::to_string(state.range(0)).c_str(), 1);
    writeProgramBenchPiano(folder.getChildFile("Bench Grand.npno"));
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(kProgramBenchRate, kProgramBenchBlock);
    engine->nordLibrary().ensureNordFirmwareWaves(folder);
    NordProgramPlacement(*engine, engine->stageSession()).loadProgram(0, programBenchProgram(), {}, {}, true);
    if (engine->stageSession().record().channelMask != 0b111)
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

namespace
{
constexpr int kSessionBenchBlock = 128;

// A folder with the bench piano, indexed by a fresh engine prepared for
// 128-frame blocks; the environment put back and the folder removed at the end.
struct SessionBenchEngine
{
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tavrel-session-bench", "");
    std::unique_ptr<TimbresProcessor> engine;

    explicit SessionBenchEngine(int workers)
    {
        folder.getChildFile("data").createDirectory();
        setenv("TAVRELDAW_QA_DATA_DIR", folder.getChildFile("data").getFullPathName().toRawUTF8(), 1);
        setenv("TAVRELDAW_PARALLEL_NORD", std::to_string(workers).c_str(), 1);
        writeProgramBenchPiano(folder.getChildFile("Bench Grand.npno"));
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kProgramBenchRate, kSessionBenchBlock);
        engine->nordLibrary().ensureNordFirmwareWaves(folder);
    }
    ~SessionBenchEngine()
    {
        engine->releaseResources();
        engine.reset();
        unsetenv("TAVRELDAW_PARALLEL_NORD");
        unsetenv("TAVRELDAW_QA_DATA_DIR");
        folder.deleteRecursively();
    }
};

// The same three layers, either as one program (the session: linked layers,
// session gains) or bound one by one to channels 0, 1 and 2 without a session;
// ten keys held, 128-frame blocks. The session must cost no more.
void EngineProgramSessionVsChannels(benchmark::State& state)
{
    SessionBenchEngine rig((int) state.range(1));
    auto& engine = *rig.engine;
    const auto program = programBenchProgram();
    if (state.range(0) == 0)
    {
        NordProgramPlacement(engine, engine.stageSession()).loadProgram(0, program, {}, {}, true);
        if (engine.stageSession().record().channelMask != 0b111)
            state.SkipWithError("the program's three layers did not load");
    }
    else
    {
        NordLayerBinder::Context context;
        context.program = &program;
        context.sampleRate = kProgramBenchRate;
        context.blockSize = kSessionBenchBlock;
        const bool organ = engine.stageSession().binder().applyNordOrganToChannel(0, program.organ, 0, "Organ", nullptr, 0, program.tempo);
        const bool piano = engine.stageSession().binder(context).bindProgramPianoLayer(1, 0, false);
        const bool synth = engine.stageSession().binder(context).bindProgramSynthLayer(2, 0, false);
        if (!organ || !piano || !synth || engine.stageSession().isActive())
            state.SkipWithError("the three layers did not load as channels");
    }
    juce::AudioBuffer<float> buffer(2, kSessionBenchBlock);
    auto keys = programBenchKeys(true);
    engine.processBlock(buffer, keys);
    juce::MidiBuffer none;
    int blocks = 0;
    for (auto _ : state)
    {
        if (++blocks % 1000 == 0)
        {
            state.PauseTiming();
            auto off = programBenchKeys(false);
            engine.processBlock(buffer, off);
            auto on = programBenchKeys(true);
            engine.processBlock(buffer, on);
            state.ResumeTiming();
        }
        none.clear();
        engine.processBlock(buffer, none);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["rms"] = buffer.getRMSLevel(0, 0, kSessionBenchBlock);
}
BENCHMARK(EngineProgramSessionVsChannels)
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 3 })
    ->Args({ 1, 3 })
    ->ArgNames({ "channels", "workers" })
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Program switches while the audio thread runs blocks in real time, the way
// the host calls the engine (its callback lock held, silence while processing
// is suspended), ten keys held. Each iteration loads the other of two
// programs; the counters give the slowest block on the audio thread and how
// many blocks took more than half the block time (2.67 ms / 2); the time is
// the load's own.
void EngineProgramSwitchWhilePlaying(benchmark::State& state)
{
    SessionBenchEngine rig(0);
    auto& engine = *rig.engine;
    auto first = programBenchProgram();
    auto second = programBenchProgram();
    second.name = "Bench Program B";
    second.synth.layers[0].oscWave = 1;
    second.organ.layers[0].drawbars = { 8, 0, 8, 8, 0, 0, 0, 0, 8 };
    NordProgramPlacement(engine, engine.stageSession()).loadProgram(0, first, {}, {}, true);

    PacedEnginePlayer player(engine, kProgramBenchRate, kSessionBenchBlock, [](int block, juce::MidiBuffer& midi) {
        if (block % 400 == 0)
            for (int k = 0; k < kProgramBenchKeys; ++k)
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + 2 * k, (juce::uint8) 100), k);
    });
    bool useSecond = true;
    for (auto _ : state)
    {
        // The iteration's time is the load's; between loads the audio thread
        // plays on for a few blocks, as between a player's choices.
        const auto start = std::chrono::steady_clock::now();
        NordProgramPlacement(engine, engine.stageSession()).loadProgram(0, useSecond ? second : first, {}, {}, true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        useSecond = !useSecond;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    player.report(state);
}
BENCHMARK(EngineProgramSwitchWhilePlaying)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
