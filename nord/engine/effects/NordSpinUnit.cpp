/*
 * Works out the moving part of a two-rotor effect: setParameters turns the panel values into
 * targets, and controlStepUpdate glides speed, mix and depth towards them and sets gains and delay
 * taps for both rotors from one shared phase. prepare sizes the lines from the sample rate, then
 * runs setParameters before reset, because reset starts the speed at the target just computed.
 */
#include "nord/engine/effects/NordSpinUnit.h"

#include <algorithm>
#include <cmath>

namespace
{
// Phase units per nominal tick of 1 Hz, and the speed's fixed bounds.
constexpr double kIncrementPerHz = 197914.0;
// These are the speeds at rate 0 and 127: 0.7 and 6.3 times 197914, truncated.
constexpr double kSlowestIncrement = 138539.0;
constexpr double kFastestIncrement = 1246858.0;
} // namespace

void NordSpinUnit::prepare(double r)
{
    NordEffectUnitBase::prepare(r);
    rateRatioExact = sampleRate / kReferenceRate;
    atReference = atReferenceRate();
    // The longest tap is 188 samples at the reference rate, so 192 scaled to this rate plus 8
    // covers it.
    inputLines.prepare(256, (std::size_t) std::ceil(rateRatioExact * 192.0) + 8);
    spinDelay = atReference ? 298 : (std::int32_t) std::max(std::lround(rateRatioExact * 298.0), 2L);
    feedbackOffset = atReference ? 2 : (std::int32_t) std::clamp(std::lround(2.0 * rateRatioExact), 1L, 7L);
    delayLines.prepare(512, (std::size_t) spinDelay + 8);
    // Matches neither variant, so setParameters recomputes the crossover for the new sample rate.
    appliedVariant = -1;
    setParameters(rate, amount, variant);
    reset();
}

void NordSpinUnit::setParameters(float r, float a, bool v) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    variant = v;
    // 1. Speed: glide down slower than up.
    const float s = std::floor(rate + 0.5f) / 127.0f * 5.6000004f + 0.7f;
    if (s != speedTarget)
    {
        const double target = std::trunc((double) s * kIncrementPerHz);
        if (s < speedTarget)
        {
            // The target becomes one bound of the clamp in controlStepUpdate, so the glide ends on
            // it exactly.
            minIncrement = target;
            maxIncrement = kFastestIncrement;
            acceleration = -22.0;
        }
        else
        {
            minIncrement = kSlowestIncrement;
            maxIncrement = target;
            acceleration = 42.0;
        }
        speedTarget = s;
    }
    // 2. Mix and modulation depth.
    const float w = std::floor(amount + 0.5f) / 127.0f;
    const float h = variant ? 1.4f : 1.6f;
    float c;
    // Both branches meet at w = 0.5 with floor 0.5, scale h and c 0.5, so the targets do not jump
    // there.
    if (w < 0.5f)
    {
        modulationFloorTarget = 1.0f - w;
        modulationScaleTarget = 1.0f + (h - 1.0f) * 2.0f * w;
        c = w;
    }
    else
    {
        const float g = 2.0f * (w - 0.5f);
        modulationFloorTarget = 0.5f - 0.4f * g;
        c = 0.5f + 0.3f * (w - 0.5f);
        modulationScaleTarget = h + g * ((variant ? 2.0f : 2.4f) - h);
    }
    // At c = 0 this is dry 1 and wet 0; at c = 0.5 both are 0.75; at the largest c, 0.65, dry is
    // 0.5775 and wet 0.8775.
    dryTarget = 1.0f - c * c;
    wetTarget = 2.0f * c - c * c;
    // 3. Crossover.
    if ((int) variant != appliedVariant)
        applyVariant();
}

void NordSpinUnit::applyVariant() noexcept
{
    appliedVariant = (int) variant;
    float k, l;
    if (atReference)
    {
        crossoverPole = variant ? 0.91671f : 0.95748f;
        k = variant ? 0.95835f : 0.97874f;
        l = variant ? 0.04164f : 0.021256f;
    }
    else
    {
        crossoverPole = warpAllpassCoefficient(variant ? 0.91671f : 0.95748f);
        k = (1.0f + crossoverPole) / 2.0f;
        l = (1.0f - crossoverPole) / 2.0f;
    }
    if (variant)
    {
        delayedGain = l, delayedSign = 1.0f;
        directGain = k, directSign = -1.0f;
    }
    else
    {
        delayedGain = k, delayedSign = -1.0f;
        directGain = l, directSign = 1.0f;
    }
}

void NordSpinUnit::reset() noexcept
{
    inputLines.clear();
    delayLines.clear();
    ringLeft = {};
    ringRight = {};
    sections = {};
    for (auto& r : rotors)
        r.value = 0.0f;
    wet = dry = modulationScale = modulationFloor = 0.0f;
    phase = 0;
    index = 0;
    acceleration = 0.0;
    controlCounter = 0;
    // Equal bounds hold the speed at the target, so no glide follows a reset.
    currentIncrement = minIncrement = maxIncrement = std::trunc((double) speedTarget * kIncrementPerHz);
}

NordLinearTap NordSpinUnit::tapAt(float d) const noexcept
{
    return NordLinearTap::at(atReference ? (double) d : (double) d * rateRatioExact);
}

void NordSpinUnit::controlStepUpdate() noexcept
{
    // 1. Speed and phase.
    currentIncrement = std::clamp(currentIncrement + acceleration * controlStep, minIncrement, maxIncrement);
    phase += (std::uint32_t) std::trunc(currentIncrement * controlStep);
    // 2. Mix values.
    const float k = smoothing;
    wet = (wet - wetTarget) * k + wetTarget;
    dry = (dry - dryTarget) * k + dryTarget;
    modulationScale = (modulationScale - modulationScaleTarget) * k + modulationScaleTarget;
    modulationFloor = (modulationFloor - modulationFloorTarget) * k + modulationFloorTarget;
    // 3. Rotors, the right one a quarter turn later.
    for (size_t i = 0; i < 2; ++i)
    {
        Rotor& r = rotors[i];
        const float target = nordlfo::sineShape(phase + (i == 0 ? 0u : 0x40000000u));
        r.value = (r.value - target) * k + target;
        const float e = (r.value + 1.0f) / 2.0f;
        r.gainA = 0.293f * e + 0.707f;
        r.gainB = 0.707f - 0.707f * e;
        const float e2 = e * e;
        // With a floor of 0.5, e = 0.5 gives 0.53 and e = 1 gives 1 before scaling; the fourth
        // power gathers the swell near the rotor's peak.
        r.modulation = (e2 * e2 * (1.0f - modulationFloor) + modulationFloor) * modulationScale;
        // As e goes from 0 to 1 the first two delays grow, 87 to 187 and 101 to 173, while the
        // third shrinks from 188 to 88.
        r.taps[0] = tapAt(87.0f + 100.0f * e);
        r.taps[1] = tapAt(101.0f + 72.0f * e);
        r.taps[2] = tapAt(188.0f - 100.0f * e);
    }
}
