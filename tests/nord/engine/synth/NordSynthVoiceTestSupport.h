#pragma once

#include "nord/engine/synth/NordSynthVoiceSet.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace synthtest
{
// TEST-ONLY stand-in for the synth oscillators: a plain sine at the voice's
// increment, so the voice set's pitch, envelope, unison and filter paths can
// be measured on their own.
inline float sineStandIn(const NordSynthVoiceSet&, NordSynthVoice& voice, double increment, float, float, float& right)
{
    double& phase = voice.osc.mainPhase;
    const float out = (float) std::sin(2.0 * M_PI * phase);
    phase += increment;
    phase -= std::floor(phase);
    right = out;
    return out;
}

// TEST-ONLY: an oscillator that turns NaN after its first frames.
inline float nanStandIn(const NordSynthVoiceSet&, NordSynthVoice& voice, double, float, float, float& right)
{
    voice.work += 1.0f;
    const float out = voice.work > 100.0f ? std::nanf("") : 0.5f;
    right = out;
    return out;
}

inline NordSynthVoiceParameters analogParameters()
{
    NordSynthVoiceParameters p;
    p.oscillatorKind = 1;
    p.oscillatorGroup = 0;
    return p;
}

inline std::unique_ptr<NordSynthVoiceSet> makeSet(const NordSynthVoiceParameters& p, double rate = 48000.0,
                                                  int block = 512)
{
    auto set = std::make_unique<NordSynthVoiceSet>();
    set->setParameters(p);
    set->prepare(rate, block);
    set->setOscillator(&sineStandIn);
    return set;
}

struct Stereo
{
    std::vector<float> left, right;
};

inline Stereo renderFrames(NordSynthVoiceSet& set, int frames, int block = 512)
{
    Stereo out { std::vector<float>((size_t) frames), std::vector<float>((size_t) frames) };
    for (int done = 0; done < frames; done += block)
        set.render(out.left.data() + done, out.right.data() + done, std::min(block, frames - done));
    return out;
}
} // namespace synthtest
