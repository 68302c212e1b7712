#include "engine/MidiPrePass.h"
#include "engine/TimbresProcessor.h"
#include "platform/SilenceSkipping.h"
#include "studio/PianoVisualState.h"
#include "support/FrameworkBenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Cost of the engine's block work as a fraction of one block's real-time budget
// ("block_fraction": 0.05 = 5 % of the block's duration on one core).
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

void setBlockFraction(benchmark::State& state)
{
    state.counters["block_fraction"] = benchmark::Counter((double) state.iterations() * block / rate,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

juce::MidiBuffer burst(int events, juce::uint32 seed)
{
    juce::Random rng((juce::int64) seed);
    juce::MidiBuffer b;
    for (int k = 0; k < events / 2; ++k)
    {
        const int note = 36 + rng.nextInt(48);
        b.addEvent(juce::MidiMessage::noteOn(1 + rng.nextInt(4), note, (juce::uint8) (1 + rng.nextInt(126))), rng.nextInt(block));
        b.addEvent(juce::MidiMessage::controllerEvent(1 + rng.nextInt(4), rng.nextBool() ? 64 : 1, rng.nextInt(128)), rng.nextInt(block));
    }
    return b;
}

// The MIDI pre-pass alone with a 256-event burst every block (fixed curve "Pesada",
// pedal inversion on, visual state and controller display updated).
void MidiPrePass256(benchmark::State& state)
{
    MidiInputTally tally;
    StuckNoteReconciler reconciler(tally);
    MidiSafetyFilter filter;
    MidiPrePass pass(reconciler, filter);
    pass.prepare();
    auto visual = makePianoVisualState();
    ControllerDisplayState display;
    const auto host = burst(256, 7);
    MidiPrePass::BlockInputs in;
    in.velocityMode = 3;
    in.pedalInverted = true;
    in.visual = visual.get();
    in.display = &display;
    for (auto _ : state)
    {
        const bool notes = reconciler.countHostMidi(host);
        pass.gather(host, notes, in);
        pass.runSafetyFilter(false, 0);
        benchmark::DoNotOptimize(pass.working().getNumEvents());
    }
    setBlockFraction(state);
}
BENCHMARK(MidiPrePass256);

// Renders nothing: isolates the engine's own work from the render loop.
class NullRenderer : public ChannelRenderer
{
public:
    void renderChannels(juce::AudioBuffer<float>&, const ChannelRenderContext&) noexcept override {}
};

// The whole processBlock, six channels holding a sound and the reverb on.
// arg 0: stand-in renderer, no MIDI. arg 1: no rendering, a 256-event burst in
// every block (the engine's own cost). arg 2: stand-in renderer (plain sine
// voices), a 256-event burst every 8th block, so the voice pool stays full.
void ProcessBlock(benchmark::State& state)
{
    TimbresProcessor engine;
    if (state.range(0) == 1)
        engine.setChannelRenderer(std::make_unique<NullRenderer>());
    for (int c = 0; c < 6; ++c)
        engine.channelSources().setHoldsSound(c, true);
    tavrel::engine::setParameterValue(engine.globalParameters().rvbon, 1.0f);
    tavrel::engine::setParameterValue(engine.channelParameters(0).rvb, 0.3f);
    engine.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    const auto host = state.range(0) ? burst(256, 9) : juce::MidiBuffer();
    juce::MidiBuffer midi;
    midi.ensureSize(65536);
    int i = 0;
    for (auto _ : state)
    {
        midi.clear();
        if (state.range(0) == 1 || (state.range(0) == 2 && (i++ % 8) == 0))
            midi.data.addArray(host.data.begin(), host.data.size()); // a plain copy, not part of the measurement
        engine.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
    }
    setBlockFraction(state);
    state.counters["voices"] = engine.getVoiceAllocator().numActiveVoices();
    engine.releaseResources();
}
BENCHMARK(ProcessBlock)->Arg(0)->Arg(1)->Arg(2);

// The engine idle, as a player leaves it between songs: its own renderer, no
// sound playing, the reverb on with a send, long past the last sound (the
// strips' hold, the reverb's sleep). Argument 0: skipping work on silence
// off (full processing, the figure before it), 1: on. Block 256.
void IdleBlock(benchmark::State& state)
{
    constexpr int idleBlock = 256;
    tavrelplatform::SilenceSkipping::setOn(state.range(0) != 0);
    TimbresProcessor engine;
    tavrel::engine::setParameterValue(engine.globalParameters().rvbon, 1.0f);
    tavrel::engine::setParameterValue(engine.channelParameters(0).rvb, 0.3f);
    engine.prepareToPlay(rate, idleBlock);
    juce::AudioBuffer<float> buffer(2, idleBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < (int) (2.0 * rate / idleBlock); ++i)
        engine.processBlock(buffer, midi);
    for (auto _ : state)
    {
        engine.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
    }
    state.counters["block_fraction"] = benchmark::Counter((double) state.iterations() * idleBlock / rate,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) != 0 ? "skipping" : "full");
    engine.releaseResources();
    tavrelplatform::SilenceSkipping::setOn(true);
}
BENCHMARK(IdleBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
