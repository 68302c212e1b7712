#include "engine/voice/HeldKeyRequests.h"

#include "engine/voice/ChannelStripBank.h"

void HeldKeyRequests::take(ChannelStripBank& strips, const VoiceAllocator& allocator) noexcept
{
    channels = 0;
    for (int c = 0; c < kChannels; ++c)
    {
        // A plain read first: a request is rare, the locked exchange is not free.
        auto& waiting = strips.renderState(c).heldKeysWaiting;
        if (waiting.load(std::memory_order_relaxed) && waiting.exchange(false, std::memory_order_acq_rel))
            channels |= 1u << c;
    }
    if (channels != 0)
        notes = allocator.held;
}
