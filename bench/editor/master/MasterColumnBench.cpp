#include "support/AllocationProbe.h"
#include "support/MessagePump.h"
#include "support/RendererAllocationCounter.h"
#include "tests/editor/master/MasterColumnRig.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One meter frame of the master column as the running program makes it: the
// master processes a block of a sine that swings between loud (peaks, clip,
// limiter) and soft, the two meters' timers tick, and (for the paint case) each
// meter repaints its own area. Counters: heap allocations per frame, and for
// the paint case how many of them the framework renderer made (its clip
// states, the meters' image blits, glyph edge tables) and how many the meters'
// own paint code made.
namespace
{
struct MeterFrames
{
    mastertest::Rig rig;
    juce::AudioBuffer<float> block { 2, 512 };
    juce::Image image;
    // One context for the whole run, as a window's paint makes one per frame for
    // all its components; every call into it is counted apart.
    std::unique_ptr<juce::Graphics> target;
    std::unique_ptr<tavreltest::RendererAllocationCounter> renderer;
    std::unique_ptr<juce::Graphics> graphics;
    int frame = 0;

    MeterFrames()
    {
        rig.open();
        rig.master.prepareToPlay(48000.0, 512);
        image = juce::Image(juce::Image::ARGB, rig.window.getWidth(), rig.window.getHeight(), true);
        target = std::make_unique<juce::Graphics>(image);
        renderer = std::make_unique<tavreltest::RendererAllocationCounter>(target->getInternalContext());
        graphics = std::make_unique<juce::Graphics>(*renderer);
    }

    void paintMeter(juce::Component& meter)
    {
        auto& g = *graphics;
        juce::Graphics::ScopedSaveState save(g);
        g.setOrigin(meter.getPosition());
        meter.paintEntireComponent(g, false);
    }

    // The window's own repaint of what the ticks marked, as its peer does it
    // between frames (a context on its back buffer, the column behind the
    // meters, the meters, the copy to the screen).
    // The X server's replies (exposures) are taken in first: the peer paints
    // nothing while some are pending.
    void paintWindow()
    {
        tavreltest::pumpFor(1);
        rig.window.getPeer()->performAnyPendingRepaintsNow();
    }

    struct Allocations
    {
        long tick = 0, paint = 0;
    };

    // A frame; the heap allocations of its tick (block, timers, repaint
    // requests) and of the meters' paint code go to `counted`.
    void run(bool paint, Allocations& counted, bool throughWindow = false)
    {
        const float amplitude = (frame % 40) < 20 ? 1.6f : 0.05f;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float s = amplitude * std::sin(0.07f * (float) (frame * 512 + i));
            block.setSample(0, i, s);
            block.setSample(1, i, -s);
        }
        juce::MidiBuffer none;
        {
            tavreltest::AllocationProbe probe;
            rig.master.processBlock(block, none);
            rig.column->masterMeter->tick();
            rig.column->limiterMeter->tick();
            counted.tick += probe.count();
        }
        if (paint)
        {
            tavreltest::AllocationProbe probe;
            if (throughWindow)
                paintWindow();
            else
            {
                paintMeter(*rig.column->masterMeter);
                paintMeter(*rig.column->limiterMeter);
            }
            counted.paint += probe.count();
        }
        ++frame;
    }
};

void runFrames(benchmark::State& state, bool paint, bool throughWindow = false)
{
    MeterFrames frames;
    MeterFrames::Allocations warmUp;
    for (int i = 0; i < 160; ++i) // font and glyph caches, every readout text
        frames.run(paint, warmUp, throughWindow);
    MeterFrames::Allocations counted;
    std::int64_t count = 0;
    const long rendererBefore = frames.renderer->rendererAllocations();
    for (auto _ : state)
    {
        frames.run(paint, counted, throughWindow);
        ++count;
    }
    const double n = count > 0 ? (double) count : 1.0;
    const double renderer = (double) (frames.renderer->rendererAllocations() - rendererBefore) / n;
    state.counters["allocs_per_frame"] = (double) (counted.tick + counted.paint) / n + renderer;
    state.counters["tick_allocs_per_frame"] = (double) counted.tick / n;
    if (throughWindow)
        state.counters["window_paint_allocs_per_frame"] = (double) counted.paint / n;
    else if (paint)
    {
        state.counters["paint_renderer_allocs_per_frame"] = renderer;
        state.counters["paint_own_allocs_per_frame"] = (double) counted.paint / n;
    }
}

void BM_MasterMetersTick(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(BM_MasterMetersTick)->Unit(benchmark::kMicrosecond);

void BM_MasterMetersTickAndPaint(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(BM_MasterMetersTickAndPaint)->Unit(benchmark::kMicrosecond);

// Ticks and the window's real repaint of the marked areas, as between two frames
// of the running program: everything the framework does per frame included.
void BM_MasterMetersTickAndWindowPaint(benchmark::State& state) { runFrames(state, true, true); }
BENCHMARK(BM_MasterMetersTickAndWindowPaint)->Unit(benchmark::kMicrosecond);

// The whole column painted once (a relayout or a page switch).
void BM_MasterColumnFullPaint(benchmark::State& state)
{
    MeterFrames frames;
    MeterFrames::Allocations ignored;
    frames.run(false, ignored);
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
