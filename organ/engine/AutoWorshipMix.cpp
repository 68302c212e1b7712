/*
 * Turns the levels of piano, pads, strings and master into slowly moving gains that make room for
 * them in the organ's sound. prepare must succeed first; setSettings and setInputs then store
 * limited values, and update does the work for each block. It smooths the inputs into followers,
 * has targetGains convert those to wanted gains, and moves the held gains toward them. Followers
 * and gains persist between calls, so the result depends on elapsed time as well as on the latest
 * inputs.
 */
#include "organ/engine/AutoWorshipMix.h"

#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/WorshipLayerCurves.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::organ
{
namespace
{
// dB to linear; a non-finite dB value counts as 0 dB.
float gainOf(float db) noexcept { return std::isfinite(db) ? (float) std::pow(10.0, (double) db / 20.0) : 1.0f; }

// The follower and gain law: x moves toward its target by a one-pole step.
float approach(float current, float target, float a) noexcept { return (current - target) * a + target; }
} // namespace

bool AutoWorshipMix::prepare(double sr, std::uint64_t block) noexcept
{
    // Cleared first, so after a refused rate or block size update only returns the gains it holds.
    prepared = false;
    if (!coeff::within(sr, 8000.0, 384000.0) || block == 0)
        return false;
    sampleRate = sr;
    maximumBlock = block;
    prepared = true;
    // Needed here because setSettings skips the times while unprepared.
    computeTimes();
    reset();
    return true;
}

void AutoWorshipMix::reset() noexcept
{
    pianoFollower = padFollower = stringsFollower = masterFollower = 0.0f;
    gains = AutoMixGains {};
}

void AutoWorshipMix::setSettings(const HybridAutoMixSettings& s) noexcept
{
    settings.enabled = s.enabled;
    settings.amount = coeff::limited(s.amount, 0.0f, 1.0f, 0.32f);
    settings.reaction = coeff::limited(s.reaction, 250.0f, 5000.0f, 720.0f);
    settings.recovery = coeff::limited(s.recovery, 800.0f, 10000.0f, 1900.0f);
    settings.maximumAttenuation = coeff::limited(s.maximumAttenuation, 0.0f, 6.0f, 3.0f);
    settings.pianoConflict = coeff::limited(s.pianoConflict, 0.0f, 1.0f, 0.72f);
    settings.padConflict = coeff::limited(s.padConflict, 0.0f, 1.0f, 0.86f);
    settings.stringsConflict = coeff::limited(s.stringsConflict, 0.0f, 1.0f, 0.58f);
    settings.masterProtection = coeff::limited(s.masterProtection, 0.0f, 1.0f, 0.9f);
    settings.lowMidZone = coeff::limited(s.lowMidZone, 0.0f, 1.0f, 0.65f);
    settings.midZone = coeff::limited(s.midZone, 0.0f, 1.0f, 0.72f);
    settings.soloRoomLift = coeff::limited(s.soloRoomLift, 0.0f, 1.0f, 0.45f);
    settings.sidechainMask = s.sidechainMask;
    if (prepared)
        computeTimes();
}

void AutoWorshipMix::setInputs(const HybridEnvelopeInputs& in) noexcept
{
    inputs.pianoEnvelope = coeff::clamp01(in.pianoEnvelope);
    inputs.padEnvelope = coeff::clamp01(in.padEnvelope);
    inputs.stringsEnvelope = coeff::clamp01(in.stringsEnvelope);
    inputs.masterProximity = coeff::clamp01(in.masterProximity);
}

void AutoWorshipMix::computeTimes() noexcept
{
    reactionSeconds = settings.reaction * 0.001f;
    // Recovery is held to at least 1.35 times reaction, so gains return more slowly than they
    // drop. Settings of 5000 ms and 800 ms give 5 s and 6.75 s, not 0.8 s.
    recoverySeconds = std::max(1.35f * reactionSeconds, settings.recovery * 0.001f);
}

AutoMixGains AutoWorshipMix::targetGains() const noexcept
{
    AutoMixGains t;
    if (!settings.enabled || settings.amount <= 0.0f)
        return t;
    const std::uint32_t mask = settings.sidechainMask;
    // Each mask bit admits one source; a cleared bit makes that source count as silent in every
    // formula below.
    const float p = (mask & 1u) != 0 ? worshipSmoothstep(0.12f, 0.92f, pianoFollower) : 0.0f;
    const float d = (mask & 2u) != 0 ? worshipSmoothstep(0.10f, 0.88f, padFollower) : 0.0f;
    const float s = (mask & 4u) != 0 ? worshipSmoothstep(0.14f, 0.90f, stringsFollower) : 0.0f;
    const float m = (mask & 8u) != 0 ? worshipSmoothstep(0.68f, 1.0f, masterFollower) : 0.0f;

    // Who is in the way of whom: pads and strings crowd the layers, piano and
    // strings the organ's mids.
    const float c1 = coeff::clamp01(s * 0.32f * settings.stringsConflict + d * settings.padConflict
                                    + p * 0.12f * settings.pianoConflict);
    const float c2 = coeff::clamp01((s * 0.68f + d * 0.6f + p * 0.2f) * settings.lowMidZone);
    const float c3 = coeff::clamp01((p * 0.86f + s * 0.28f + d * 0.15f) * settings.midZone);

    const float mp = m * settings.masterProtection;
    const float busiest = std::max({ p, d, s });
    // The deepest cut in dB. With the default amount 0.32 and maximum 3 it is 0.96 dB; pads alone
    // at full give c1 = 0.86, so layerDuck aims at -0.83 dB, a gain of about 0.91.
    const float k = settings.amount * settings.maximumAttenuation;
    const auto cut = [&](float x) {
        return gainOf(-std::min(coeff::clamp01(x) * k, settings.maximumAttenuation));
    };
    t.layerDuck = cut(c1);
    t.lowMidGain = cut(0.7f * c2);
    t.midGain = cut(0.72f * c3);
    t.organTrim = cut(0.54f * mp);
    t.outputTrim = cut(mp);
    // The only gain that rises above 1, and it does so when the others are quiet: with defaults
    // and silence it is 0.144 dB, about 1.017. One source at full, or a full master, brings it
    // back to 0 dB.
    t.roomLift = gainOf((1.0f - busiest) * (1.0f - m) * settings.amount * settings.soloRoomLift);
    return t;
}

AutoMixGains AutoWorshipMix::update(std::uint64_t n) noexcept
{
    if (!prepared || n == 0)
        return gains;
    // Steps follow real time, not the number of calls. For 480 samples at 48000 Hz, dt is 0.01 s,
    // and a 0.72 s reaction leaves about 0.986 of the gap.
    const double dt = (double) n / sampleRate;
    const float a = (float) std::exp(-dt / std::max((double) reactionSeconds, 0.25));
    pianoFollower = approach(pianoFollower, inputs.pianoEnvelope, a);
    padFollower = approach(padFollower, inputs.padEnvelope, a);
    stringsFollower = approach(stringsFollower, inputs.stringsEnvelope, a);
    masterFollower = approach(masterFollower, inputs.masterProximity, a);

    const float aDown = (float) std::exp(-dt / (double) reactionSeconds);
    const float aUp = (float) std::exp(-dt / (double) recoverySeconds);
    // The followers must move first, since targetGains reads them and not the raw inputs.
    const AutoMixGains t = targetGains();
    // A falling gain uses the reaction time and a rising one the recovery time. This holds for
    // roomLift too, so the lift fades at the faster rate once someone plays.
    const auto move = [&](float& g, float target) { g = approach(g, target, target < g ? aDown : aUp); };
    move(gains.layerDuck, t.layerDuck);
    move(gains.lowMidGain, t.lowMidGain);
    move(gains.midGain, t.midGain);
    move(gains.organTrim, t.organTrim);
    move(gains.outputTrim, t.outputTrim);
    move(gains.roomLift, t.roomLift);
    return gains;
}
} // namespace tavreldaw::organ
