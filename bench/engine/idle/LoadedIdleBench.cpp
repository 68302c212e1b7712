#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "organ/TavrelOrganLayer.h"
#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/piano/SyntheticPianoBank.h"
#include "platform/SilenceSkipping.h"
#include "support/FrameworkBenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>
#include <string>

// The engine's block with a typical set of sounds loaded and nothing playing,
// as a player leaves it between songs: a sample set, a SoundFont piano, a
// tonewheel organ with its rotary, a stage-keyboard organ model, a
// stage-keyboard piano layer, the reverb on with sends and an echo on one
// channel; a chord was played on every channel and has long since faded.
// First argument 0: skipping work on silence off (full processing), 1: on.
// Second argument 1: with the tonewheel organ, 0: without it (its free-running
// wheels, scanner, amplifier and rotary are most of the idle block and hide
// the rest). Block 256 at 48 kHz.
//
// For an instruction count that a loaded machine does not blur, run under
// callgrind and read the inclusive cost of `idleBlock` per call:
//   valgrind --tool=callgrind --toggle-collect='*idleBlock*' bench_engine_idle
//     --benchmark_filter='LoadedIdleBlock/1/1' --benchmark_min_time=0.01
// (one command line).
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

void set(juce::RangedAudioParameter* p, float value) { tavrel::engine::setParameterValue(p, value); }

// A looped sine standing in for a sampled piano: what matters here is that the
// channel holds a sample set, not how it sounds.
void installSampleSet(TimbresProcessor& engine, int channel)
{
    auto zone = std::make_unique<TimbresProcessor::Zone>();
    const double fileRate = 44100.0, hz = 441.0;
    const int frames = (int) fileRate;
    zone->buffer.setSize(1, frames);
    for (int i = 0; i < frames; ++i)
        zone->buffer.setSample(0, i, (float) std::sin(juce::MathConstants<double>::twoPi * hz * i / fileRate));
    zone->sampleRate = fileRate;
    zone->rootKey = 69;
    zone->length = frames;
    auto* ch = engine.getChannel(channel);
    ch->zones.push_back(std::move(zone));
    ch->velocityTable.fill(1.0f);
    ch->rebuildChannelNoteZones();
    engine.channelSources().setHoldsSound(channel, true);
}

bool installPianoLayer(TimbresProcessor& engine, int channel)
{
    tavreldaw::nord::Stage4Program program;
    program.piano.layers[0].level = 127;
    program.piano.sectionOnPanelA = 1;
    auto bank = std::make_shared<SyntheticPianoBank>();
    bank->strokeSeconds = 2.0;
    bank->build();
    std::shared_ptr<tavreldaw::nord::NordLayerInstance> layer =
        tavreldaw::nord::createProgramPianoLayer(program, 0, std::move(bank), rate, block);
    return layer != nullptr
           && engine.getNordSoundLoader().setNordLayer(channel, layer, program.piano.layers[0].fx, program.tempo);
}

// Keeps the measured block out of line, so callgrind can count it alone.
__attribute__((noinline)) void idleBlock(TimbresProcessor& engine, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    engine.processBlock(buffer, midi);
}

