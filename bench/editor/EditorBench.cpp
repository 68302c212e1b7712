// The instrument editor's frame costs: its whole paint with 8 strips at
// 1280 x 720, and the full refresh an engine change message sets off (strips,
// choosers, status line, layout) followed by the paint it asks for.
#include "editor/TimbresEditor.h"
#include "engine/TimbresProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
struct EditorBench
{
    TimbresProcessor engine;
    std::unique_ptr<TimbresEditor> editor;
    juce::Image image { juce::Image::ARGB, 1280, 720, true };

    EditorBench()
    {
        TimbresEditor::registerAsEngineEditor();
        editor.reset(dynamic_cast<TimbresEditor*>(engine.createEditor()));
        editor->setSize(1280, 720);
    }
    void paint()
    {
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
    }
};

void BM_EditorPaintEightStrips(benchmark::State& state)
{
    EditorBench b;
    if (b.editor->getVisibleStripCount() != 8)
    {
        state.SkipWithError("the mixer view does not show 8 strips at 1280 x 720");
        return;
    }
    for (auto _ : state)
    {
        b.paint();
        benchmark::ClobberMemory();
    }
    state.SetLabel("1280x720, 8 strips");
}

void BM_EditorRefreshAfterEngineChange(benchmark::State& state)
{
    EditorBench b;
    for (auto _ : state)
    {
        b.editor->changeListenerCallback(&b.engine);
        b.paint();
        benchmark::ClobberMemory();
    }
    state.SetLabel("change message, refresh and paint");
}
} // namespace

BENCHMARK(BM_EditorPaintEightStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorRefreshAfterEngineChange)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
