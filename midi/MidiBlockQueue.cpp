#include "midi/MidiBlockQueue.h"

#include "engine/detail/MidiAppend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MidiBlockQueue::Clock MidiBlockQueue::defaultClock()
{
    return [] { return juce::Time::getMillisecondCounterHiRes(); };
}

MidiBlockQueue::MidiBlockQueue(Clock c) : clock(std::move(c))
{
    queued.reserve(64 * 1024);
    lastBlockMs = clock();
}

void MidiBlockQueue::prepare(double rate)
{
    const juce::ScopedLock sl(lock);
    sampleRate = rate > 0.0 ? rate : 0.0;
    lastBlockMs = clock();
}

void MidiBlockQueue::reset(double rate)
{
    const juce::ScopedLock sl(lock);
    queued.clear();
    sampleRate = rate > 0.0 ? rate : 0.0;
    lastBlockMs = clock();
}

void MidiBlockQueue::addMessageToQueue(const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    if (size <= 0 || size > 0xffff)
        return;
    const Header header { message.getTimeStamp(), (std::uint16_t) size };
    const juce::ScopedLock sl(lock);
    if (queued.size() + sizeof(Header) + (std::size_t) size > maxQueuedBytes)
    {
        refused.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const auto* h = reinterpret_cast<const std::uint8_t*>(&header);
    queued.insert(queued.end(), h, h + sizeof(Header));
    queued.insert(queued.end(), message.getRawData(), message.getRawData() + size);
}

std::size_t MidiBlockQueue::removeNextBlockOfMessages(juce::MidiBuffer& dest, int numSamples, std::size_t roomBytes) noexcept
{
    if (numSamples <= 0)
        return 0;
    const juce::GenericScopedTryLock<juce::CriticalSection> sl(lock);
    if (!sl.isLocked())
        return 0;
    const double now = clock();
    const double sinceMs = now - lastBlockMs;
    const double previousMs = lastBlockMs;
    lastBlockMs = now;
    if (queued.empty())
        return 0;

    // The span since the last block, in samples; of a long one only the last
    // blocks' worth is spread out, the rest comes at the block's start.
    const auto n = (std::int64_t) numSamples;
    const auto elapsed = std::max<std::int64_t>(1, std::llround(sinceMs * 0.001 * sampleRate));
    const std::int64_t window = n * squeezedBlocks;
    const std::int64_t start = elapsed > window ? elapsed - window : 0;
    const std::int64_t span = elapsed - start;

    // The messages come in time order, each after what `dest` holds: they are
    // appended at its end, not inserted by a scan from its start (for a burst
    // of 1,500 messages, over a million events read within one block).
    int lastTime = 0;
    for (const auto meta : tavrel::engine::detail::eventsOf(dest))
        lastTime = meta.samplePosition;
    tavrel::engine::detail::OrderedAdder out { dest, lastTime };
    std::size_t used = 0, read = 0;
    while (read + sizeof(Header) <= queued.size())
    {
        Header header;
        std::memcpy(&header, queued.data() + read, sizeof(Header));
        const std::size_t need = storageFor(header.size);
        if (used + need > roomBytes)
            break;
        const auto* bytes = queued.data() + read + sizeof(Header);
        // A key struck more than a second before its block would sound as a
        // burst of stale notes when a long stall ends (a server back after a
        // minute): the key is left out, its release and every other message
        // still come, so nothing is left sounding.
        const bool staleKey = header.size >= 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0
                              && now - 1000.0 * header.timeSeconds > staleKeyMs;
        if (staleKey)
        {
            read += sizeof(Header) + header.size;
            continue;
        }
        const double sampleNumber = (header.timeSeconds - 0.001 * previousMs) * sampleRate;
        std::int64_t pos = 0;
        if (std::isfinite(sampleNumber))
        {
            const auto s = (std::int64_t) std::clamp(sampleNumber, -1.0e15, 1.0e15);
            if (span <= n)
                pos = s + n - span;
            else
                pos = s < start ? 0 : (s - start) * n / span;
        }
        out.add(bytes, (int) header.size, (int) std::clamp<std::int64_t>(pos, 0, n - 1));
        used += need;
        read += sizeof(Header) + header.size;
    }
    // Left over for the next block: moved to the front (no allocation).
    if (read >= queued.size())
        queued.clear();
    else if (read > 0)
    {
        std::memmove(queued.data(), queued.data() + read, queued.size() - read);
        queued.resize(queued.size() - read);
    }
    return used;
}
