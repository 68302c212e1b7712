/*
 * Records the mixer's position and later sets it to a blend between that record and a scene's
 * values. Each apply call computes from the fixed snapshot and the given progress, not from the
 * current mixer values, so steps may come late or be skipped without adding up errors.
 */
#include "scenes/SceneTransition.h"

#include <cmath>
#include <limits>

using P = SceneEngine::Param;
using G = SceneEngine::Global;

SceneTransitionStart scenetransition::snapshot(SceneEngine& engine, ScenePad* pad, SceneMaster* master, int generation)
{
    SceneTransitionStart s;
    s.valid = true;
    s.generation = generation;
    for (int c = 0; c < kSceneChannels; ++c)
    {
        if (engine.hasParam(c, P::vol))
        {
            const bool on = engine.get(c, P::on) >= 0.5f;
            const bool muted = engine.hasParam(c, P::mute) && engine.get(c, P::mute) >= 0.5f;
            // The stored fader of a silent channel is not what is heard. A muted channel at 0.8
            // therefore starts at 0, and a glide to 0.8 rises from silence instead of jumping in.
            s.vol[(size_t) c] = on && !muted && engine.channelHoldsSound(c) ? engine.get(c, P::vol) : 0.0f;
        }
        s.send[(size_t) c] = engine.hasParam(c, P::rvb) ? engine.get(c, P::rvb) : 0.0f;
    }
    s.gain = engine.getGlobal(G::gain, 1.0f);
    s.rvbreturn = engine.getGlobal(G::rvbreturn, 0.72f);
    if (master != nullptr)
        s.masterDb = master->levelDb();
    if (pad != nullptr)
    {
        s.padGain = pad->volume();
        s.padCutoff = pad->cutoff();
    }
    return s;
}

float scenetransition::curve(float progress)
{
    const float a = juce::jlimit(0.0f, 1.0f, progress);
    // Flat at both ends, so the glide starts and stops gently: 0.25 gives 2.5 * 0.0625 = 0.156,
    // and 0.5 gives 0.5.
    return (3.0f - 2.0f * a) * a * a;
}

float scenetransition::apply(const SceneTransitionStart& start, const SceneSlot& target, float progress,
                             SceneEngine* engine, ScenePad* pad, SceneMaster* master)
{
    const float c = curve(progress);
    const auto mix = [c](float a, float b) { return a + (b - a) * c; };
    if (engine != nullptr)
    {
        for (int ch = 0; ch < kSceneChannels; ++ch)
        {
            const auto& t = target.channels[(size_t) ch];
            engine->set(ch, P::vol, juce::jlimit(0.0f, 1.0f, mix(start.vol[(size_t) ch], t.vol)));
            engine->set(ch, P::rvb, mix(start.send[(size_t) ch], t.send));
        }
        if (target.hasLive)
        {
            engine->setGlobal(G::gain, mix(start.gain, target.gain));
            engine->setGlobal(G::rvbreturn, mix(start.rvbreturn, target.rvbreturn));
        }
    }
    if (pad != nullptr)
    {
        pad->setVolume(juce::jlimit(0.0f, 1.5f, mix(start.padGain, target.padGain)));
        pad->setCutoff(juce::jlimit(0.0f, 1.0f, mix(start.padCutoff, target.padCutoff)));
    }
    if (target.hasMaster && master != nullptr)
    {
        const float v = mix(start.masterDb, target.masterDb);
        // A NaN or infinite blend leaves the master alone and falls through to the NaN result.
        if (std::isfinite(v))
        {
            master->setLevelDb(juce::jlimit(-60.0f, 10.0f, v));
            return v;
        }
    }
    return std::numeric_limits<float>::quiet_NaN();
}
