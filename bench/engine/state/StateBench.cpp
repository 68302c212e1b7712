#include "engine/TimbresProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StubProcessor.h"
#include "tests/support/EngineHostStub.h"
#include "support/FrameworkBenchMain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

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
        e.getChannelRouting().setKeyRange(c, c, 100 + c);
        e.getChannelRouting().setMidiChannel(c, c + 1);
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
    e.getHostedPluginSlots().setInsertPlugin(3, std::make_unique<PassThrough>());
    for (auto _ : state)
    {
        auto* p = e.getHostedPluginSlots().insertSlots().acquireInsertPlugin(3);
        benchmark::DoNotOptimize(p);
        e.getHostedPluginSlots().insertSlots().releaseInsertPlugin(3, p);
    }
}
BENCHMARK(BM_AcquireReleaseInsertPin);

// Real VST3 inserts (Debian's zam-plugins) swapped back and forth on the message
// thread while an audio thread renders 512-frame blocks at 48 kHz the way the
// framework's player does (the processing lock around each block, nothing while
// suspended). Time per swap, from the request to the commit; counters, in ms
// against the block's 10.7 ms: the longest callback and the longest wait for
// the processing lock (the pointer exchange), and the share of callbacks that
// found the lock taken.
void BM_InsertSwapWhileRendering(benchmark::State& state)
{
    const char* paths[] = { "/usr/lib/vst3/ZamCompX2.vst3", "/usr/lib/vst3/ZamVerb.vst3" };
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    std::vector<juce::PluginDescription> descriptions;
    for (auto* p : paths)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        if (juce::File(p).isDirectory())
            known.scanAndAddFile(p, true, found, *formats.getFormat(0));
        if (found.isEmpty())
        {
            state.SkipWithError("zam-plugins is not installed");
            return;
        }
        descriptions.push_back(*found[0]);
    }
    TimbresProcessor engine;
    tavreltest::setPluginHostingContext(engine, &known, &formats, &quarantine);
    const int block = 512;
    engine.prepareToPlay(48000.0, block);

    std::atomic<bool> running { true };
    std::atomic<double> longestMs { 0.0 }, longestWaitMs { 0.0 };
    std::atomic<int> callbacks { 0 }, lockTaken { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        auto msSince = [](juce::int64 t) {
            return juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - t) * 1000.0;
        };
        while (running.load())
        {
            const auto start = juce::Time::getHighResolutionTicks();
            auto& lock = engine.getCallbackLock();
            if (!lock.tryEnter())
            {
                lockTaken.fetch_add(1);
                lock.enter();
                longestWaitMs.store(std::max(longestWaitMs.load(), msSince(start)));
            }
            if (!engine.isSuspended())
            {
                buffer.clear();
                engine.processBlock(buffer, midi);
            }
            lock.exit();
            longestMs.store(std::max(longestMs.load(), msSince(start)));
            callbacks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    size_t i = 0;
    for (auto _ : state)
    {
        bool done = false;
        engine.getHostedPluginSlots().loadInsertPluginAsync(0, descriptions[i++ % 2], {}, [&done](bool, const juce::String&) { done = true; }, false);
        tavreltest::pumpUntil([&done] { return done; }, 10000);
    }
    running = false;
    audio.join();
    engine.getHostedPluginSlots().clearInsertSlot(0);
    engine.releaseResources();

    state.counters["longest_callback_ms"] = longestMs.load();
    state.counters["longest_lock_wait_ms"] = longestWaitMs.load();
    state.counters["block_ms"] = 1000.0 * block / 48000.0;
    state.counters["callbacks_lock_taken"] = callbacks.load() > 0 ? (double) lockTaken.load() / callbacks.load() : 0.0;
}
BENCHMARK(BM_InsertSwapWhileRendering)->Unit(benchmark::kMillisecond)->Iterations(100);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
