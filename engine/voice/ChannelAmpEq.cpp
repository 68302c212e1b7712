#include "engine/voice/ChannelAmpEq.h"

#include <cmath>

using namespace tavrel::engine;

ChannelAmpEq ChannelAmpEq::read(const ChannelParameters& p) noexcept
{
    ChannelAmpEq a;
    a.on = readBool(p.nAmpEqOn, false);
    a.bass = readFloat(p.nAmpBass, 0.0f);
    a.mid = readFloat(p.nAmpMid, 0.0f);
    a.treble = readFloat(p.nAmpTreble, 0.0f);
    a.midHz = readFloat(p.nAmpMidHz, 850.0f);
    return a;
}

void ChannelAmpEq::pushTo(NordEffectsChain& chain) const noexcept
{
    const float m = chain.ampOn != 0 && chain.ampType >= 8 ? 0.0f : mid;
    float hz = midHz;
    if (chain.isActive())
        hz = std::isfinite(chain.ampMidHz) ? juce::jlimit(200.0f, 8000.0f, chain.ampMidHz) : 850.0f;
    chain.setEqualizer(on, bass, m, treble, hz);
}
