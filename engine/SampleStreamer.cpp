/*
 * Moves sample blocks from disk to voices through two buffers per slot. A request goes from -1 to
 * a position, to -2 while the streamer works on it, then back to -1 when served or to the same
 * position for a retry. The generation number ties each block to one start of a source, so a block
 * read for an earlier start is not played. Locks and counters are atomics, and a side that loses a
 * race gives up and tries again later.
 */
#include "engine/SampleStreamer.h"
#include "platform/OutsideBytesAudio.h"

#include <new>

//==============================================================================
// Audio-thread side of a slot

void SampleStreamer::StreamSlot::beginSource(Source* s) noexcept
{
    // Must come first, while voiceBuffer still names the buffer to unlock.
    releaseWindow();
    // Going from 4 to 5 makes the slot unreadable during the change, and the second step to 6
    // makes blocks stamped 4 stale without touching their buffers.
    generation.fetch_add(1);
    source.store(s);
    currentBuffer.store(-1);
    voiceBuffer.store(-1);
    request.store(-1);
    margin.store(minimumMargin);
    generation.fetch_add(1);
}

void SampleStreamer::StreamSlot::reset() noexcept
{
    beginSource(nullptr);
}

void SampleStreamer::StreamSlot::releaseWindow() noexcept
{
    const int held = voiceBuffer.load();
    if (held >= 0)
    {
        int expected = 1;
        // The index stays in voiceBuffer after a release, so the lock may already be free or taken
        // by the streamer (-1). Only a lock still at 1 is opened.
        bufferLock[(size_t) held].compare_exchange_strong(expected, 0);
    }
}

int SampleStreamer::StreamSlot::acquireWindow(std::int64_t position, int frames) noexcept
{
    releaseWindow();
    frames = juce::jlimit(1, maximumMargin, frames);
    // The margin can only grow until the next beginSource: a request for 9000 frames raises it
    // from 8196 to 9000, and a later one for 500 leaves it there.
    margin.store(juce::jlimit(minimumMargin, maximumMargin, std::max(margin.load(), frames)));
    const int g = generation.load();
    if ((g & 1) != 0)
        return -1;
    for (int b = 0; b < 2; ++b)
    {
        int expected = 0;
        // The lock is taken before start and length are read, so the streamer cannot replace the
        // block between the check and the use.
        if (!bufferLock[(size_t) b].compare_exchange_strong(expected, 1))
            continue;
        const auto start = bufferStart[(size_t) b].load();
        const int len = bufferLength[(size_t) b].load();
        // The whole window must lie in one block. With start 32768 and length 32768, position
        // 65000 with 600 frames ends at 65600, past 65536, and is a miss.
        if (len > 0 && bufferGeneration[(size_t) b].load() == g && start <= position && position + frames <= start + len)
        {
            voiceBuffer.store(b);
            return b;
        }
        bufferLock[(size_t) b].store(0);
    }
    return -1;
}

bool SampleStreamer::StreamSlot::postRequest(std::int64_t position) noexcept
{
    std::int64_t expected = -1;
    // Succeeds only from -1, so neither a waiting position nor a claimed request (-2) is
    // overwritten.
    return position >= 0 && request.compare_exchange_strong(expected, position);
}

//==============================================================================

SampleStreamer::SampleStreamer() : juce::Thread("TavrelDAW stream")
{
    formats.registerBasicFormats();
}

SampleStreamer::~SampleStreamer()
{
    // The thread uses the readers and slots, so it has to end before they are destroyed.
    stop();
    for (auto& s : slots)
        s->reader.reset();
    slots.clear();
}

void SampleStreamer::stop()
{
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        notify();
        stopThread(-1);
    }
}

void SampleStreamer::restart(int slotCount)
{
    stop();
    for (auto& s : slots)
        s->reader.reset();
    slots.clear();
    slots.reserve((size_t) std::max(0, slotCount));
    for (int i = 0; i < slotCount; ++i)
        slots.push_back(std::make_unique<StreamSlot>());
    startThread(juce::Thread::Priority::high);
}

bool SampleStreamer::isSourceReferenced(const Source* s) const noexcept
{
    if (s == nullptr)
        return false;
    // Both pointers count: a voice may have moved to another source while the streamer still reads
    // from the old one. A Source must outlive both uses.
    for (auto& slot : slots)
        if (slot->source.load() == s || slot->sourceInUse.load() == s)
            return true;
    return false;
}

