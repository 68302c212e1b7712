/*
 * Describes the per-channel attributes of a layer as two constant tables, so that code storing or
 * restoring a layer can loop over rows instead of naming each parameter. A row pairs the
 * attribute's name with a read rule, an accessor into ChannelParameters, a default and a range. A
 * caller walks the head table, then the tail, and hands each row to parameterOf together with a
 * channel's parameters to reach the live parameter. The tables hold no channel state, so one copy
 * serves every channel.
 */
#include "engine/state/detail/LayerAttributes.h"

namespace tavrel::engine::state::detail
{
// Each entry reads its parameter through a small accessor (the typed pointer
// converted to the common base).
#define P(field) [](const ChannelParameters& p) -> juce::RangedAudioParameter* { return p.field; }

// Null comes back both for a row without an accessor and for a channel whose field is null, so the
// result needs a check before use.
juce::RangedAudioParameter* parameterOf(const ChannelParameters& p, const LayerAttribute& a)
{
    return a.param != nullptr ? a.param(p) : nullptr;
}

const std::vector<LayerAttribute>& layerAttributesHead()
{
    // Built on the first call and kept from then on, so the returned reference stays valid. The
    // accessors must stay capture-free, or they no longer convert to the plain function pointer in
    // LayerAttribute. The numbers are default, low, high: under the real rule a non-finite attack
    // gives 0.003 and 5.0 clamps to 2.0.
    static const std::vector<LayerAttribute> table {
        { "vol", Kind::real, P(vol), 1.0f, -1.0e9f, 1.0e9f },
        { "transp", Kind::integer, P(transp), 0.0f, -24.0f, 24.0f },
        { "oct", Kind::integer, P(oct), 0.0f, -4.0f, 4.0f },
        { "loop", Kind::constant, P(loop), 0.0f, 0.0f, 0.0f },
        { "mute", Kind::boolean, P(mute), 0.0f, 0.0f, 1.0f },
        { "solo", Kind::constant, P(solo), 0.0f, 0.0f, 0.0f },
        { "on", Kind::boolean, P(on), 1.0f, 0.0f, 1.0f },
        { "comp", Kind::real, P(comp), 0.0f, -1.0e9f, 1.0e9f },
        { "dly", Kind::real, P(dly), 0.0f, -1.0e9f, 1.0e9f },
        { "attack", Kind::real, P(attack), 0.003f, 0.001f, 2.0f },
        { "release", Kind::real, P(release), 0.55f, 0.05f, 12.0f },
    };
    return table;
}

const std::vector<LayerAttribute>& layerAttributesTail()
{
    // The nEqMidHz row carries the same 850 default and 200..8000 range that ChannelAmpEq.cpp uses
    // for the mid frequency; change them together.
    static const std::vector<LayerAttribute> table {
        { "lcut", Kind::real, P(lcut), 0.0f, 0.0f, 1.0f },
        { "hcut", Kind::real, P(hcut), 0.0f, 0.0f, 1.0f },
        { "eqLow", Kind::real, P(eqLow), 0.0f, -12.0f, 12.0f },
        { "eqMid", Kind::real, P(eqMid), 0.0f, -12.0f, 12.0f },
        { "eqHigh", Kind::real, P(eqHigh), 0.0f, -12.0f, 12.0f },
        { "aeq", Kind::boolean, P(aeq), 0.0f, 0.0f, 1.0f },
        { "rvb", Kind::real, P(rvb), 0.0f, -1.0e9f, 1.0e9f },
        { "rotMode", Kind::choice, P(rotMode), 1.0f, 0.0f, 2.0f },
        { "rotAmt", Kind::real, P(rotAmt), 0.0f, 0.0f, 1.0f },
        { "nfOn", Kind::boolean, P(nFilterOn), 0.0f, 0.0f, 1.0f },
        { "nfType", Kind::choice, P(nFilterType), 1.0f, 0.0f, 5.0f },
        { "nfCut", Kind::real, P(nFilterCut), 18000.0f, 13.97f, 32000.0f },
        { "nfRes", Kind::real, P(nFilterRes), 0.0f, 0.0f, 1.0f },
        { "nfTrack", Kind::choice, P(nFilterTrack), 0.0f, 0.0f, 3.0f },
        { "nfDrive", Kind::choice, P(nFilterDrive), 0.0f, 0.0f, 3.0f },
        { "nfBright", Kind::boolean, P(nFilterBright), 0.0f, 0.0f, 1.0f },
        { "nfEnvAmt", Kind::real, P(nFilterEnvAmt), 0.0f, -1.0f, 1.0f },
        { "nfEnvA", Kind::real, P(nFilterEnvA), 0.001f, 0.0005f, 45.0f },
        { "nfEnvD", Kind::real, P(nFilterEnvD), 10.0f, 0.001f, 45.0f },
        { "nfEnvR", Kind::real, P(nFilterEnvR), 0.55f, 0.003f, 45.0f },
        { "nfVel", Kind::boolean, P(nFilterVel), 0.0f, 0.0f, 1.0f },
        { "nEqOn", Kind::boolean, P(nAmpEqOn), 0.0f, 0.0f, 1.0f },
        { "nEqBass", Kind::real, P(nAmpBass), 0.0f, -15.0f, 15.0f },
        { "nEqMid", Kind::real, P(nAmpMid), 0.0f, -15.0f, 15.0f },
        { "nEqMidHz", Kind::real, P(nAmpMidHz), 850.0f, 200.0f, 8000.0f },
        { "nEqTreble", Kind::real, P(nAmpTreble), 0.0f, -15.0f, 15.0f },
    };
    return table;
}
#undef P
} // namespace tavrel::engine::state::detail
