// The instrument editor's frame costs at 1280 x 720 with 8 channels holding a
// sound: its whole paint, and the full refresh an engine change message sets off
// (strips, choosers, status line, layout) followed by the paint it asks for.
// At this size the layout shows 7 strips side by side (8 from a content width
// of about 1350); the counter "strips" says how many were painted.
#include "editor/TimbresEditor.h"
#include "engine/TimbresProcessor.h"
#include "support/FrameworkBenchMain.h"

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
        for (int c = 0; c < 8; ++c)
        {
            engine.channelSources().setSoundName(c, "Grand Piano " + juce::String(c + 1), "Tavrel Live");
            engine.channelSources().setHoldsSound(c, true);
        }
        editor.reset(dynamic_cast<TimbresEditor*>(engine.createEditor()));
        editor->setSize(1280, 720);
        editor->refreshChannelStrips();
    }
    void paint()
    {
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
    }
};

void BM_EditorPaintEightChannels(benchmark::State& state)
{
    EditorBench b;
    for (auto _ : state)
    {
        b.paint();
        benchmark::ClobberMemory();
    }
    state.counters["strips"] = b.editor->getVisibleStripCount();
    state.SetLabel("1280x720, 8 channels with a sound");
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
    state.counters["strips"] = b.editor->getVisibleStripCount();
    state.SetLabel("change message, refresh and paint");
}
} // namespace

BENCHMARK(BM_EditorPaintEightChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorRefreshAfterEngineChange)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
