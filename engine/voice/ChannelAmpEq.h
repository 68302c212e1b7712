#pragma once

#include "engine/EngineParameters.h"
#include "nord/engine/NordEffectsChain.h"

// A channel's amp-EQ settings (nAmpEqOn, nAmpBass, nAmpMid, nAmpTreble, nAmpMidHz)
// and the rule that hands them to the channel's stage-keyboard effects chain.
// Thread contract: audio thread (reads parameters as plain values, writes the
// chain's next equaliser setting).
struct ChannelAmpEq
{
    bool on = false;
    float bass = 0.0f, mid = 0.0f, treble = 0.0f, midHz = 850.0f;

    // Missing parameters read as off, 0 dB and 850 Hz.
    static ChannelAmpEq read(const tavrel::engine::ChannelParameters& p) noexcept;
    // The mid band is silenced while the chain's amp unit is on with a type of 8
    // or more; a chain that morphs its own mid frequency keeps it (200..8000 Hz).
    void pushTo(NordEffectsChain& chain) const noexcept;
    // Whether pushTo would leave the chain as it is.
    bool isHeldBy(const NordEffectsChain& chain) const noexcept;
};