void SampleStreamer::run()
{
    // The kernel keeps at most 15 characters of a thread's name.
    juce::Thread::setCurrentThreadName(getThreadName().substring(0, 15));
    while (!threadShouldExit())
    {
        bool didWork = false, anySource = false;
        for (auto& s : slots)
        {
            if (threadShouldExit())
                return;
            // refill stands left of the || so that a slot is still served after an earlier one did
            // work.
            didWork = refill(*s) || didWork;
            anySource = anySource || s->source.load() != nullptr;
        }
        if (!didWork)
            wait(anySource ? 2 : 100);
    }
}

void SampleStreamer::emptyAndUnlock(StreamSlot& slot, int b) noexcept
{
    // A negative index means nothing was claimed, which lets the exception handler call this at
    // any stage.
    if (b < 0)
        return;
    slot.bufferStart[(size_t) b].store(0);
    slot.bufferLength[(size_t) b].store(0);
    slot.bufferGeneration[(size_t) b].store(-1);
    // The lock opens last, so a voice that takes it next finds an empty block rather than
    // half-changed fields.
    slot.bufferLock[(size_t) b].store(0);
}

// Holds the cleanup for refillSource, whose reference parameters report how far it got: claimed is
// the locked buffer and r the claimed request, each negative if there is none. An exception
// therefore leaves neither a locked buffer nor a request stuck at -2.
bool SampleStreamer::refill(StreamSlot& slot)
{
    int claimed = -1, g = 0;
    std::int64_t r = -1;
    Source* s = nullptr;
    bool result = false;
    try
    {
        result = refillSource(slot, claimed, g, r, s);
    }
    catch (...)
    {
        emptyAndUnlock(slot, claimed);
        slot.reader.reset();
        slot.readerSource = nullptr;
        slot.readerGeneration = -1;
        if (r >= 0)
            scheduleRetry(slot, g, s, r);
        result = false;
    }
    slot.sourceInUse.store(nullptr);
    return result;
}

