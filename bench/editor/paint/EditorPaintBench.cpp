#include "editor/paint/EditorPainter.h"
#include "editor/paint/PaintModelSamples.h" // tests/editor/paint

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using paintsamples::View;

// One full software paint (paint and paintOverChildren) of an editor of
// width x height into an image, as a repaint of the whole window draws it.
void paintFull (benchmark::State& state, int width, int height, View view, int strips)
{
    const auto model = paintsamples::sampleModel (width, height, view, strips);
    const editorpaint::EditorPainter painter;
    juce::Image target (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics warm (target);  // the first paint builds the cached texture and typefaces
        painter.paint (warm, model);
    }
    for (auto _ : state)
    {
        juce::Graphics g (target);
        painter.paint (g, model);
        painter.paintOverChildren (g, model);
        benchmark::DoNotOptimize (target.getPixelAt (width / 2, height / 2));
    }
    state.counters["frame_time"] = benchmark::Counter ((double) state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PaintMixer1280x720_8Strips (benchmark::State& s) { paintFull (s, 1280, 720, View::mixer, 8); }
void BM_PaintMixer800x500 (benchmark::State& s) { paintFull (s, 800, 500, View::mixer, 4); }
void BM_PaintMixer760x340 (benchmark::State& s) { paintFull (s, 760, 340, View::mixer, 4); }
void BM_PaintFocus1280x720 (benchmark::State& s) { paintFull (s, 1280, 720, View::focusChannel, 8); }
void BM_PaintFocusMaster800x500 (benchmark::State& s) { paintFull (s, 800, 500, View::focusMaster, 8); }
BENCHMARK (BM_PaintMixer1280x720_8Strips)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintMixer800x500)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintMixer760x340)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintFocus1280x720)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintFocusMaster800x500)->Unit (benchmark::kMillisecond);

// A selection change repaints one strip card: the painter must skip the rest.
void BM_RepaintOneStrip1280x720 (benchmark::State& state)
{
    const auto model = paintsamples::sampleModel (1280, 720, View::mixer, 8);
    const editorpaint::EditorPainter painter;
    juce::Image target (juce::Image::ARGB, 1280, 720, true);
    const auto area = model.strips[3].bounds.expanded (4);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        g.reduceClipRegion (area);
        painter.paint (g, model);
        benchmark::DoNotOptimize (target.getPixelAt (area.getCentreX(), area.getCentreY()));
    }
}
BENCHMARK (BM_RepaintOneStrip1280x720)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // Painting into images needs no window; a display nobody holds keeps the
    // framework from attaching to whatever X server happens to run.
    if (const char* d = std::getenv ("DISPLAY"); d == nullptr || *d == 0)
        ::setenv ("DISPLAY", ":65000", 1);
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
