/*
 * Times the master processors, the limiter alone and an external LV2 limiter, each processing one
 * 128-frame stereo block per iteration. The loud benchmarks cycle through the same seeded noise,
 * so their results can be compared. Before each block, fresh input is copied over the last output
 * inside the timed loop. After the loop the loud runs check that gain was really being reduced and
 * report an error otherwise, and a shared helper turns the elapsed time into the block_fraction
 * counter.
 */
#include "master/BrevoxProcessor.h"
#include "master/MasterLimiter.h"
#include "master/MasterProcessor.h"

#include <benchmark/benchmark.h>

#if TAVREL_HAVE_LILV
#include "support/Lv2Host.h"
#include <lv2/atom/atom.h>
#endif

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Cost of the master bus as a fraction of the real-time budget of one block
// ("block_fraction": 0.03 = 3 % of the block's duration on one core).
//
// The limiter is measured against x42-dpl (Debian's x42-plugins), the reference
// true-peak limiter, in the same run: BM_LimiterAlwaysActive and
// BM_X42DplTruePeak limit the same hot stereo noise in 128-frame blocks at
// 48 kHz, one block per iteration, so their "Time" columns read directly as
// time per block. x42-dpl is loaded into this process through lilv, in
// true-peak mode with its threshold at our safety ceiling (-1 dBFS).
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

