// Knob drags on the drawn stage-keyboard panel while the audio thread plays
// in real time: an organ drawbar pulled through its travel, ROTARY DRIVE and
// the synth's FILTER FREQ turned, each move going straight into the engine's
// session setters (the filter through its owner, as the editor overlay does).
// The time is one whole drag (130 moves of each control); the counters give
// the slowest block on the audio thread and how many blocks took more than
// half the block time, which a drag must not cause.
#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "support/FrameworkBenchMain.h"
#include "support/PacedEnginePlayer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
constexpr double kKnobBenchRate = 48000.0;
constexpr int kKnobBenchBlock = 256;

struct KnobBenchEngine
{
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tavrel-knob-bench", "");
    std::unique_ptr<TimbresProcessor> engine;

    KnobBenchEngine()
    {
        folder.getChildFile("data").createDirectory();
        setenv("TAVRELDAW_QA_DATA_DIR", folder.getChildFile("data").getFullPathName().toRawUTF8(), 1);
        setenv("TAVRELDAW_PARALLEL_NORD", "0", 1);
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kKnobBenchRate, kKnobBenchBlock);
        engine->nordLibrary().ensureNordFirmwareWaves(juce::File());

        // SYNTH A, an analogue sawtooth on channel 0, becomes the session's program.
        tavreldaw::nord::Stage4Program p;
        auto& l = p.synth.layers[0];
        l.onPanelA = 1;
        l.oscIsAnalog = 1;
        l.oscKind = 1;
        l.oscWave = 2;
        p.synth.sectionOnPanelA = 1;
        auto voices = std::make_unique<NordSynthSetLayerVoices>(tavreldaw::nord::buildSynthVoiceParameters(l, p.tempo));
        engine->getNordSoundLoader().bindNordLayerToChannel(
            0, tavreldaw::nord::createProgramSynthLayer(p, 0, std::move(voices), kKnobBenchRate, kKnobBenchBlock), {},
            {}, "Saw", {}, {}, false);
        tavrel::engine::setParameterValue(engine->channelParameters(0).on, 1.0f);
        engine->getChannelRouting().setMidiChannel(0, 1);
        engine->stageSession().ensureNordSession(0);
        // ORGAN A joins it: its first drawbar places the organ on a free channel.
        auto& organ = engine->stageSession().record().program.organ;
        organ.sectionOnPanelA = 1;
        organ.layers[0].onPanelA = 1;
        engine->stageSession().panel().setNordDrawbar(0, 0, 0, 8);
    }
    ~KnobBenchEngine()
    {
        engine->releaseResources();
        engine.reset();
        unsetenv("TAVRELDAW_PARALLEL_NORD");
        unsetenv("TAVRELDAW_QA_DATA_DIR");
        folder.deleteRecursively();
    }
};

void PanelKnobDragWhilePlaying(benchmark::State& state)
{
    KnobBenchEngine rig;
    auto& engine = *rig.engine;
    tavreldaw::nord::NordPanelCanvas canvas(&engine, 0);
    canvas.onSynthKnob = [&](int index, float delta) {
        if (index != 0)
            return;
        auto* cut = engine.channelParameters(0).nFilterCut;
        const float control = juce::jlimit(
            0.0f, 127.0f, NordSynth::frequencyToControl(tavrel::engine::readFloat(cut, 18000.0f)) + delta * 127.0f);
        tavrel::engine::setParameterValue(cut, NordSynth::controlToFrequency(control));
        engine.stageSession().syncNordSynthFilterFromChannel(0, 0);
    };

    PacedEnginePlayer player(engine, kKnobBenchRate, kKnobBenchBlock, [](int block, juce::MidiBuffer& midi) {
        if (block % 400 == 0)
            for (int k = 0; k < 6; ++k)
                for (int ch = 1; ch <= 16; ++ch)
                    midi.addEvent(juce::MidiMessage::noteOn(ch, 48 + 3 * k, (juce::uint8) 100), k);
    });
    float direction = 1.0f;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int move = 0; move < 130; ++move)
        {
            const float v = direction > 0 ? (float) move / 129.0f : 1.0f - (float) move / 129.0f;
            canvas.setSectionKnob(faithful::FirstDrawbar + 2, v);
            canvas.editKnob(5, direction / 130.0f);
            canvas.editKnob(130, -direction / 130.0f);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        direction = -direction;
        // Between drags the audio thread plays on, as between a player's moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    player.report(state);
}
BENCHMARK(PanelKnobDragWhilePlaying)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
