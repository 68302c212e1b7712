#include "main/MainComponent.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The main window's whole paint (its own drawing and every visible child)
// at 1280 x 720 into an image, as a frame of the window costs.
void BM_MainWindowPaint(benchmark::State& state)
{
    auto mc = std::make_unique<MainComponent>(true, nullptr);
    mc->setSize(1280, 720);
    juce::Image image(juce::Image::ARGB, 1280, 720, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        mc->paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
    state.SetLabel("1280x720");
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

BENCHMARK(BM_MainWindowPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderRefreshTick)->Unit(benchmark::kMicrosecond);