// The counter starts as seconds of audio processed; kIsRate divides it by the elapsed time and
// kInvert flips the result, giving time spent per second of audio. A block lasts 128 / 48000 s =
// 2.667 ms, so 26.67 us of work per block reads as 0.01. It must run after the loop, when the
// iteration count is final.
void setBlockFraction(benchmark::State& state)
{
    state.counters["block_fraction"] = benchmark::Counter((double) state.iterations() * block / rate,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Loud noise keeps the limiter reducing and its interpolators running on every sample.
std::vector<juce::AudioBuffer<float>> loudBlocks(int count)
{
    // The fixed seed makes every call return the same noise.
    juce::Random rng(3);
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int b = 0; b < count; ++b)
    {
        juce::AudioBuffer<float> buf(2, block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buf.setSample(ch, i, (rng.nextFloat() * 2.0f - 1.0f) * 2.0f);
        blocks.push_back(std::move(buf));
    }
    return blocks;
}

void BM_MasterPlusBrevoxWorstCase(benchmark::State& state)
{
    MasterProcessor master;
    BrevoxProcessor brevox;
    master.setAutoEqEnabled(true);
    master.setPunchEnabled(true);
    master.setMasterDb(6.0f);
    brevox.setBypassed(false);
    master.prepareToPlay(rate, block);
    brevox.prepareToPlay(rate, block);
    const auto source = loudBlocks(64);
    juce::AudioBuffer<float> buf(2, block);
    juce::MidiBuffer midi;
    size_t k = 0;
    for (auto _ : state)
    {
        // The mask steps through blocks 0 to 63 and wraps, so it must stay one less than the count
        // given to loudBlocks, which has to be a power of two. The copy is needed because
        // processing overwrites buf; passing true reuses its storage, so no allocation is timed.
        buf.makeCopyOf(source[k++ & 63], true);
        master.processBlock(buf, midi);
        brevox.processBlock(buf, midi);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    // Reduction is read as negative dB: -0.5 fails this check, -6 passes. Without it, a change
    // that left the limiter idle would look like a speed-up.
    if (master.getGainReductionDb() > -1.0f)
        state.SkipWithError("limiter was not reducing");
    setBlockFraction(state);
}
BENCHMARK(BM_MasterPlusBrevoxWorstCase);

void BM_LimiterAlwaysActive(benchmark::State& state)
{
    MasterLimiter lim;
    lim.prepare(rate);
    const auto source = loudBlocks(64);
    juce::AudioBuffer<float> buf(2, block);
    size_t k = 0;
    for (auto _ : state)
    {
        buf.makeCopyOf(source[k++ & 63], true);
        lim.process(buf);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    // The gain is a linear factor here, and 0.9 is about -0.9 dB, so this is nearly the same
    // condition as the 1 dB check in the benchmark above.
    if (lim.getCurrentGain() > 0.9f)
        state.SkipWithError("limiter was not reducing");
    setBlockFraction(state);
}
BENCHMARK(BM_LimiterAlwaysActive);

#if TAVREL_HAVE_LILV
using tavrelbench::LilvWorldHolder;
using tavrelbench::UridMap;
#endif

// Finds the plugin by URI, wires a buffer to each port by its symbol, then runs it on the noise
// that BM_LimiterAlwaysActive uses. A missing plugin or a failed instantiation ends the benchmark
// with an error message rather than a time.
void BM_X42DplTruePeak(benchmark::State& state)
{
#if TAVREL_HAVE_LILV
    LilvWorldHolder w;
    lilv_world_load_all(w.world);
    LilvNode* uri = lilv_new_uri(w.world, "http://gareus.org/oss/lv2/dpl#stereo");
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr)
    {
        state.SkipWithError("x42-dpl is not installed (Debian package x42-plugins)");
        return;
    }
    UridMap urids;
    // LV2 expects the feature list to end with a null pointer.
    const LV2_Feature* features[] = {&urids.feature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (instance == nullptr)
    {
        state.SkipWithError("x42-dpl failed to instantiate");
        return;
    }

    // Ports by symbol: controls get their values, audio and atom ports buffers.
    const std::map<std::string, float> settings{{"enable", 1.0f}, {"gain", 0.0f}, {"threshold", -1.0f},
                                                {"release", 0.01f}, {"truepeak", 1.0f}};
    const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
    // One float per port, sized once: the plugin keeps the addresses it is given, so this vector
    // and the audio buffers must not be resized while the instance lives.
    std::vector<float> controls(numPorts, 0.0f);
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    // LV2 atoms need 64-bit alignment, which a plain byte array does not promise.
    alignas(8) unsigned char controlAtoms[256] = {}, notifyAtoms[8192] = {};
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(controlAtoms);
    sequence->atom.type = urids.map.map(urids.map.handle, LV2_ATOM__Sequence);
    // A size covering only the sequence body, with no events after it, makes this a valid empty
    // sequence.
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    auto* notify = reinterpret_cast<LV2_Atom*>(notifyAtoms);
    const LV2_URID chunk = urids.map.map(urids.map.handle, LV2_ATOM__Chunk);
    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, p)));
        // A port whose symbol is not matched below still gets its own float, left at 0.0, so no
        // port stays unconnected.
        void* where = &controls[p];
        if (symbol == "inL")
            where = inL.data();
        else if (symbol == "inR")
            where = inR.data();
        else if (symbol == "outL")
            where = outL.data();
        else if (symbol == "outR")
            where = outR.data();
        else if (symbol == "control")
            where = controlAtoms;
        else if (symbol == "notify")
            where = notifyAtoms;
        else if (auto it = settings.find(symbol); it != settings.end())
            controls[p] = it->second;
        lilv_instance_connect_port(instance, p, where);
    }

    lilv_instance_activate(instance);
    const auto source = loudBlocks(64);
    size_t k = 0;
    auto runBlock = [&] {
        const auto& src = source[k++ & 63];
        std::memcpy(inL.data(), src.getReadPointer(0), sizeof(float) * block);
        std::memcpy(inR.data(), src.getReadPointer(1), sizeof(float) * block);
        // The host states the free space of an output atom port as a chunk, here 8192 - 8 = 8184
        // bytes. The plugin may overwrite this header with its own output, so it is set again
        // before every run.
        notify->type = chunk;
        notify->size = sizeof(notifyAtoms) - sizeof(LV2_Atom);
        lilv_instance_run(instance, block);
    };
    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    // Outside the timing: it really limits this signal.
    float peak = 0.0f;
    // 128 blocks play the 64 noise blocks twice, so the peak covers the whole source whatever
    // position the timed loop stopped at.
    for (int b = 0; b < 128; ++b)
    {
        runBlock();
        for (int i = 0; i < block; ++i)
            peak = std::max({peak, std::abs(outL[(size_t) i]), std::abs(outR[(size_t) i])});
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    // The -1 dB threshold is about 0.891 linear, so 0.95 leaves a little room, while unlimited
    // noise would come near 2.0.
    if (peak > 0.95f)
        state.SkipWithError("x42-dpl was not limiting");
    setBlockFraction(state);
#else
    state.SkipWithError("built without lilv (Debian package liblilv-dev)");
#endif
}
BENCHMARK(BM_X42DplTruePeak);

// The counterpart to the loud runs: default settings and one repeated low sine block. The peak
// stays under 0.05, about -26 dBFS, and 0.01 radians per sample is roughly 76 Hz at 48 kHz. No
// gain reduction is expected, so none is checked.
void BM_MasterQuietSignal(benchmark::State& state)
{
    MasterProcessor master;
    master.prepareToPlay(rate, block);
    juce::AudioBuffer<float> source(2, block), buf(2, block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            source.setSample(ch, i, 0.05f * std::sin(0.01f * (float) i));
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buf.makeCopyOf(source, true);
        master.processBlock(buf, midi);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    setBlockFraction(state);
}
BENCHMARK(BM_MasterQuietSignal);
} // namespace

BENCHMARK_MAIN();
