#include "main/CallbackDurationMeter.h"

#include <algorithm>
#include <cmath>

int CallbackDurationMeter::bucketOf(double fraction) noexcept
{
    if (!(fraction > 0.0))
        return 0;
    const double b = std::ceil(fraction * bucketsPerPeriod) - 1.0; // bucket k holds (k, k + 1] half-percents
    return b >= numBuckets - 1 ? numBuckets - 1 : std::max(0, (int) b);
}

void CallbackDurationMeter::record(double seconds, double periodSeconds, std::uint64_t minute) noexcept
{
    if (!(periodSeconds > 0.0) || !std::isfinite(seconds))
        return;
    auto& slot = slots[(std::size_t) (minute & 1)];
    constexpr auto relaxed = std::memory_order_relaxed;
    if (slot.minute.load(relaxed) != minute)
    {
        // A new minute: this slot last held the minute before the one before.
        slot.minute.store(none, std::memory_order_release);
        for (auto& c : slot.counts)
            c.store(0, relaxed);
        slot.worst.store(0.0, relaxed);
        slot.minute.store(minute, std::memory_order_release);
    }
    const double fraction = seconds / periodSeconds;
    slot.counts[(std::size_t) bucketOf(fraction)].fetch_add(1, relaxed);
    if (fraction > slot.worst.load(relaxed)) // the audio thread is the only writer
        slot.worst.store(fraction, relaxed);
    slot.period.store(periodSeconds, relaxed);
    latest.store(minute, std::memory_order_release);
}

bool CallbackDurationMeter::latestMinute(std::uint64_t& minute) const noexcept
{
    minute = latest.load(std::memory_order_acquire);
    return minute != none;
}

bool CallbackDurationMeter::takeMinute(std::uint64_t minute, Minute& out) noexcept
{
    const std::uint64_t now = latest.load(std::memory_order_acquire);
    if (now == none || now <= minute)
        return false; // still running (or never ran)
    auto& slot = slots[(std::size_t) (minute & 1)];
    if (slot.minute.load(std::memory_order_acquire) != minute || slot.taken.load() == minute)
        return false;
    std::array<std::uint64_t, numBuckets> counts {};
    for (int i = 0; i < numBuckets; ++i)
        counts[(std::size_t) i] = slot.counts[(std::size_t) i].load(std::memory_order_relaxed);
    out = Minute {};
    summarise(counts, out);
    out.minute = minute;
    out.worst = slot.worst.load(std::memory_order_relaxed);
    out.periodSeconds = slot.period.load(std::memory_order_relaxed);
    // Read while the audio thread had moved on; if it came back to this slot
    // meanwhile (a reader a whole minute late) the figures are not this minute's.
    if (slot.minute.load(std::memory_order_acquire) != minute)
        return false;
    slot.taken.store(minute);
    return out.callbacks > 0;
}

void CallbackDurationMeter::summarise(const std::array<std::uint64_t, numBuckets>& counts, Minute& out) noexcept
{
    std::uint64_t total = 0;
    int highest = -1;
    for (int i = 0; i < numBuckets; ++i)
    {
        total += counts[(std::size_t) i];
        if (counts[(std::size_t) i] != 0)
            highest = i;
    }
    out.callbacks = total;
    out.worst = highest < 0 ? 0.0 : (double) (highest + 1) / bucketsPerPeriod;
    out.percentile999 = 0.0;
    if (total == 0)
        return;
    // The smallest duration that 99.9 % of the callbacks do not exceed.
    const std::uint64_t needed = total - total / 1000;
    std::uint64_t seen = 0;
    for (int i = 0; i < numBuckets; ++i)
    {
        seen += counts[(std::size_t) i];
        if (seen >= needed)
        {
            out.percentile999 = (double) (i + 1) / bucketsPerPeriod;
            return;
        }
    }
}
