#include "support/AllocationProbe.h"
#include "tests/editor/master/MasterColumnRig.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One meter frame of the master column as the running program makes it: the
// master processes a block of a sine that swings between loud (peaks, clip,
// limiter) and soft, the two meters' timers tick, and (for the paint case) each
// meter repaints its own area. Counters: heap allocations per frame.
namespace
{
struct MeterFrames
{
    mastertest::Rig rig;
    juce::AudioBuffer<float> block { 2, 512 };
    juce::Image image;
    int frame = 0;

    MeterFrames()
    {
        rig.open();
        rig.master.prepareToPlay(48000.0, 512);
        image = juce::Image(juce::Image::ARGB, rig.window.getWidth(), rig.window.getHeight(), true);
    }

    void paintMeter(juce::Component& meter)
    {
        juce::Graphics g(image);
        g.setOrigin(meter.getPosition());
        meter.paintEntireComponent(g, false);
    }

    void run(bool paint)
    {
        const float amplitude = (frame % 40) < 20 ? 1.6f : 0.05f;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float s = amplitude * std::sin(0.07f * (float) (frame * 512 + i));
            block.setSample(0, i, s);
            block.setSample(1, i, -s);
        }
        juce::MidiBuffer none;
        rig.master.processBlock(block, none);
        rig.column->masterMeter->timerCallback();
        rig.column->limiterMeter->timerCallback();
        if (paint)
        {
            paintMeter(*rig.column->masterMeter);
            paintMeter(*rig.column->limiterMeter);
        }
        ++frame;
    }
};

void runFrames(benchmark::State& state, bool paint)
{
    MeterFrames frames;
    for (int i = 0; i < 80; ++i) // font and glyph caches
        frames.run(paint);
    long allocations = 0;
    std::int64_t count = 0;
    for (auto _ : state)
    {
        tavreltest::AllocationProbe probe;
        frames.run(paint);
        allocations += probe.count();
        ++count;
    }
    state.counters["allocs_per_frame"] = count > 0 ? (double) allocations / (double) count : 0.0;
}

void BM_MasterMetersTick(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(BM_MasterMetersTick)->Unit(benchmark::kMicrosecond);

void BM_MasterMetersTickAndPaint(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(BM_MasterMetersTickAndPaint)->Unit(benchmark::kMicrosecond);

// The whole column painted once (a relayout or a page switch).
void BM_MasterColumnFullPaint(benchmark::State& state)
{
    MeterFrames frames;
    frames.run(false);
    juce::Image image(juce::Image::ARGB, frames.rig.window.getWidth(), frames.rig.window.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        frames.rig.window.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_MasterColumnFullPaint)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (!tavreltest::ensureDisplay())
        return 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
