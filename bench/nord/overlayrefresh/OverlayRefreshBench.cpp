// The stage-keyboard editor overlay's refresh against a real engine with a
// three-layer program loaded (organ A, piano A and synth A from a backup
// written here): one run of the refresh as the overlay's timer makes it. The
// counter core_percent is the share of one core the runs take at 15 per
// second on the message thread; the overlay's budget is 1 %. One case leaves
// the engine alone (the usual tick), the other moves a drawbar before every
// run, so the panel model changes and goes to the canvas each time.
// The overlay sits in a holder drawn at 1.5 times its size, as the main window
// draws its content on a large screen, and after every run the area the run
// asked to repaint is painted the way the window's peer paints it (rounded
// out to whole pixels). The counters canvas_paints and behind_paints count,
// per run, the paints that reached the panel and the editor under the
// overlay: a quiet refresh must cause none (the timing above covered the
// refresh alone, and once hid a panel painted on every run).
#include "bench/support/FrameworkBenchMain.h"
#include "bench/support/NordBenchBundle.h"
#include "engine/TimbresProcessor.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "tests/support/CountingBackdrop.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// The areas asked to be repainted since the last take, in the holder's pixels.
struct DirtyArea : juce::CachedComponentImage
{
    juce::Component& owner;
    juce::RectangleList<int> dirty;
    explicit DirtyArea(juce::Component& c) : owner(c) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty.add(owner.getLocalBounds());
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        dirty.add(area);
        return false;
    }
    void releaseResources() override {}
};


// Paints what was asked since the last call, as the window's peer does.
void paintDirty(juce::Component& holder, DirtyArea& area, juce::Image& image)
{
    if (area.dirty.isEmpty())
        return;
    juce::LowLevelGraphicsSoftwareRenderer context(image, {}, area.dirty);
    juce::Graphics g(context);
    area.dirty.clear();
    holder.paintEntireComponent(g, true);
}

// The bench bundle's program with organ A added: three layers.
struct ThreeLayerFolder : NordBenchBundle
{
    juce::File program;

    ThreeLayerFolder() : NordBenchBundle("tavrel-overlay-refresh-bench", 1.0)
    {
        auto p = nordtest::sampleSynthProgram(sampleId);
        p.set(0, 276, 3, 7);                                                 // organ, piano and synth of panel A
        p.set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5).set(3, 0, 4, 8); // organ A, 16' out
        p.set(9, 2, 1, 1).set(9, 6, 7, 100).set(10, 0, 4, 5).set(10, 20, 32, pianoId);
        program = root.getChildFile("lib/Program/Three Layers.ns4p");
        program.getParentDirectory().createDirectory();
        const auto bytes = p.bytes();
        program.replaceWithData(bytes.data(), bytes.size());
    }
};

void runRefresh(benchmark::State& state, bool moveDrawbar)
{
    ThreeLayerFolder folder;
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);
    engine->nordLibrary().ensureNordFirmwareWaves(folder.bundle);
    if (!engine->getNordSoundLoader().loadSoundFileIntoChannel(0, folder.program, {}, true) || !engine->stageSession().isActive())
    {
        state.SkipWithError("the program did not load");
        return;
    }
    int placed = 0;
    for (const int c : engine->stageSession().record().sectionChannel)
        placed += c >= 0 ? 1 : 0;
    if (placed < 3)
    {
        state.SkipWithError("the program's three layers were not placed");
        return;
    }
    {
        tavreldaw::nord::NordStageEditorOverlay<TimbresProcessor> overlay(*engine, 0);
        overlay.stopTimer(); // the benchmark drives the runs
        overlay.getCanvas().stopTimer();
        juce::Component holder, content;
        tavreltest::CountingBackdrop editor;
        constexpr float scale = 1.5f;
        holder.setBounds(0, 0, 2104, 1294);
        holder.setVisible(true);
        content.setBounds(0, 0, 1403, 863);
        content.setTransform(juce::AffineTransform::scale(scale));
        holder.addAndMakeVisible(content);
        editor.setBounds(content.getLocalBounds());
        content.addAndMakeVisible(editor);
        overlay.setBounds(1, 1, 1401, 861);
        editor.addAndMakeVisible(overlay);
        auto* area = new DirtyArea(holder);
        holder.setCachedComponentImage(area);
        juce::Image image(juce::Image::ARGB, holder.getWidth(), holder.getHeight(), true);
        overlay.refresh();
        paintDirty(holder, *area, image);
        const auto canvasPaints = overlay.getCanvas().paintCount;
        const int behindPaints = editor.paints;
        double painting = 0.0;
        int step = 0;
        const auto started = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            if (moveDrawbar)
                engine->stageSession().panel().setNordDrawbar(0, 0, 4, (step++ % 8) + 1);
            overlay.refresh();
            benchmark::DoNotOptimize(overlay.canvasSignature);
            // The paint is counted, not timed: it is the display's work.
            const auto paintStart = std::chrono::steady_clock::now();
            paintDirty(holder, *area, image);
            painting += std::chrono::duration<double>(std::chrono::steady_clock::now() - paintStart).count();
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
        if (state.iterations() > 0)
        {
            const auto runs = (double) state.iterations();
            state.counters["canvas_paints"] = (double) (overlay.getCanvas().paintCount - canvasPaints) / runs;
            state.counters["behind_paints"] = (double) (editor.paints - behindPaints) / runs;
            state.counters["paint_core_percent"] = painting / runs * 15.0 * 100.0;
        }
        holder.setCachedComponentImage(nullptr);
        editor.removeChildComponent(&overlay);
        // Seconds per run × 15 runs per second, as a percentage of one core
        // (the refresh alone, the paint apart).
        if (state.iterations() > 0)
            state.counters["core_percent"] = (spent.count() - painting) / (double) state.iterations() * 15.0 * 100.0;
        overlay.stopForClose();
    }
    engine->releaseResources();
}

void OverlayRefreshThreeLayerProgram(benchmark::State& state)
{
    runRefresh(state, false);
}
void OverlayRefreshThreeLayerProgramEdited(benchmark::State& state)
{
    runRefresh(state, true);
}
BENCHMARK(OverlayRefreshThreeLayerProgram)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(OverlayRefreshThreeLayerProgramEdited)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
