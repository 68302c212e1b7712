#include "engine/sf2/SoundFontInstance.h"
#include "engine/sf2/SoundFontSynth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <random>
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
    std::vector<std::vector<Event>> out((size_t) burstAt + 4);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> key(36, 96), velocity(40, 120), offset(0, frames - 1);
    std::vector<std::pair<double, int>> releases;
    const double noteEvery = 1.0 / 20.0, blockSeconds = frames / rate;
    double nextNote = 0.0;
    bool pedal = false;
    for (size_t b = 0; b < out.size(); ++b)
    {
        const double t0 = (double) b * blockSeconds, t1 = t0 + blockSeconds;
        auto& ev = out[b];
        while (nextNote < t1)
        {
            const int k = key(random);
            ev.push_back({ offset(random), Event::on, k, velocity(random) });
            releases.emplace_back(nextNote + 0.15 + 0.35 * (double) (random() % 100) / 100.0, k);
            nextNote += noteEvery;
        }
        for (auto it = releases.begin(); it != releases.end();)
            if (it->first < t1)
            {
                ev.push_back({ offset(random), Event::off, it->second, 0 });
                it = releases.erase(it);
            }
            else
                ++it;
        if ((int) (t1 / 1.7) != (int) (t0 / 1.7))
        {
            pedal = !pedal;
            ev.push_back({ offset(random), Event::pedal, 0, pedal ? 1 : 0 });
        }
        if ((int) b == burstAt)
            for (int i = 0; i < 1500; ++i)
            {
                const int k = key(random), pos = i * frames / 1500;
                switch (i % 4)
                {
                    case 0: ev.push_back({ pos, Event::on, k, velocity(random) }); break;
                    case 1: ev.push_back({ pos, Event::off, k, 0 }); break;
                    case 2: ev.push_back({ pos, Event::controller, 1, k }); break;
                    default: ev.push_back({ pos, Event::bend, 0, 8192 + 40 * (k - 64) }); break;
                }
            }
        std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& c) { return a.pos < c.pos; });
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
