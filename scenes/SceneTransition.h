#pragma once

#include "scenes/SceneRecords.h"
#include "scenes/SceneTargets.h"

#include <array>

// The fader glide of a recall: where the mixer stood when the recall began,
// and the smoothstep blend from there to the scene's values.
// Threads: message thread.
struct SceneTransitionStart
{
    bool valid = false;
    int generation = 0;
    std::array<float, kSceneChannels> vol {};
    std::array<float, kSceneChannels> send {};
    float gain = 1.0f;
    float rvbreturn = 0.72f;
    float masterDb = 0.0f;
    float padGain = 0.9f;
    float padCutoff = 1.0f;
};

namespace scenetransition
{
// Reads the mixer: a channel that is off, muted or empty starts from silence.
SceneTransitionStart snapshot(SceneEngine& engine, ScenePad* pad, SceneMaster* master, int generation);
// The smoothstep curve (3 - 2a) a^2 of progress clamped to 0..1.
float curve(float progress);
// Sets volumes, sends, engine gain and reverb return, pad volume and cutoff
// and the master level between start and target. Returns the master level
// set, or NaN when the master was not touched (the caller moves the fader).
float apply(const SceneTransitionStart& start, const SceneSlot& target, float progress, SceneEngine* engine,
            ScenePad* pad, SceneMaster* master);
} // namespace scenetransition
