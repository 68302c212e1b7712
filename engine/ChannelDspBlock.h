#pragma once

#include "engine/voice/ChannelRotary.h"

// The channel strip block: the per-channel strip state that a reset returns to
// neutral (gain 1, rotor phases and delay history cleared). It is the channel's
// rotary speaker; the engine's strip bank (ChannelStripBank) holds one per
// channel, the engine prepares it with the host's rate and block size and resets
// it with `tavrel::engine::resetChannelDsp`.
using ChannelDspBlock = ChannelRotary;

namespace tavrel::engine
{
// Returns the channel's strip block to neutral. Audio thread, or with processing suspended.
inline void resetChannelDsp(ChannelDspBlock& block) noexcept { block.reset(); }
} // namespace tavrel::engine
