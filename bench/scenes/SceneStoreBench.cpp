// Capture and recall of a scene that fills all 14 engine channels (each a
// General MIDI SoundFont preset), through the program's scene store and its
// link to the audio host; and the longest device callback while 100 recalls
// run on the message thread, beside the block's duration.
#include "engine/TimbresProcessor.h"
#include "main/AudioHost.h"
#include "main/GraphSlots.h"
#include "main/SceneStoreLink.h"
#include "scenes/SceneStore.h"
#include "support/MessagePump.h"
#include "tests/main/FakeAudioDevice.h"

#include "support/SandboxedBenchMain.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
const juce::File font("/usr/share/sounds/sf2/TimGM6mb.sf2");
constexpr int blockFrames = 128;

void pump(int ms)
{
    tavreltest::pumpFor(ms);
}

// A host with its engine's 14 channels filled and two captured scenes that
// differ in every channel's volume and send.
struct Rig
{
    std::unique_ptr<AudioHost> host = std::make_unique<AudioHost>(true, nullptr);
    maintest::FakeAudioDevice device { 48000.0, blockFrames, 2, 0 };
    std::unique_ptr<SceneStoreLink> link;
    std::unique_ptr<SceneStore> store;
    bool ok = false;

    // Each early return leaves `ok` false, which every benchmark checks before it touches the
    // store.
    Rig()
    {
        // With the real device closed, the only device callbacks are those a benchmark makes
        // itself.
        host->getDeviceManager().closeAudioDevice();
        host->audioDeviceAboutToStart(&device);
        host->rebuildGraphConnections();
        auto* engine = host->getGraphSlots().firstEngine();
        // Waits for loading to end, giving up after 400 pumps of 50 ms, about 20 s.
        for (int i = 0; i < 400 && engine != nullptr && engine->isBusyLoading(); ++i)
            pump(50);
        if (engine == nullptr || !font.existsAsFile())
            return;
        // Channel c gets preset index c * 8, from 0 on the first channel to 104 on the last, so no
        // two channels share one.
        for (int c = 0; c < 14; ++c)
            if (!engine->loadSoundFontIntoChannel(c, font, c * 8, true))
                return;
        link = std::make_unique<SceneStoreLink>(*host);
        store = std::make_unique<SceneStore>(
            *link, juce::File(juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_SETTINGS_DIR", {})));
        for (int s = 0; s < 2; ++s)
        {
            for (int c = 0; c < 14; ++c)
            {
                // Values are normalised 0..1: scene 0 holds volume 0.6 and send 0.1, scene 1 holds
                // 0.4 and 0.3. They must be set before the capture below.
                engine->channelParameters(c).vol->setValueNotifyingHost(s == 0 ? 0.6f : 0.4f);
                engine->channelParameters(c).rvb->setValueNotifyingHost(s == 0 ? 0.1f : 0.3f);
            }
            if (store->captureScene(s) != SceneResult::Ok)
                return;
            // This is a copy of the slot, so the changed transition reaches the store only through
            // updateSceneDetails().
            auto details = store->getSlots()[(size_t) s];
            details.transition = 0.0; // the glide's timers would need a running message loop
            store->updateSceneDetails(s, details);
        }
        ok = true;
    }
    ~Rig()
    {
        // Reverse order of construction: the store was built on the link and the link on the host.
        // The host hears that the device stopped while `device` still exists, since members are
        // destroyed after this body.
        store.reset();
        link.reset();
        host->audioDeviceStopped();
    }
    TimbresProcessor* engine() const { return host->getGraphSlots().firstEngine(); }
};

void BM_CaptureFullScene(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok)
    {
        state.SkipWithError("no engine or SoundFont (timgm6mb-soundfont)");
        return;
    }
    // Slot 2 is captured over and over, which leaves the rig's two prepared scenes alone.
    for (auto _ : state)
        if (rig.store->captureScene(2) != SceneResult::Ok)
            state.SkipWithError("capture failed");
    // The page size is looked up through the slot's hash after the last capture, outside the timed
    // loop.
    state.SetLabel("14 SoundFont channels, "
                   + std::to_string(rig.store->pages().fileFor(rig.store->getSlots()[2].engineSha256).getSize())
                   + " byte page");
}

void BM_RecallFullScene(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok)
    {
        state.SkipWithError("no engine or SoundFont (timgm6mb-soundfont)");
        return;
    }
    // The rig captured scene 1 last, so starting at 0 and alternating makes every recall, the
    // first included, change all the channels.
    int next = 0;
    for (auto _ : state)
    {
        if (rig.store->applyScene(next, 0, false) != SceneResult::Ok)
            state.SkipWithError("recall failed");
        next ^= 1;
    }
    // The loop above runs no messages, so any that the recalls left queued get 10 ms here, untimed
    // and before the rig goes away.
    pump(10);
}

// The device callback runs on its own thread at the block's pace while the
// message thread recalls 100 times; the longest callback is reported beside
// the block's duration.
void BM_LongestBlockDuring100Recalls(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok)
    {
        state.SkipWithError("no engine or SoundFont (timgm6mb-soundfont)");
        return;
    }
    // 128 frames at 48 kHz last about 2.67 ms, the time a callback has before the next block is
    // due.
    const double blockMs = blockFrames * 1000.0 / 48000.0;
    double longestMs = 0.0, meanMs = 0.0;
    for (auto _ : state)
    {
        std::atomic<bool> run { true };
        std::atomic<double> longest { 0.0 };
        std::atomic<long> blocks { 0 };
        std::atomic<double> total { 0.0 };
        std::thread audio([&] {
            // Allocated once before the loop, so no measured callback includes it.
            std::vector<float> l(blockFrames), r(blockFrames);
            float* outs[] = { l.data(), r.data() };
            const juce::AudioIODeviceCallbackContext context {};
            // Deadlines are counted from this start, not from the end of each callback. After an
            // overrun sleep_until() returns at once, and callbacks run back to back until the
            // schedule is caught up.
            auto next = std::chrono::steady_clock::now();
            while (run.load())
            {
                const auto t0 = std::chrono::steady_clock::now();
                rig.host->audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, blockFrames, context);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                // A separate load and store is enough because only this thread writes the figures;
                // the message thread reads them after the join.
                if (ms > longest.load())
                    longest.store(ms);
                total.store(total.load() + ms);
                blocks.fetch_add(1);
                next += std::chrono::microseconds((long) (blockMs * 1000.0));
                std::this_thread::sleep_until(next);
            }
        });
        // The 5 ms pump after each recall spreads the 100 over at least half a second, or some 187
        // blocks.
        for (int i = 0; i < 100; ++i)
        {
            rig.store->applyScene(i % 2, 0, false);
            pump(5);
        }
        // The thread uses the rig and these locals by reference, so it must be joined before they
        // go out of scope.
        run.store(false);
        audio.join();
        longestMs = std::max(longestMs, longest.load());
        // The floor of 1 avoids a division by zero if no block was played.
        meanMs = total.load() / (double) std::max(1L, blocks.load());
    }
    state.counters["longest_block_ms"] = longestMs;
    state.counters["mean_block_ms"] = meanMs;
    state.counters["block_duration_ms"] = blockMs;
    state.SetLabel("48kHz/" + std::to_string(blockFrames));
}
} // namespace

BENCHMARK(BM_CaptureFullScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecallFullScene)->Unit(benchmark::kMillisecond);
// One iteration already holds all 100 recalls; without the fixed count the library would choose
// how often to repeat them.
BENCHMARK(BM_LongestBlockDuring100Recalls)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrelbench::runInSandbox(argc, argv, "tavrel-scenes-bench");
}
