#include "engine/sf2/SoundFontInstance.h"
#include "engine/sf2/SoundFontSynth.h"

#include "support/SoakPattern.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

// The SoundFont piano alone through the soak's heaviest stretch: 3.5 s of 20
// notes a second with the sustain pedal going down and up every 1.7 s, then
// one block of 1,500 messages (375 note-ons, 375 note-offs, 375 modulation
// wheel moves and 375 bends of random keys 36-96, spread evenly over its 128
// frames) and the three blocks after it, fed to the bank as the engine's
// channel feeds it (stretches of at least 16 samples in a dense block, a
// release only for a key struck since its last one, a bend only when the
// wheel moves). Each iteration starts from a fresh synthesizer on the same
// bank. The manual time is the burst block's; the counters give the blocks
// after it and the ordinary blocks before it, in microseconds.
//
// For instruction counts run one iteration under callgrind:
//   valgrind --tool=callgrind --toggle-collect='*sfBurstBlock*'
//     --toggle-collect='*sfAfterBurstBlock*' bench_sf2_burst
//     --benchmark_filter=SoundFontBurstOnce
namespace
{
using tavrelsf2::SoundFontInstance;

constexpr double rate = 48000.0;
constexpr int frames = 128;
constexpr int burstAt = (int) (3.5 * rate / frames);

struct Event
{
    int pos;
    enum Kind
    {
        on,
        off,
        controller,
        bend,
        pedal
    } kind;
    int key, value;
};

std::vector<std::vector<Event>> playing()
{
    const auto soak = tavrel::bench::soakPlaying(burstAt + 4, 1, { { tavrel::bench::soakBlockStart(burstAt, rate, frames), 1500 } }, rate, frames);
    std::vector<std::vector<Event>> out(soak.size());
    for (size_t b = 0; b < soak.size(); ++b)
    {
        auto& ev = out[b];
        for (const auto& e : soak[b])
        {
            const int type = e.bytes[0] & 0xF0, d1 = e.bytes[1], d2 = e.bytes[2];
            if (type == 0x90)
                ev.push_back({ e.position, Event::on, d1, d2 });
            else if (type == 0x80)
                ev.push_back({ e.position, Event::off, d1, 0 });
            else if (type == 0xE0)
                ev.push_back({ e.position, Event::bend, 0, d1 | (d2 << 7) });
            else if (d1 == 64)
                ev.push_back({ e.position, Event::pedal, 0, d2 != 0 ? 1 : 0 });
            else
                ev.push_back({ e.position, Event::controller, d1, d2 });
        }
        std::stable_sort(ev.begin(), ev.end(), [](const Event& x, const Event& y) { return x.pos < y.pos; });
    }
    return out;
}

struct Player
{
    SoundFontInstance& bank;
    std::array<int, 128> struck {};
    std::vector<float> left = std::vector<float>(frames), right = std::vector<float>(frames);

    void block(const std::vector<Event>& events)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        const int minStretch = events.size() > 64 ? 16 : 1;
        int done = 0;
        auto renderTo = [&](int pos) {
            if (pos > done && (pos - done >= minStretch || pos >= frames))
            {
                if (!bank.isIdle())
                    bank.render(left.data() + done, right.data() + done, pos - done);
                done = pos;
            }
        };
        for (const auto& e : events)
            switch (e.kind)
            {
                case Event::on:
                    renderTo(e.pos);
                    bank.noteOn((unsigned) e.key, (float) e.value / 127.0f);
                    ++struck[(size_t) e.key];
                    break;
                case Event::off:
                    if (struck[(size_t) e.key] > 0)
                    {
                        if (e.pos > done && bank.holdsKey((unsigned) e.key))
                            renderTo(e.pos);
                        bank.releaseKey((unsigned) e.key);
                        struck[(size_t) e.key] = 0;
                    }
                    break;
                case Event::controller: break;
                case Event::bend:
                    if (e.value != bank.getSynth().channelGetPitchWheel(0))
                    {
                        renderTo(e.pos);
                        bank.pitchBend(e.value);
                    }
                    break;
                case Event::pedal:
                    renderTo(e.pos);
                    bank.setSustain(e.value != 0);
                    break;
            }
        renderTo(frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
};

volatile int burstBlocks = 0, afterBurstBlocks = 0;

__attribute__((noinline)) void sfBurstBlock(Player& p, const std::vector<Event>& ev)
{
    burstBlocks = burstBlocks + 1;
    p.block(ev);
}

__attribute__((noinline)) void sfAfterBurstBlock(Player& p, const std::vector<Event>& ev)
{
    afterBurstBlocks = afterBurstBlocks + 1;
    p.block(ev);
}

void SoundFontBurst(benchmark::State& state)
{
    auto loaded = SoundFontInstance::loadFromFile(juce::File("/usr/share/sounds/sf2/TimGM6mb.sf2"), rate, 256);
    if (loaded == nullptr)
    {
        state.SkipWithError("TimGM6mb not installed");
        return;
    }
    const auto bank = loaded->getSynth().sharedBank();
    const auto events = playing();
    double burstSum = 0, afterSum = 0, ordinarySum = 0;
    int64_t ordinaryCount = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        auto inst = SoundFontInstance::loadFromBank(bank, juce::File("/usr/share/sounds/sf2/TimGM6mb.sf2"), rate, 256);
        inst->programChange(0);
        Player p { *inst };
        for (int b = 0; b < burstAt; ++b)
        {
            const auto t0 = Clock::now();
            p.block(events[(size_t) b]);
            ordinarySum += std::chrono::duration<double>(Clock::now() - t0).count();
            ++ordinaryCount;
        }
        const auto t0 = Clock::now();
        sfBurstBlock(p, events[(size_t) burstAt]);
        const auto t1 = Clock::now();
        for (int b = 1; b <= 3; ++b)
            sfAfterBurstBlock(p, events[(size_t) burstAt + (size_t) b]);
        const auto t2 = Clock::now();
        const double burst = std::chrono::duration<double>(t1 - t0).count();
        burstSum += burst;
        afterSum += std::chrono::duration<double>(t2 - t1).count() / 3.0;
        state.SetIterationTime(burst);
    }
    const auto n = (double) state.iterations();
    state.counters["burst_us"] = 1e6 * burstSum / n;
    state.counters["after_us"] = 1e6 * afterSum / n;
    state.counters["ordinary_us"] = 1e6 * ordinarySum / (double) std::max<int64_t>(1, ordinaryCount);
}
BENCHMARK(SoundFontBurst)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
// One iteration, for callgrind.
BENCHMARK(SoundFontBurst)->Name("SoundFontBurstOnce")->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
