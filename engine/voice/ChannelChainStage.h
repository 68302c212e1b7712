#pragma once

#include "engine/voice/ChannelRotary.h"

#include <cstdint>

class NordEffectsChain;

// How the render loop sets up a channel's stage-keyboard effects chain before
// the chain runs on the channel: its input and output gains, its level ramp
// and where that ramp sits, its rotary speaker and its tempo lock. A channel
// that plays a stage-keyboard layer or a stage organ model runs its chain the
// way the keyboard does (the rotary of an organ, or of a layer whose amp is the
// rotary type); any other channel runs it plain.
// Thread contract: plain value, filled and applied on the audio thread.
struct ChannelChainStage
{
    enum class Kind : std::uint8_t
    {
        plain,
        pianoLayer,
        synthLayer,
        stageOrgan
    };

    Kind kind = Kind::plain;
    // A layer channel: the layer sends its level to the output (the chain's ramp).
    bool layerLevelOn = false;
    float layerLevel = 1.0f;
    // A stage organ channel: its level and morph word, drive 0..127 and stop
    // mode 0..7, and the channel's rotary amount and mode.
    std::uint64_t organMorphWord = 0;
    int organDrive = 0, organStop = 0;
    float rotaryAmount = 0.0f;
    int rotaryMode = ChannelRotary::stop;
    // The session's rotary word (speed, drive, stop mode, option) for layers
    // whose amp is the rotary type, and whether the level ramp and the rotary
    // run before the reverb.
    std::uint32_t sessionRotaryWord = 64;
    bool levelBeforeRotary = false;
    // The tempo lock: the beat position at the block's start and the beats per
    // sample (0: no lock).
    double tempoPhase = 0.0, beatsPerSample = 0.0;

    // The amp type whose layers play through the chain's rotary speaker.
    static constexpr int kRotaryAmpType = 7;

    // Writes the staging into the chain's fields and its rotary setter.
    void applyTo(NordEffectsChain& chain) const noexcept;
    // The gain the chain's output takes afterwards: layer and stage organ
    // channels sit lower in the mix, the rest as they are.
    float outputScale() const noexcept { return kind == Kind::plain ? 1.0f : 0.622f; }
    // The level a stage organ's morph word gives with the chain's morph sources
    // (wheel, aftertouch, pedal, 0..1); false when the word carries no level.
    static bool organMorphLevel(std::uint64_t word, float wheel, float aftertouch, float pedal, float& gain) noexcept;
};
