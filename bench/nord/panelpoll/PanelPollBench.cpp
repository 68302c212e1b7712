// The drawn panel's timer work against a real engine with a stage-keyboard
// program loaded (a bundle of program, piano and sample written here): one
// tick of the canvas's timer (engine poll, readout fade, rate choice, tile
// housekeeping) while keys go up and down. The counter core_percent is the
// share of one core the ticks take at the busy rate of 60 per second; the
// panel's budget is 1 %.
#include "bench/support/FrameworkBenchMain.h"
#include "bench/support/NordBenchBundle.h"
#include "engine/TimbresProcessor.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "studio/PianoVisualState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{

struct PollBenchFolder : NordBenchBundle
{
    PollBenchFolder() : NordBenchBundle("tavrel-panel-poll-bench", 1.0) {}
};

void PanelTimerTickWithLoadedProgram(benchmark::State& state)
{
    PollBenchFolder folder;
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);
    if (!engine->getNordSoundLoader().loadSoundFileIntoChannel(0, folder.bundle, {}, true))
    {
        state.SkipWithError("the bundle did not load");
        return;
    }
    {
        tavreldaw::nord::NordPanelCanvas canvas(engine.get(), 0);
        canvas.setSize(2130, 544);
        canvas.stopTimer(); // the benchmark drives the ticks
        auto visual = engine->getPianoVisualState();
        int step = 0;
        const auto started = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            // A chord moves under the panel as a player's hands would.
            const int note = 48 + (step % 24);
            visual->noteEvent((step / 24) % 2 == 0 ? juce::MidiMessage::noteOn(1, note, (juce::uint8) 90)
                                                   : juce::MidiMessage::noteOff(1, note));
            ++step;
            canvas.timerCallback();
            benchmark::DoNotOptimize(canvas.timerHz);
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
        canvas.stopTimer();
        // Seconds per tick × 60 ticks per second, as a percentage of one core.
        if (state.iterations() > 0)
            state.counters["core_percent"] = spent.count() / (double) state.iterations() * 60.0 * 100.0;
    }
    engine->releaseResources();
}
BENCHMARK(PanelTimerTickWithLoadedProgram)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
