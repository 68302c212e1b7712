#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/engine/effects/NordParameterMailbox.h"

#include <cstdint>

// One published effect setting of a chain: the layer's effect settings, the
// tempo they were given with and whether the channel equaliser applies. A
// default slot is the cleared one (every section off, valid 0).
struct NordFxSlot
{
    NordLayerFxState state;
    std::int32_t tempo = 120;
    std::uint8_t applyEq = 1;
    std::uint8_t valid = 0;
};

// The chain's settings path: the message thread publishes slots, the audio
// thread takes the latest one at the top of a block and applies it to the
// units itself, so unit parameters are written by the audio thread only.
using NordFxSlotMailbox = NordParameterMailbox<NordFxSlot>;
