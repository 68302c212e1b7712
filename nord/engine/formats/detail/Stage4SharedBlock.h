#pragma once

#include "nord/engine/formats/Stage4Bits.h"

#include <cstddef>
#include <cstdint>

// The block that organ and piano layers share (block 1 and block 9): each
// layer's panel switches in two 2-bit masks (first bit layer 2, second layer 1),
// its level and its level morph.
//
// Thread contract: pure functions; any thread.
namespace tavreldaw::nord::detail
{
constexpr int kPairLevelBit[2] = { 6, 37 };
constexpr int kPairMorphBit[2] = { 13, 44 };

template <typename Layers>
void decodeLayerPair(const Stage4BlockSpan& b, Layers& layers)
{
    const bool encoded = detectOffsetMorphEncoding(b, kPairMorphBit, 2, 127);
    for (int i = 0; i < 2; ++i)
    {
        auto& l = layers[(std::size_t) i];
        l.onPanelA = (std::uint8_t) readProgramBits(b, 2 - i, 1);
        l.onPanelB = (std::uint8_t) readProgramBits(b, 5 - i, 1);
        l.level = (std::int32_t) readProgramBits(b, kPairLevelBit[i], 7);
        l.levelMorph = readMorphTriple(b, kPairMorphBit[i], 8, -127, encoded);
    }
}

template <typename Layers>
std::uint32_t pairMask(const Layers& layers, bool panelB)
{
    const auto on = [panelB](const auto& l) { return (panelB ? l.onPanelB : l.onPanelA) != 0; };
    return (on(layers[0]) ? 1u : 0u) | (on(layers[1]) ? 2u : 0u);
}

template <typename Layers>
void writeLayerPair(Stage4BlockWriter& w, int block, const Layers& e, const Layers& r)
{
    for (int panel = 0; panel < 2; ++panel)
    {
        const auto mask = pairMask(e, panel == 1);
        if (mask != pairMask(r, panel == 1))
            writeProgramBits(w, block, panel == 0 ? 1 : 4, 2, mask);
    }
    for (size_t i = 0; i < 2; ++i)
    {
        if (e[i].level != r[i].level)
            writeProgramBits(w, block, kPairLevelBit[i], 7, (std::uint32_t) e[i].level & 0x7Fu);
        writeMorphTriple(w, block, kPairMorphBit[i], 8, -127, e[i].levelMorph, r[i].levelMorph);
    }
}
} // namespace tavreldaw::nord::detail
