// A full layout pass of the instrument editor at each window size the layout
// tests cover: mixer (wide, narrow, short) and the focus view's channel and
// master cards. The pass runs on every resize, page flip and strip refresh.
#include "editor/layout/EditorLayout.h"

#include <benchmark/benchmark.h>

using namespace tavrel::editor::layout;

namespace
{
EditorLayoutInput benchInput(int w, int h, int view)
{
    EditorLayoutInput in;
    in.width = w;
    in.height = h;
    in.focusMode = view > 0;
    in.masterShown = view == 2;
    in.selectedChannel = 2;
    for (int c = 0; c < channelCount; c += 2)
        in.channels[(size_t) c].hasDisplayName = true;
    in.channels[2].organ = in.channels[2].rotary = true;
    in.channels[4].hostedInstrument = true;
    in.insertChooserTexts = {"BigSky", "Nenhum"};
    in.insertHasPlugin = {true, false};
    return in;
}

void BM_EditorLayoutPass(benchmark::State& state)
{
    const auto in = benchInput((int) state.range(0), (int) state.range(1), (int) state.range(2));
    for (auto _ : state)
    {
        auto out = computeEditorLayout(in);
        benchmark::DoNotOptimize(out);
    }
}
} // namespace

// Sizes: the thresholds 860 x 380 and their narrow neighbours, a short window,
// a 1216 x 600 window (content 1200) and a 1296 x 736 one (focus card 1000 x 600).
BENCHMARK(BM_EditorLayoutPass)
    ->ArgNames({"w", "h", "view"})
    ->Args({860, 380, 0})
    ->Args({859, 380, 0})
    ->Args({860, 379, 0})
    ->Args({700, 359, 0})
    ->Args({1216, 600, 0})
    ->Args({1366, 768, 0})
    ->Args({1296, 736, 1})
    ->Args({1296, 736, 2})
    ->Args({700, 359, 1});

BENCHMARK_MAIN();
