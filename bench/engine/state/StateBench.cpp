#include "engine/TimbresProcessor.h"
#include "tests/support/StubProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// A full 14-channel state: every channel named, shaped and routed, 96 tone
// profiles per channel, an unloaded insert identity and kept sources. No sound
// file is loaded on restore.
juce::MemoryBlock fullState()
{
    TimbresProcessor e;
    for (int c = 0; c < 14; ++c)
    {
        for (int i = 0; i < 96; ++i)
        {
            ToneValues v;
            v.attack = 0.01f * (float) (i + 1);
            e.getToneProfiles().store(c, "Timbre " + juce::String(i), "Biblioteca", v);
        }
        e.setChannelKeyRange(c, c, 100 + c);
        e.setChannelMidiChannel(c, c + 1);
        auto* p = e.channelParameters(c).attack;
        p->setValueNotifyingHost(p->convertTo0to1(0.1f));
    }
    juce::MemoryBlock b;
    e.getStateInformation(b);
    auto xml = juce::AudioProcessor::getXmlFromBinary(b.getData(), (int) b.getSize());
    for (auto* l : xml->getChildWithTagNameIterator("LAYER"))
    {
        const int c = l->getIntAttribute("index");
        l->setAttribute("timbre", "Piano " + juce::String(c));
        l->setAttribute("lib", "Biblioteca Ausente");
    }
    auto* insert = xml->createNewChildElement("INSERT");
    insert->setAttribute("slot", 4);
    insert->setAttribute("id", "VST3-Ausente-1-2");
    insert->setAttribute("state", juce::MemoryBlock(4096, true).toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(*xml, out);
    return out;
}

void BM_RestoreFullState(benchmark::State& state)
{
    const auto block = fullState();
    TimbresProcessor e;
    for (auto _ : state)
        e.setStateInformation(block.getData(), (int) block.getSize());
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK(BM_RestoreFullState)->Unit(benchmark::kMillisecond);

void BM_SaveFullState(benchmark::State& state)
{
    const auto block = fullState();
    TimbresProcessor e;
    e.setStateInformation(block.getData(), (int) block.getSize());
    for (auto _ : state)
    {
        juce::MemoryBlock out;
        e.getStateInformation(out);
        benchmark::DoNotOptimize(out.getData());
    }
}
BENCHMARK(BM_SaveFullState)->Unit(benchmark::kMillisecond);

// The smallest hosted insert: passes audio through untouched.
class PassThrough : public tavreltest::StubPluginInstance
{
public:
    PassThrough() : tavreltest::StubPluginInstance(BusesProperties()
                                                      .withInput("In", juce::AudioChannelSet::stereo(), true)
                                                      .withOutput("Out", juce::AudioChannelSet::stereo(), true)) {}
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "PassThrough"; }
    const juce::String getName() const override { return "PassThrough"; }
};

// What a reader on the audio path pays to pin an insert instance and let it go.
void BM_AcquireReleaseInsertPin(benchmark::State& state)
{
    TimbresProcessor e;
    e.setInsertPlugin(3, std::make_unique<PassThrough>());
    for (auto _ : state)
    {
        auto* p = e.acquireInsertPlugin(3);
        benchmark::DoNotOptimize(p);
        e.releaseInsertPlugin(3, p);
    }
}
BENCHMARK(BM_AcquireReleaseInsertPin);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
