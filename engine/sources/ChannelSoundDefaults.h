#pragma once

#include "engine/EngineParameters.h"
#include "engine/state/ToneProfileStore.h"
#include "library/TimbreProfile.h"

// The layers a channel's strip is rebuilt from when it receives a new sound: neutral
// defaults, then the settings the timbre brings (its profile). The stored tone profile
// of the sound is applied last by the engine. Every write goes through the channel's
// host-visible parameters, so the editor, the saved state and automation see it.
// Thread: message thread, under the engine's load lock, with its internal-change
// counter raised by the caller.
struct ChannelSoundDefaults
{
    // attack, release, EQ, auto EQ, filter and amp EQ, cuts and rotary for a new sound.
    static void applyTimbreDefaults(const tavrel::engine::ChannelParameters& p, const juce::String& name,
                                    const juce::String& category, bool freshLoad);
    static void resetChannelFilterParams(const tavrel::engine::ChannelParameters& p);
    // Writes every value the profile sets; unset values leave their parameter alone.
    static void applyTimbreProfile(const tavrel::engine::ChannelParameters& p, const TimbreProfile& profile);
    // Writes a stored tone profile (the user's own settings for this sound on this
    // channel); the rotary mode is clamped to the choices Slow, Stop, Fast.
    static void applyToneValues(const tavrel::engine::ChannelParameters& p, const ToneValues& v);
};
