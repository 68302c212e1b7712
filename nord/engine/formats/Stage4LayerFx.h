#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/engine/formats/Stage4Bits.h"

#include <array>
#include <cstdint>

// The 52-byte layer-effects block of a Stage 4 program (organ, each piano and
// synth layer), decoded into and written back from a NordLayerFxState.
//
// Thread contract: pure functions; any thread.
namespace tavreldaw::nord
{
// Fills every member but mod2Reserved (left as it is); never fails.
void decodeStage4LayerFx(const Stage4BlockSpan& block, NordLayerFxState& fx) noexcept;

// Writes each member whose new value differs from the old one.
void writeStage4LayerFx(Stage4BlockWriter& writer, int blockNumber, const NordLayerFxState& newFx,
                        const NordLayerFxState& oldFx) noexcept;

// shared: compressor, delay and reverb switches. Copies each shared group from
// source into target; other members are not touched.
void copySharedFxGroups(const std::array<std::uint8_t, 3>& shared, const NordLayerFxState& source, NordLayerFxState& target) noexcept;
} // namespace tavreldaw::nord
