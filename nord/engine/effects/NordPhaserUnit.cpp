/*
 * Computes the control-rate side of a phaser whose feedback acts within the same sample. Panel
 * values become a phase increment, an amount target and two sweep bounds in table positions. Each
 * control step glides the amount, looks the sweep up in the table and derives the coefficients
 * that the per-sample code reads until the next step. setParameters must run before reset, which
 * starts the bounds at their targets.
 */
#include "nord/engine/effects/NordPhaserUnit.h"

#include "nord/engine/effects/detail/NordPhaserSweepTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Table positions per decade above 10 Hz.
constexpr float kPositionsPerDecade = 42.663334f;
} // namespace

void NordPhaserUnit::prepare(double r) noexcept
{
    NordEffectUnitBase::prepare(r);
    atReference = atReferenceRate();
    warpRatio = kReferenceRate / sampleRate;
    if (atReference)
        bandPole = 0.25f;
    else
    {
        // With a ratio of 1 the warp changes nothing: b = 1/3 and b / (b + 1) = 0.25, the constant
        // above.
        const double b = std::tan(std::min(std::atan(1.0 / 3.0) * warpRatio, 1.5));
        bandPole = (float) (b / (b + 1.0));
    }
    bandPoleComplement = 1.0f - bandPole;
    setParameters(rate, amount);
    reset();
}

void NordPhaserUnit::setParameters(float r, float a) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    const double s = (double) (std::floor(rate + 0.5f) / 127.0f);
    const double perTick = std::trunc((s * s * s * s * 0.001136 + 4.746e-6) * 2147483648.0);
    increment = incrementPerTick(perTick);
    const float d = amount / 128.0f;
    amountTarget = d;
    // Both branches meet at 1.08 for d = 0.5, so the low bound has no step there. Bounds are
    // base-10 logarithms of a frequency: d = 0 at rate 0 gives 1.47712, about 30 Hz, hence
    // position 0.47712 * 42.66 = 20.4.
    const float e = d < 0.5f ? 1.47712f - 2.0f * d * 0.39712f : (2.0f * d - 1.0f) * 1.334f + 1.08f;
    highTarget = (3.17609f + 0.77791f * d - 1.0f) * kPositionsPerDecade;
    const float sf = (float) s;
    lowTarget = ((2.845f + 0.19599986f * d - e) * sf + e - 1.0f) * kPositionsPerDecade;
}

void NordPhaserUnit::reset() noexcept
{
    channels = {};
    phase = 0;
    coefficient = stageCoefficient = previousStageCoefficient = 0.0f;
    amountSmoothed = 0.0f;
    controlCounter = 0;
    low = lowTarget;
    high = highTarget;
    // The derived values of a zero coefficient and amount.
    feedbackShape = 2.0f;
    feedbackPole = -1.0f;
    feedbackGain = 0.0f;
    inputScale = 1.0f;
    lowCutCoefficient = 0.0f;
    lowCutDepth = 0.0f;
    outputScale = 1.5f;
}

void NordPhaserUnit::controlStepUpdate() noexcept
{
    const std::uint32_t before = phase;
    phase += increment;
    if ((std::int32_t) before >= 0 && (std::int32_t) phase < 0)
        low = lowTarget;
    if (phase >= before)
        high = highTarget;

    const float k = smoothing;
    amountSmoothed = (amountSmoothed - amountTarget) * k + amountTarget;
    const float g = 1.0f - (1.0f - amountSmoothed) * (1.0f - amountSmoothed);
    feedbackGain = 0.85f * g;

    const float m = low + nordlfo::triangle(phase) * (high - low);
    // Stopping at size - 2 keeps n + 1 a valid index.
    const int n = std::clamp((int) m, 0, kNordPhaserSweepTableSize - 2);
    const float t0 = kNordPhaserSweepTable[n], t1 = kNordPhaserSweepTable[n + 1];
    const float v = t0 + (t1 - t0) * (m - (float) n);
    coefficient = (coefficient - v) * k + v;

    const float dValue = atReference ? coefficient : warpTangentCoefficient(coefficient);
    const float i = dValue / (1.0f + dValue);
    stageCoefficient = 2.0f * i;
    feedbackShape = 2.0f * (1.0f - i);
    feedbackPole = 2.0f * i - 1.0f;
    const float p = feedbackPole;
    // Each stage passes p times its input straight through, so p^4 of x returns within the same
    // sample, scaled by the feedback gain and the band filter. Dividing by one minus that share
    // solves the loop, and the limit below keeps the divisor above zero.
    const float loop = p * p * p * p * feedbackGain * bandPole;
    const float limited = std::copysign(std::min(std::abs(loop), 0.99999f), loop);
    inputScale = 1.0f / (1.0f - limited);

    const float rValue = atReference ? coefficient * 0.1f : warpTangentCoefficient(coefficient * 0.1f);
    lowCutCoefficient = rValue / (1.0f + rValue);
    lowCutDepth = std::min(2.0f * g, 1.0f);
    outputScale = 1.5f - 0.793f * g;
}
