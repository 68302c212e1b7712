#pragma once

#include "organ/engine/DrawbarMap.h"
#include "organ/engine/KeySet.h"
#include "organ/engine/OrganRandom.h"
#include "organ/engine/TimedEventQueue.h"
#include "organ/engine/TonewheelOrganEngine.h"
#include "organ/engine/ToneWheelBank.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tavreldaw::organ
{
struct CompactOrganConfig
{
    double sampleRate = 48000.0;          // 32000 .. 384000
    std::uint64_t maximumBlock = 512;     // 1 .. 16384
    std::uint64_t seed = kDefaultOrganSeed;
    float drawbarSmoothingMs = 18.0f;     // 0.1 .. 500 (NaN 500)
    float keyAttackMs = 0.7f;             // 0.05 .. 20 (NaN 20)
    float keyReleaseMs = 1.2f;            // 0.05 .. 100 (NaN 100)
    float detuneCents = 0.0f;             // the wheel bank clamps 0 .. 2
    float outputGain = 0.11f;             // 0 .. 0.5; NaN refused
};

struct CompactOrganStatus
{
    std::uint64_t totalSamples = 0, droppedEvents = 0, nonFiniteSamples = 0;
    std::uint32_t activeKeys = 0, pendingEvents = 0;
    float peak = 0.0f, mean = 0.0f, rms = 0.0f; // of the last block's output
};

// A small one-manual drawbar organ from the tonewheel engine's parts: the
// 96-wheel bank, the drawbar map and level curve. Each held key sums its nine
// drawbar wheels under a plain attack/release ramp (no contacts, click,
// percussion, vibrato, amplifier or rotary). Mono output, copied to both
// channels. Fixed-size: nothing is allocated after construction.
// Thread contract: single-threaded by contract; one owner makes every call,
// getStatus included (rendering, events and settings on the audio thread).
// The two sample counters are updated with atomic adds all the same, so
// their values are never torn.
class CompactDrawbarOrgan
{
public:
    static constexpr std::uint64_t maxBlock = 16384;
    static constexpr std::uint64_t queueCapacity = 512;

    CompactDrawbarOrgan() noexcept;

    bool prepare(const CompactOrganConfig& config) noexcept;
    void reset() noexcept;
    bool process(float* left, float* right, std::uint64_t n) noexcept;

    bool noteOn(int key, int velocity, std::uint32_t offset) noexcept;
    bool noteOff(int key, std::uint32_t offset) noexcept;
    bool allNotesOff(std::uint32_t offset) noexcept;
    bool queueEvent(const OrganEngineEvent& event) noexcept;

    void setDrawbar(int slot, float position) noexcept;
    float getDrawbar(int slot) const noexcept;
    float getDrawbarGain(int slot) const noexcept;
    double getWheelFrequency(int note) const noexcept;

    CompactOrganStatus getStatus() const noexcept;
    bool isPrepared() const noexcept { return prepared; }

private:
    bool drop() noexcept;
    void handle(const OrganEngineEvent& e) noexcept;

    CompactOrganConfig config;
    ToneWheelBank wheels;
    std::array<std::array<std::uint8_t, kNumDrawbars>, 128> keyWheel {};
    std::array<float, 128> envelope {};
    std::array<bool, 128> gate {};
    KeySet active;
    std::array<std::uint32_t, kNumDrawbars> drawbarPosition {}; // position x 8192
    std::array<float, kNumDrawbars> drawbarCurrent {}, drawbarTarget {};
    float drawbarCoefficient = 1.0f, attackCoefficient = 1.0f, releaseCoefficient = 1.0f;
    float outputGain = 0.11f;

    TimedEventQueue<OrganEngineEvent, queueCapacity> queue;
    std::uint64_t droppedEvents = 0;

    std::atomic<std::uint64_t> totalSamples { 0 }, nonFiniteSamples { 0 };
    CompactOrganStatus published;
    bool prepared = false;
};
} // namespace tavreldaw::organ
