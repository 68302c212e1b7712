#pragma once

#include "engine/EngineParameters.h"

#include <vector>

// The per-channel parameter attributes of a LAYER, in write order, with their read
// rules. Shared by the state writer and reader so that both follow one table.
namespace tavrel::engine::state::detail
{
enum class Kind
{
    real,     // guarded real: non-finite gives the default, then clamp
    integer,  // clamped integer
    boolean,  // boolean
    choice,   // choice index, clamped
    constant  // written as 0, never read (loop, solo)
};

struct LayerAttribute
{
    const char* name;
    Kind kind;
    juce::RangedAudioParameter* (*param)(const ChannelParameters&);
    float fallback, lo, hi;
};

// Attributes before toneProfileRevision (vol .. release) and after it (lcut .. nEqTreble).
const std::vector<LayerAttribute>& layerAttributesHead();
const std::vector<LayerAttribute>& layerAttributesTail();

juce::RangedAudioParameter* parameterOf(const ChannelParameters& p, const LayerAttribute& a);
} // namespace tavrel::engine::state::detail
