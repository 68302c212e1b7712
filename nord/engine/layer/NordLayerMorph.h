#pragma once

#include "nord/engine/layer/NordLayerSettings.h"

// The three morph sources of a layer, each 0..1: modulation wheel (CC1),
// aftertouch, control pedal (CC11).
struct NordMorphSources
{
    float wheel = 0.0f, aftertouch = 0.0f, pedal = 0.0f;
};

// The synth values the morphs move, taken from a layer's settings and then moved.
struct NordMorphedSynthValues
{
    NordLayerFilter filter;
    float oscillatorControl = 0.0f, pan = 0.0f, modEnvAmount = 0.0f;
    float lfoRate = 2.5f, lfoAmount = 0.0f;
    std::int32_t arpRangeSemitones = 0;
    float arpGateSmoothing = 1.0f, arpRate = 8.0f;
};

// How a controller moves a layer parameter away from its stored value: each
// target's amounts weight the three sources; level and cutoff move on the
// panel's control scale, so equal amounts sound alike at any stored value.
// Thread contract: pure functions, any thread.
namespace NordLayerMorph
{
// The sources clamped to 0..1 (NaN counts 0).
NordMorphSources clamped(NordMorphSources s) noexcept;
// The weighted sum of one target's amounts.
float sum(const NordMorphAmounts& a, const NordMorphSources& s) noexcept;
// The level after the level target (both layer kinds).
float level(const NordLayerSettings& settings, const NordMorphSources& s) noexcept;
// The synth values from the settings with the synth targets applied.
NordMorphedSynthValues synthValues(const NordLayerSettings& settings, const NordMorphSources& s) noexcept;
// True when a target the layer kind uses holds an amount.
bool hasTargets(const NordLayerSettings& settings, bool synth) noexcept;
} // namespace NordLayerMorph