void LoadedIdleBlock(benchmark::State& state)
{
    tavrelplatform::SilenceSkipping::setOn(state.range(0) != 0);
    TimbresProcessor engine;
    installSampleSet(engine, 0);
    const bool soundFont = timGm.existsAsFile() && engine.loadSoundFontIntoChannel(1, timGm, 0, true);
    const bool organ = state.range(1) != 0 && engine.loadOrganIntoChannel(2, 0, nullptr, true);
    const bool stageOrgan = engine.loadOrganIntoChannel(3, 0, nullptr, true);
    engine.prepareToPlay(rate, block);
    if (stageOrgan)
        engine.stageSession().applyNordOrganDrawbars(3, tavreldaw::nord::Stage4OrganSection {}, 0, true);
    const bool piano = installPianoLayer(engine, 4);
    set(engine.globalParameters().rvbon, 1.0f);
    for (int c = 0; c < 5; ++c)
    {
        set(engine.channelParameters(c).on, 1.0f);
        set(engine.channelParameters(c).rvb, 0.25f);
        engine.getChannelRouting().setMidiChannel(c, c + 1);
    }
    set(engine.channelParameters(0).dly, 0.3f);
    set(engine.channelParameters(1).eqLow, 3.0f);
    set(engine.channelParameters(2).rotAmt, 0.8f);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi, none;
    for (int c = 0; c < 5; ++c)
        for (int key : { 60, 64, 67 })
            midi.addEvent(juce::MidiMessage::noteOn(c + 1, key, (juce::uint8) 90), 0);
    engine.processBlock(buffer, midi);
    for (int i = 0; i < (int) (0.5 * rate / block); ++i)
        engine.processBlock(buffer, none);
    midi.clear();
    for (int c = 0; c < 5; ++c)
        for (int key : { 60, 64, 67 })
            midi.addEvent(juce::MidiMessage::noteOff(c + 1, key), 0);
    engine.processBlock(buffer, midi);
    // Long enough for the organ's release, the piano's strokes, the echo and
    // the reverb's tail to die away.
    for (int i = 0; i < (int) (30.0 * rate / block); ++i)
        engine.processBlock(buffer, none);

    for (auto _ : state)
    {
        idleBlock(engine, buffer, none);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
    }
    state.counters["block_fraction"] = benchmark::Counter((double) state.iterations() * block / rate,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sources"] = (double) ((soundFont ? 1 : 0) + (organ ? 1 : 0) + (stageOrgan ? 1 : 0) + (piano ? 1 : 0) + 1);
    state.SetLabel(state.range(0) != 0 ? "skipping" : "full");
    engine.releaseResources();
    tavrelplatform::SilenceSkipping::setOn(true);
}
BENCHMARK(LoadedIdleBlock)->Args({ 0, 1 })->Args({ 1, 1 })->Args({ 0, 0 })->Args({ 1, 0 })->Unit(benchmark::kMicrosecond);

// Five sounds loaded and silent against the empty engine, at 128 frames:
// a SoundFont piano and the four organ families (tonewheel, pipe,
// transistor, Worship Hybrid), each having played a chord long since
// released. First argument 1: the five loaded, 0: nothing loaded. Second
// argument: skipping work on silence and the organs' rest on (1) or both off
// (0, as before the organs learned to rest). Read the rows' block_fraction
// side by side.
void FiveSilentSounds(benchmark::State& state)
{
    constexpr int frames = 128;
    const bool loaded = state.range(0) != 0;
    tavrelplatform::SilenceSkipping::setOn(state.range(1) != 0);
    TimbresProcessor engine;
    int sources = 0;
    if (loaded)
    {
        sources += timGm.existsAsFile() && engine.loadSoundFontIntoChannel(0, timGm, 0, true) ? 1 : 0;
        const int families[] = { 0, 2, 1, 3 }; // tonewheel, pipe, transistor, Worship Hybrid
        for (int i = 0; i < 4; ++i)
            sources += engine.loadOrganIntoChannel(i + 1, families[i], nullptr, true) ? 1 : 0;
    }
    engine.prepareToPlay(rate, frames);
    for (int c = 0; c < 5; ++c)
    {
        set(engine.channelParameters(c).on, 1.0f);
        engine.getChannelRouting().setMidiChannel(c, c + 1);
        if (auto* organ = loaded && c > 0 ? engine.getOrCreateOrganLayer(c) : nullptr)
            organ->setRests(state.range(1) != 0);
    }
    juce::AudioBuffer<float> buffer(2, frames);
    juce::MidiBuffer midi, none;
    for (int c = 0; c < 5; ++c)
        for (int key : { 48, 60, 64, 67 })
            midi.addEvent(juce::MidiMessage::noteOn(c + 1, key, (juce::uint8) 90), 0);
    engine.processBlock(buffer, midi);
    for (int i = 0; i < (int) (1.0 * rate / frames); ++i)
        engine.processBlock(buffer, none);
    midi.clear();
    for (int c = 0; c < 5; ++c)
        for (int key : { 48, 60, 64, 67 })
            midi.addEvent(juce::MidiMessage::noteOff(c + 1, key), 0);
    engine.processBlock(buffer, midi);
    for (int i = 0; i < (int) (20.0 * rate / frames); ++i)
        engine.processBlock(buffer, none);

    for (auto _ : state)
    {
        idleBlock(engine, buffer, none);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
    }
    state.counters["block_fraction"] = benchmark::Counter((double) state.iterations() * frames / rate,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sources"] = (double) sources;
    int restingOrgans = 0;
    for (int c = 1; c < 5 && loaded; ++c)
        if (auto* organ = engine.getOrCreateOrganLayer(c); organ != nullptr && organ->isResting())
            ++restingOrgans;
    state.counters["resting_organs"] = (double) restingOrgans;
    state.SetLabel(std::string(loaded ? "five silent sounds" : "empty") + (state.range(1) != 0 ? ", skipping" : ", full"));
    engine.releaseResources();
    tavrelplatform::SilenceSkipping::setOn(true);
}
BENCHMARK(FiveSilentSounds)->Args({ 0, 1 })->Args({ 1, 1 })->Args({ 1, 0 })->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
