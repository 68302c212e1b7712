/*
 * Computes the equaliser's coefficients and moves the working copies that process filters with.
 * setParameters turns dB and Hz into targets, controlStepUpdate glides the smoothed copies to them
 * and stops once they rest, and reset jumps straight to them. The bass coefficient has no smoothed
 * copy and takes effect at once.
 */
#include "nord/engine/effects/NordEqUnit.h"

#include "nord/engine/effects/detail/NordEqGainTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Linear gain minus 1 for a gain in dB, interpolated in the table.
float eqGainMinusOne(float db) noexcept
{
    // Four table steps per dB: 1.1 dB gives u = 64.4, so entries 64 and 65 are mixed with weight
    // 0.4. A non-finite gain counts as 0 dB, since converting NaN to an index is undefined.
    const float u = std::clamp(std::isfinite(db) ? 4.0f * db : 0.0f, -60.0f, 60.0f) + 60.0f;
    // At +15 dB u is 120; stopping at 119 keeps n + 1 on the last entry, reached with a fraction
    // of 1.
    const int n = std::min((int) u, 119);
    return kNordEqGainTable[n] + (kNordEqGainTable[n + 1] - kNordEqGainTable[n]) * (u - (float) n);
}

bool smoothToward(float& value, float target, float k) noexcept
{
    const float next = (value - target) * k + target;
    const bool changed = next != value;
    value = next;
    return changed;
}
} // namespace

void NordEqUnit::prepare(double r) noexcept
{
    NordEffectUnitBase::prepare(r);
    eqSmoothing = controlStep == 1.0 ? 0.99077785f : (float) std::pow(0.990777850151062, controlStep);
    // No gain in range equals -1000, so the call below cannot return early and recomputes for the
    // new sample rate. It has to precede reset, which copies the targets.
    lastBass = -1000.0f;
    setParameters(0.0f, 0.0f, 0.0f, 1000.0f);
    reset();
}

void NordEqUnit::setParameters(float bassDb, float midDb, float trebleDb, float midHz) noexcept
{
    if (bassDb == lastBass && midDb == lastMid && trebleDb == lastTreble && midHz == lastMidHz)
        return;
    lastBass = bassDb;
    lastMid = midDb;
    lastTreble = trebleDb;
    lastMidHz = midHz;
    settled = false;

    constexpr double pi = 3.14159265358979323846;
    const double rate = sampleRate;
    const double gb = eqGainMinusOne(bassDb), b = eqGainMinusOne(midDb), w = eqGainMinusOne(trebleDb);

    // Bass: a cut moves the shelf corner up so the cut keeps its width.
    double d = std::tan(pi * 100.0 / rate);
    if (gb < 0.0)
        d /= gb + 1.0;
    bassCoefficient = (float) (2.0 * d / (d + 1.0));
    bassGain = (float) gb;

    // The limit of 0.45 times the rate keeps the tangent's argument below a quarter turn, where it
    // would blow up. A cut lowers this corner, the mirror of the bass shelf.
    double e = std::tan(std::min(0.45 * rate, 4000.0) * pi / rate);
    if (w < 0.0)
        e *= w + 1.0;
    trebleCoefficient = (float) ((e - 1.0) / (e + 1.0));
    trebleGain = (float) w;

    const double hz = std::isfinite(midHz) ? std::max((double) midHz, 20.0) : 1000.0;
    const double h = std::tan(std::min(0.45 * rate, hz) * pi / rate);
    // A cut divides by the linear gain, so half gain doubles i from 1.4142 to 2.8284 and widens
    // the band.
    const double i = b < 0.0 ? 1.4142 / (b + 1.0) : 1.4142;
    const double k = std::sqrt(h * i + 1.0 + h * h);
    midFrequencyCoefficient = (float) (2.0 * h / k);
    // Divided by midDamping this gives b, and the band-pass peaks at 1 / midDamping, so the gain
    // at the centre is 1 + b as long as the band stays inside its limit.
    midGainCoefficient = (float) (i * b / (2.0 * k));
    midDamping = (float) (i / (2.0 * k));
}

void NordEqUnit::reset() noexcept
{
    for (auto& c : channels)
        c = Channel {};
    smoothBassGain = bassGain;
    smoothMidFrequencyCoefficient = midFrequencyCoefficient;
    smoothTrebleCoefficient = trebleCoefficient;
    smoothTrebleGain = trebleGain;
    smoothMidGainCoefficient = midGainCoefficient;
    smoothMidDamping = midDamping;
    // Gives the high-pass in processChannel a gain of 1 at half the sample rate, so it has to
    // follow each change of the smoothed coefficient.
    trebleInputScale = (1.0f - smoothTrebleCoefficient) / 2.0f;
    settled = false;
    controlCounter = 0;
}

void NordEqUnit::controlStepUpdate() noexcept
{
    // A NaN or infinite input leaves the recursions unusable: start them again.
    for (auto& c : channels)
        if (!std::isfinite(c.shelf + c.previousShelfOutput + c.integrator + c.bass))
            c = Channel {};
    // Returning only here lets the state check above run on a settled unit too.
    if (settled)
        return;
    const float k = eqSmoothing;
    bool changed = smoothToward(smoothBassGain, bassGain, k);
    // The |= does not short-circuit, so each value moves on each tick even when an earlier one has
    // already changed.
    changed |= smoothToward(smoothMidFrequencyCoefficient, midFrequencyCoefficient, k);
    changed |= smoothToward(smoothTrebleCoefficient, trebleCoefficient, k);
    changed |= smoothToward(smoothTrebleGain, trebleGain, k);
    changed |= smoothToward(smoothMidGainCoefficient, midGainCoefficient, k);
    changed |= smoothToward(smoothMidDamping, midDamping, k);
    trebleInputScale = (1.0f - smoothTrebleCoefficient) / 2.0f;
    settled = !changed;
}
