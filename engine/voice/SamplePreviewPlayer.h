#pragma once

#include "engine/state/TimbreAudition.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Plays the engine's timbre preview into the output of a block: a published
// preview fades in over 12 ms, ends with a 40 ms fade at the end of its clip, and
// fades out over 12 ms when it is stopped or a newer request supersedes it; a
// cancelled preview stops at once. The clip is read with linear interpolation at
// its own rate, so any clip rate plays at the right pitch at any output rate.
// Thread contract: audio thread. It only tries the state's spin lock and skips
// the block when the loader holds it; it never waits and never allocates.
class SamplePreviewPlayer
{
public:
    static constexpr double kRampSeconds = 0.012;
    static constexpr double kEndFadeSeconds = 0.04;

    // Adds the running preview into the first two channels of `output`.
    static void mixInto(TimbreAudition::State& state, juce::AudioBuffer<float>& output, double outputRate) noexcept;
};
