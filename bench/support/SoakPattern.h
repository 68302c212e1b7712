#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

// The soak's performance as channel messages, block by block: 20 notes a
// second of random keys 36-96 with random velocities, each let go 0.15-0.5 s
// later, the sustain pedal going down and up every 1.7 s, and bursts of
// notes struck and released, CC1 and pitch bends, all in one block. Plain
// bytes, so a bench of a library without the framework plays it too; the
// events of a block come in the order they were made (a framework MIDI
// buffer sorts them by position keeping that order).
namespace tavrel::bench
{
// The soak plays at 48 kHz in blocks of 128 frames.
inline constexpr double soakRate = 48000.0;
inline constexpr int soakFrames = 128;

struct SoakEvent
{
    int position;
    std::uint8_t bytes[3];
};

struct SoakBurst
{
    double at; // seconds; the block holding this time carries the burst
    int size;  // messages
};

inline std::vector<std::vector<SoakEvent>> soakPlaying(int blocks, std::uint32_t seed, std::initializer_list<SoakBurst> bursts,
                                                       double rate = soakRate, int frames = soakFrames)
{
    std::vector<std::vector<SoakEvent>> out((size_t) blocks);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> key(36, 96), velocity(40, 120), offset(0, frames - 1);
    std::vector<std::pair<double, int>> releases; // when, key
    const double noteEvery = 1.0 / 20.0, blockSeconds = frames / rate;
    double nextNote = 0.0;
    bool pedal = false;
    const auto byte = [](int v) { return (std::uint8_t) v; };
    for (int b = 0; b < blocks; ++b)
    {
        const double t0 = b * blockSeconds, t1 = t0 + blockSeconds;
        auto& events = out[(size_t) b];
        while (nextNote < t1)
        {
            const int k = key(random);
            events.push_back({ offset(random), { 0x90, byte(k), byte(velocity(random)) } });
            releases.emplace_back(nextNote + 0.15 + 0.35 * (random() % 100) / 100.0, k);
            nextNote += noteEvery;
        }
        for (auto it = releases.begin(); it != releases.end();)
            if (it->first < t1)
            {
                events.push_back({ offset(random), { 0x80, byte(it->second), 0 } });
                it = releases.erase(it);
            }
            else
                ++it;
        if ((int) (t1 / 1.7) != (int) (t0 / 1.7))
        {
            pedal = !pedal;
            events.push_back({ offset(random), { 0xB0, 64, byte(pedal ? 127 : 0) } });
        }
        for (const auto& burst : bursts)
            if (t0 <= burst.at && burst.at < t1)
                for (int i = 0; i < burst.size; ++i)
                {
                    const int k = key(random), at = i * frames / burst.size;
                    switch (i % 4)
                    {
                        case 0: events.push_back({ at, { 0x90, byte(k), byte(velocity(random)) } }); break;
                        case 1: events.push_back({ at, { 0x80, byte(k), 0 } }); break;
                        case 2: events.push_back({ at, { 0xB0, 1, byte(k) } }); break;
                        default:
                        {
                            const int bend = 8192 + 40 * (k - 64);
                            events.push_back({ at, { 0xE0, byte(bend & 127), byte((bend >> 7) & 127) } });
                            break;
                        }
                    }
                }
    }
    return out;
}

// The start of block `block`, in the same arithmetic the pattern uses, so a
// burst given this time falls in that block.
inline double soakBlockStart(int block, double rate = soakRate, int frames = soakFrames) { return block * (frames / rate); }
} // namespace tavrel::bench
