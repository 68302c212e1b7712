#pragma once

#include "nord/engine/NordMorphAmounts.h"
#include "nord/engine/layer/NordSplitZones.h"

#include <array>
#include <cstdint>

// The synth filter settings a layer keeps (the voices' tone stage): the same
// fields and defaults as the engine's per-channel filter record, held here so
// the layer needs nothing of the engine.
struct NordLayerFilter
{
    std::uint8_t on = 0;
    std::int32_t type = 1;
    float cutoff = 18000.0f, resonance = 0.0f;
    std::int32_t keyTrack = 0, drive = 0;
    float envAmount = 0.0f, envAttack = 0.001f, envDecay = 45.0f, envRelease = 0.55f;
    std::uint8_t velocity = 0, option = 0;
};

// The morph targets of a layer, in their fixed order: the four common targets
// first (level, cutoff, oscillator control, pan), then the seven synth targets.
enum NordMorphTarget
{
    kLevelMorph,
    kFilterFreqMorph,
    kOscControlMorph,
    kPanMorph,
    kFilterResonanceMorph,
    kFilterEnvAmountMorph,
    kModEnvAmountMorph,
    kLfoRateMorph,
    kLfoAmountMorph,
    kArpRangeMorph,
    kArpRateMorph,
    kNumMorphTargets
};

// Everything of a layer that the message and loader threads change while the
// audio thread plays it: the live settings, the level take-over flags, the split
// word, the morph targets with their bases and the synth filter. The layer hands
// it across as one record (never field by field), so a block sees a whole
// setting, old or new, never a mix.
// A plain value; no thread contract of its own.
struct NordLayerSettings
{
    // Live settings (piano and synth).
    std::int32_t voicing = 0, touch = 1, dynComp = 0, unison = 0;
    std::uint8_t stringRes = 0;
    float stringResLevel = 0.0f;
    std::uint8_t softRelease = 0, pedalNoise = 0;
    std::int32_t octaveShift = 0;
    float level = 1.0f;
    // Live settings (synth).
    float ampAttack = 0.0005f, ampDecay = 45.0f, ampSustain = 1.0f, ampRelease = 0.35f;
    std::uint8_t ampDecayInfinite = 0;
    std::int32_t sampleStartMode = 0;
    float oscillatorControl = 0.0f;
    std::int32_t oscillatorKind = 1, oscillatorGroup = 0, oscillatorWave = 0;
    std::int32_t voiceMode = 0;
    float glide = 0.0f;
    std::int32_t vibratoMode = 0;
    float vibratoRate = 5.6f, vibratoDepth = 18.0f;
    std::int32_t vibratoAmount = 25;
    std::uint8_t arpOn = 0, arpTempoSync = 0, lfoTempoSync = 0, arpKeySync = 0;
    std::int32_t arpMode = 0, arpNoteOrder = 0, arpRangeSemitones = 0, lfoWave = 0, lfoDestination = 1;
    float arpRate = 8.0f, arpGateSmoothing = 1.0f, lfoAmount = 0.0f, lfoRate = 2.5f, vibratoDelay = 0.35f;

    // The engine took over the level (the level morph is ignored) / the morphed
    // level goes to the layer's output gain instead of the voices.
    std::uint8_t levelMorphOff = 0, levelToOutput = 0;

    std::uint32_t splitWord = kNordDefaultSplitWord;
    std::array<NordMorphAmounts, kNumMorphTargets> morphTargets {};
    // Bases of the synth targets that are not live settings.
    std::int32_t lfoRateBase = 40, lfoAmountBase = 0, lfoDestinationCode = 1;
    std::uint8_t lfoRateSync = 0;
    std::int32_t arpRangeBase = 0, arpRateBase = 64;
    std::uint8_t arpRateSync = 1;
    std::int32_t tempo = 120;
    float pan = 0.0f, modEnvAmount = 0.0f; // the stored synth values the pan and envelope morphs move

    NordLayerFilter filter;
};