// Returns true also when the slot changed underneath and the work was dropped, so that run looks
// again without waiting.
bool SampleStreamer::refillSource(StreamSlot& slot, int& claimed, int& g, std::int64_t& r, Source*& s)
{
    g = slot.generation.load();
    if ((g & 1) != 0)
        return false;
    s = slot.source.load();
    // Announced before the source is read a second time. If the second read still gives s,
    // isSourceReferenced can see the use from here on; otherwise s is not dereferenced.
    slot.sourceInUse.store(s);
    const auto wanted = slot.request.load();
    if (slot.generation.load() != g || slot.source.load() != s)
        return true;
    if (wanted < 0)
    {
        if (wanted == -1)
            slot.failedSource = nullptr, slot.failedPosition = -1, slot.failedGeneration = -1;
        return false;
    }
    // The delay applies to this source, position and generation together. A request for another
    // position is tried at once.
    const bool failureMatches = slot.failedSource == s && slot.failedPosition == wanted && slot.failedGeneration == g;
    if (failureMatches && juce::Time::getMillisecondCounterHiRes() < slot.retryAfterMs)
        return false;
    if (!failureMatches)
        slot.failedSource = nullptr, slot.failedPosition = -1, slot.failedGeneration = -1;

    auto expected = wanted;
    if (!slot.request.compare_exchange_strong(expected, -2))
        return false;
    r = wanted;
    // Changes only -2, so a request the voice posted after switching sources is not wiped out.
    auto releaseClaim = [&slot] { std::int64_t e = -2; slot.request.compare_exchange_strong(e, -1); };
    if (slot.generation.load() != g || slot.source.load() != s)
    {
        releaseClaim();
        return true;
    }
    if (s == nullptr || s->length <= 0)
    {
        releaseClaim();
        return false;
    }
    // The open reader is kept between blocks and reopened for a new source or a new generation.
    if (slot.reader == nullptr || slot.readerSource != s || slot.readerGeneration != g)
    {
        slot.reader.reset();
        slot.reader = tavrel::outside::createAudioReader(formats, s->file);
        slot.readerSource = s;
        slot.readerGeneration = g;
        if (slot.reader == nullptr)
        {
            scheduleRetry(slot, g, s, r);
            return false;
        }
    }
    // Sample memory is allocated on the first request, on this thread, so a slot that never
    // streams holds none.
    for (auto& b : slot.buffers)
        if (b.getNumChannels() != 2 || b.getNumSamples() != blockFrames)
        {
            try
            {
                b.setSize(2, blockFrames, false, true, false);
            }
            catch (const std::bad_alloc&)
            {
                scheduleRetry(slot, g, s, r);
                return false;
            }
        }

    const int current = slot.currentBuffer.load();
    // The buffer not filled last is tried first, so the newest block survives longer: with current
    // 0 the order is 1, 0.
    const int order[2] = { current < 0 ? 0 : 1 - current, current < 0 ? 1 : current };
    for (int b : order)
    {
        int e = 0;
        if (!slot.bufferLock[(size_t) b].compare_exchange_strong(e, -1))
            continue;
        // The voice's last buffer is left alone even when its lock is open.
        if (b == slot.voiceBuffer.load())
        {
            slot.bufferLock[(size_t) b].store(0);
            continue;
        }
        claimed = b;
        break;
    }
    if (claimed < 0)
    {
        std::int64_t e = -2;
        // Both buffers are busy. Putting the position back keeps the request alive for the next
        // pass.
        slot.request.compare_exchange_strong(e, r);
        return false;
    }

    const auto remaining = s->length - r;
    if (remaining <= 0)
    {
        emptyAndUnlock(slot, claimed);
        claimed = -1;
        slot.failedSource = nullptr, slot.failedPosition = -1, slot.failedGeneration = -1;
        releaseClaim();
        return false;
    }
    // With length 100000 and r 98304 the last block has 1696 frames.
    const int count = (int) std::min<std::int64_t>(remaining, blockFrames);
    const auto readerLength = slot.reader->lengthInSamples;
    // The offset is checked before it is subtracted. A mismatch also drops the reader, so the
    // retry opens the file again.
    if (s->startOffset < 0 || readerLength < 0 || s->startOffset > readerLength || r + count > readerLength - s->startOffset)
    {
        emptyAndUnlock(slot, claimed);
        claimed = -1;
        slot.reader.reset();
        slot.readerSource = nullptr;
        slot.readerGeneration = -1;
        scheduleRetry(slot, g, s, r);
        return false;
    }
    auto& buffer = slot.buffers[(size_t) claimed];
    buffer.clear();
    const bool mono = slot.reader->numChannels < 2;
    if (!slot.reader->read(&buffer, 0, count, s->startOffset + r, true, !mono))
    {
        emptyAndUnlock(slot, claimed);
        claimed = -1;
        slot.reader.reset();
        slot.readerSource = nullptr;
        slot.readerGeneration = -1;
        scheduleRetry(slot, g, s, r);
        return false;
    }
    if (mono)
        buffer.copyFrom(1, 0, buffer, 0, 0, count);
    // Non-finite float data never reaches a voice.
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* x = buffer.getWritePointer(ch);
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(x[i]))
                x[i] = 0.0f;
    }

    // A beginSource during the read changes the generation and resets the request, and the block
    // just read is then discarded.
    if (slot.source.load() == s && slot.generation.load() == g && slot.request.load() == -2)
    {
        slot.bufferStart[(size_t) claimed].store(r);
        slot.bufferLength[(size_t) claimed].store(count);
        slot.bufferGeneration[(size_t) claimed].store(g);
        // Opened after start, length and generation are stored, so a voice that gets the lock sees
        // a complete description.
        slot.bufferLock[(size_t) claimed].store(0);
        slot.currentBuffer.store(claimed);
        claimed = -1;
        slot.failedSource = nullptr, slot.failedPosition = -1, slot.failedGeneration = -1;
        releaseClaim();
        return true;
    }
    emptyAndUnlock(slot, claimed);
    claimed = -1;
    releaseClaim();
    return true;
}

void SampleStreamer::scheduleRetry(StreamSlot& slot, int g, Source* s, std::int64_t r)
{
    std::int64_t e = -2;
    // Putting the position back into the request makes the retry happen without a new post from
    // the voice.
    const bool stillOurs = (g & 1) == 0 && slot.generation.load() == g && slot.source.load() == s
                           && slot.request.compare_exchange_strong(e, r);
    const bool named = slot.failedSource == s && slot.failedPosition == r && slot.failedGeneration == g;
    if (stillOurs)
    {
        slot.failureCount = named ? std::min(slot.failureCount + 1, 8) : 1;
        slot.failedSource = s;
        slot.failedPosition = r;
        slot.failedGeneration = g;
        // The delay doubles from 2 ms with each repeated failure: 2, 4, 8 up to 128, then 250. The
        // cap of 8 on the count bounds the shift.
        slot.retryAfterMs = juce::Time::getMillisecondCounterHiRes() + std::min(2 << (slot.failureCount - 1), 250);
        return;
    }
    if (!named)
        slot.failedSource = nullptr, slot.failedPosition = -1, slot.failedGeneration = -1;
}
