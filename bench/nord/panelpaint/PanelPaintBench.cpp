#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "support/TestEnv.h"

#include <benchmark/benchmark.h>

using tavreldaw::nord::NordPanelCanvas;

namespace
{
// A panel at its design size with a busy model: layers on, levels, a display
// text and a readout, as on stage after an edit.
struct PanelFixture
{
    PanelFixture() : canvas(nullptr, 0), target(juce::Image::ARGB, 2130, 544, true)
    {
        canvas.stopTimer();
        canvas.setSize(2130, 544);
        canvas.layerOn = { true, false, true, false, true, false, false };
        canvas.layerLevel = { 90, 100, 120, 100, 64, 100, 100 };
        canvas.texts.programName = "Culto Domingo";
        canvas.readoutText = "FILTER FREQ: 64%";
        canvas.readoutAlpha = 1.0f;
        canvas.lastControl = 130;
        juce::Graphics warm(target);
        canvas.paintEntireComponent(warm, true); // renders the tiles once
    }
    NordPanelCanvas canvas;
    juce::Image target;
};

PanelFixture& fixture()
{
    static PanelFixture f;
    return f;
}

// Everything: the tiles blitted, the live layer, displays and message box.
void BM_FullRepaint2130x544(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
    {
        juce::Graphics g(f.target);
        f.canvas.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(f.target.getPixelAt(1065, 272));
    }
}
BENCHMARK(BM_FullRepaint2130x544)->Unit(benchmark::kMillisecond);

// What a knob edit repaints: only the rectangles of that one control.
void BM_TiledRepaintOneControl2130x544(benchmark::State& state)
{
    auto& f = fixture();
    const auto area = f.canvas.repaintControl(130); // FILTER FREQ
    for (auto _ : state)
    {
        juce::Graphics g(f.target);
        g.reduceClipRegion(area);
        f.canvas.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(f.target.getPixelAt(area.getBounds().getCentreX(), area.getBounds().getCentreY()));
    }
    state.counters["area_px"] = (double) area.getBounds().getWidth() * area.getBounds().getHeight();
}
BENCHMARK(BM_TiledRepaintOneControl2130x544)->Unit(benchmark::kMicrosecond);

// A first paint after a resize: every tile of the static art rendered again.
void BM_ColdTilesRepaint2130x544(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
    {
        for (auto& strip : f.canvas.strips)
            strip = {};
        juce::Graphics g(f.target);
        f.canvas.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(f.target.getPixelAt(1065, 272));
    }
}
BENCHMARK(BM_ColdTilesRepaint2130x544)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tavreltest::ensureDisplay();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
