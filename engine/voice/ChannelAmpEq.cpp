/*
 * Reads a channel's amp-EQ parameters into a plain value, then either hands them to the effects
 * chain or tests whether the chain already holds them. Both paths take mid gain and frequency from
 * ampEqMidFor, so the test compares exactly what a push would set.
 */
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

namespace
{
// The mid gain and frequency the chain takes from an amp EQ.
void ampEqMidFor(const ChannelAmpEq& a, const NordEffectsChain& chain, float& m, float& hz) noexcept
{
    m = chain.ampOn != 0 && chain.ampType >= 8 ? 0.0f : a.mid;
    hz = a.midHz;
    // An active chain supplies its own mid frequency. The finite test comes first because jlimit
    // lets NaN through.
    if (chain.isActive())
        hz = std::isfinite(chain.ampMidHz) ? juce::jlimit(200.0f, 8000.0f, chain.ampMidHz) : 850.0f;
}
} // namespace

void ChannelAmpEq::pushTo(NordEffectsChain& chain) const noexcept
{
    float m = 0.0f, hz = 0.0f;
    ampEqMidFor(*this, chain, m, hz);
    chain.setEqualizer(on, bass, m, treble, hz);
}

bool ChannelAmpEq::isHeldBy(const NordEffectsChain& chain) const noexcept
{
    float m = 0.0f, hz = 0.0f;
    ampEqMidFor(*this, chain, m, hz);
    return chain.holdsEqualizer(on, bass, m, treble, hz);
}
