#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// How long the audio callbacks take against the device period, minute by
// minute: the worst callback of each minute and the 99.9th percentile, as
// fractions of the period (1.0 = the whole period, when the device would
// already want the next block). The audio thread records every callback
// with a few relaxed atomic operations; another thread takes each finished
// minute's figures.
//
// Each minute fills one of two slots (by the minute's parity): the audio
// thread clears a slot when its minute comes round, so a reader has the
// whole next minute to take the one before. Durations fall into buckets of
// half a percent of the period up to twice the period; the 99.9th
// percentile is the upper edge of its bucket, the worst is exact.
// Threads: record on the audio thread (no lock, no allocation, no waiting);
// takeMinute on any one other thread.
class CallbackDurationMeter
{
public:
    static constexpr int bucketsPerPeriod = 200;
    static constexpr int numBuckets = 2 * bucketsPerPeriod + 1; // the last holds everything longer

    struct Minute
    {
        std::uint64_t minute = 0;     // minutes since the clock's origin
        std::uint64_t callbacks = 0;
        double periodSeconds = 0.0;   // of the minute's last callback
        double worst = 0.0;           // fraction of the period
        double percentile999 = 0.0;   // fraction of the period (bucket's upper edge)
    };

    // One callback of `seconds` against a period of `periodSeconds`, in the
    // minute `minute` (any running count of minutes).
    void record(double seconds, double periodSeconds, std::uint64_t minute) noexcept;
    // The figures of minute `minute` once a later minute has begun (on the
    // audio thread's clock) and only once; false when there is none.
    bool takeMinute(std::uint64_t minute, Minute& out) noexcept;
    // The latest minute a callback was recorded in (none: false).
    bool latestMinute(std::uint64_t& minute) const noexcept;

    // Worst and 99.9th percentile of a finished histogram (for offline use).
    static void summarise(const std::array<std::uint64_t, numBuckets>& counts, Minute& out) noexcept;
    static int bucketOf(double fraction) noexcept;

private:
    static constexpr std::uint64_t none = ~std::uint64_t {0};
    struct Slot
    {
        std::atomic<std::uint64_t> minute { none };
        std::atomic<std::uint64_t> taken { none };
        std::atomic<double> worst { 0.0 };
        std::atomic<double> period { 0.0 };
        std::array<std::atomic<std::uint32_t>, numBuckets> counts {};
    };
    std::array<Slot, 2> slots;
    std::atomic<std::uint64_t> latest { none };
};
