/*
 * Hands gestures from producers to one consumer through a ring whose cells tell by their sequence
 * number whose turn it is. A cell is free for position p when it holds p and readable when it
 * holds p + 1; the consumer then sets it to p + 16 for the next lap. Cell 0 thus goes 0, 1, 16,
 * 17, and a producer at position 16 that still finds 1 there is refused.
 */
#include "midi/LearnCaptureQueue.h"

#include <cstring>

LearnCaptureQueue::LearnCaptureQueue() noexcept
{
    for (std::size_t i = 0; i < cellCount; ++i)
        cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool LearnCaptureQueue::refuse() noexcept
{
    drops.fetch_add(1, std::memory_order_relaxed);
    overflow.store(1, std::memory_order_release);
    return false;
}

bool LearnCaptureQueue::push(const char* sourceId, std::size_t sourceIdLength, const char* deviceName,
                             std::size_t deviceNameLength, int channel, int number, int value, bool isNote,
                             bool removeRequest, std::uint64_t learnTargetGeneration) noexcept
{
    // Rejected input is counted and raises the overflow flag just like a full ring. The limits 192
    // and 128 are the sizes of the cell's arrays, so the copies below fit.
    if (sourceId == nullptr || sourceIdLength < 1 || sourceIdLength > 192 || deviceNameLength > 128
        || (deviceNameLength > 0 && deviceName == nullptr) || channel < 1 || channel > 16 || number < 0
        || number > 127)
        return refuse();

    for (int attempt = 0; attempt < 32; ++attempt)
    {
        auto pos = producerPosition.load(std::memory_order_acquire);
        auto& cell = cells[pos % cellCount];
        if (cell.sequence.load(std::memory_order_acquire) != pos)
            return refuse();
        // Winning the exchange gives this producer the cell alone. The weak form can fail through
        // another producer or spuriously, hence the bounded retries.
        if (! producerPosition.compare_exchange_weak(pos, pos + 1, std::memory_order_acq_rel))
            continue;
        cell.sourceId.fill(0);
        cell.deviceName.fill(0);
        std::memcpy(cell.sourceId.data(), sourceId, sourceIdLength);
        if (deviceNameLength > 0)
            std::memcpy(cell.deviceName.data(), deviceName, deviceNameLength);
        cell.sourceIdLength = (std::uint16_t) sourceIdLength;
        cell.deviceNameLength = (std::uint16_t) deviceNameLength;
        cell.channel = (std::uint8_t) channel;
        cell.number = (std::uint8_t) number;
        cell.value = (std::uint8_t) (value < 0 ? 0 : (value > 127 ? 127 : value));
        cell.isNote = isNote ? 1 : 0;
        cell.removeRequest = removeRequest ? 1 : 0;
        cell.learnTargetGeneration = learnTargetGeneration;
        cell.ticket = pos + 1;
        // Published last, with release order: the consumer's acquire load of this number makes the
        // fields above visible to it.
        cell.sequence.store(pos + 1, std::memory_order_release);
        return true;
    }
    return refuse();
}

bool LearnCaptureQueue::pop(Gesture& out) noexcept
{
    auto& cell = cells[consumerPosition % cellCount];
    if (cell.sequence.load(std::memory_order_acquire) != consumerPosition + 1)
        return false;
    out.sourceId = cell.sourceId;
    out.deviceName = cell.deviceName;
    out.sourceIdLength = cell.sourceIdLength;
    out.deviceNameLength = cell.deviceNameLength;
    out.channel = cell.channel;
    out.number = cell.number;
    out.value = cell.value;
    out.isNote = cell.isNote != 0;
    out.removeRequest = cell.removeRequest != 0;
    out.learnTargetGeneration = cell.learnTargetGeneration;
    out.ticket = cell.ticket;
    // Freed only after the copy, as a producer one lap later may overwrite the cell at once.
    cell.sequence.store(consumerPosition + cellCount, std::memory_order_release);
    ++consumerPosition;
    return true;
}

void LearnCaptureQueue::discardAll() noexcept
{
    // Draining clears the overflow flag but leaves the drop count.
    Gesture g;
    while (pop(g)) {}
    overflow.store(0, std::memory_order_release);
}
