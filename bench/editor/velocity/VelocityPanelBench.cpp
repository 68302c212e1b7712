// The key-response panel's layout pass and full paint at the sizes the settings
// page gives it (its card in a 1360 x 812 page and in the smallest windows).
#include "editor/velocity/VelocityCurvePanel.h"
#include "engine/TimbresProcessor.h"
#include "support/FrameworkBenchMain.h"

#include <benchmark/benchmark.h>

namespace
{
struct PanelFixture
{
    TimbresProcessor engine;
    std::unique_ptr<VelocityCurvePanel> panel;
    PanelFixture()
    {
        engine.prepareToPlay(48000.0, 128);
        panel = std::make_unique<VelocityCurvePanel>(engine, 18.0f);
        // A drawn curve of eight points, a selected point and eight keys played:
        // the most the graph draws.
        panel->selectTile(9);
        panel->movePoint(3, 70, 60);
        juce::AudioBuffer<float> buffer(2, 128);
        for (int v : { 20, 35, 50, 65, 80, 95, 110, 125 })
        {
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) v), 0);
            engine.processBlock(buffer, midi);
            panel->timerCallback();
        }
    }
    ~PanelFixture()
    {
        panel.reset();
        engine.releaseResources();
    }
};

PanelFixture& fixture()
{
    static PanelFixture f;
    return f;
}

const int sizes[][2] = { { 1320, 780 }, { 1020, 650 }, { 640, 480 }, { 600, 700 }, { 320, 360 } };

void BM_VelocityPanelLayout(benchmark::State& state)
{
    auto& panel = *fixture().panel;
    const int w = sizes[state.range(0)][0], h = sizes[state.range(0)][1];
    panel.setSize(w, h);
    for (auto _ : state)
    {
        panel.resized();
        benchmark::DoNotOptimize(panel.getLayout().tiles[10].getRight());
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_VelocityPanelLayout)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_VelocityPanelPaint(benchmark::State& state)
{
    auto& panel = *fixture().panel;
    const int w = sizes[state.range(0)][0], h = sizes[state.range(0)][1];
    panel.setSize(w, h);
    juce::Image target(juce::Image::ARGB, w, h, true);
    for (auto _ : state)
    {
        juce::Graphics g(target);
        panel.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(target.getPixelAt(w / 2, h / 2));
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_VelocityPanelPaint)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(0.5);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
