#include "main/MainComponent.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The main window's whole paint (its own drawing and every visible child)
// into an image, as a frame of the window costs: at 1280 x 720 (desktop
// shell) and at 899 x 700, where the header carries its picture and the
// brand mark.
void BM_MainWindowPaint(benchmark::State& state)
{
    const int w = (int) state.range(0), h = (int) state.range(1);
    auto mc = std::make_unique<MainComponent>(true, nullptr);
    mc->setSize(w, h);
    juce::Image image(juce::Image::ARGB, w, h, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        mc->paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
    mc.reset();
}

// One header status refresh, as the end of each housekeeping tick runs it:
// device line, status label, OLED display (unchanged content, so the usual tick).
void BM_HeaderRefreshTick(benchmark::State& state)
{
    auto mc = std::make_unique<MainComponent>(true, nullptr);
    mc->setSize(1280, 720);
    mc->refreshHeaderStatus();
    for (auto _ : state)
    {
        mc->refreshHeaderStatus();
        benchmark::ClobberMemory();
    }
    mc.reset();
}
} // namespace

BENCHMARK(BM_MainWindowPaint)->Args({ 1280, 720 })->Args({ 899, 700 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderRefreshTick)->Unit(benchmark::kMicrosecond);
