/*
 * Turns the input into vibrato or chorus by low-passing it, writing it to two delay lines and
 * reading each line back at a delay that sweeps along a sine, so the pitch rises and falls.
 * configure keeps limited values, update turns them into glide targets, and process moves the
 * glides toward those targets as it renders. One sample loop exists in a gliding and a resting
 * form, and both share a shortcut for blocks with silent input and empty state. prepare must have
 * succeeded before process changes any sample.
 */
#include "organ/engine/ScannerVibrato.h"

#include "organ/engine/OrganRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavreldaw::organ
{
namespace
{
struct ModeRow
{
    // Multiplies 0.88 ms, or 1.12 ms for variant 1. Mode 3 at 48 kHz with full depth scale and no
    // intensity gives 1.04 * 0.88 * 48 = about 43.9 samples of swing to each side.
    float depth; // times the base depth
    // Wet part of the output. Modes 1 to 3 can be fully wet, while mode 4 at full mix and no
    // intensity keeps 0.62 of the dry input, which beats against the moving copy.
    float share;
};
constexpr ModeRow modes[7] = { { 0, 0 }, { 0.34f, 1 }, { 0.67f, 1 }, { 1.04f, 1 }, { 0.38f, 0.38f }, { 0.72f, 0.49f }, { 1.08f, 0.61f } };

// sin(2 pi k / 18) for the 18 scanner taps.
const float* tapOffsets() noexcept
{
    // Built on the first call and kept from then on. prepare makes that call, so the sines are not
    // worked out during rendering.
    static const struct Taps
    {
        float v[18];
        Taps() noexcept
        {
            for (int k = 0; k < 18; ++k)
                v[k] = (float) std::sin(coeff::twoPi * k / 18.0);
        }
    } taps;
    return taps.v;
}

} // namespace

bool ScannerVibrato::prepare(const ScannerSettings& s) noexcept
{
    // Cleared first, so that a refused setting leaves process returning early instead of running
    // on half-changed state.
    ready = false;
    if (!std::isfinite(s.sampleRate) || s.sampleRate < 8000.0 || s.sampleRate > 384000.0 || s.maximumBlock == 0)
        return false;
    settings = s;
    settings.seed = s.seed != 0 ? s.seed : OrganRandom::tag32("SCAN");
    settings.startPhase = coeff::wrapUnit(std::isfinite(s.startPhase) ? s.startPhase : 0.137);
    const double sr = settings.sampleRate;
    rate.configure(sr, 45, 0);
    depth.configure(sr, 32, 0);
    mix.configure(sr, 28, 0);
    spread.configure(sr, 45, 0);
    age.configure(sr, 65, 0);
    noise.configure(sr, 90, 0);
    gain.configure(sr, 24, 1);
    tone.configure(sr, 65, coeff::onePoleCoefficient(sr, 14500));
    leftLine.clear();
    rightLine.clear();
    phase = settings.startPhase;
    // The largest swing, mode 6 with variant 1 and full intensity, is about 1.33 ms, so the delay
    // read stays above 2.8 ms and never reaches ahead of the write position.
    baseDelay = 0.00415 * sr;
    tapOffsets();
    ready = true;
    // A config given before prepare was only stored, since depth and tone targets need the sample
    // rate. They are worked out here, and the loop then starts the glides on them rather than
    // sweeping in from zero.
    update();
    for (auto* sm : { &rate, &depth, &mix, &spread, &age, &noise, &gain, &tone })
        sm->snap(sm->target);
    reset();
    return true;
}

// Clears the sound, the phase and the noise sequence but leaves config and glides as they stand.
// zeroWrites starts at the full line length because freshly cleared lines already hold nothing but
// zeros.
void ScannerVibrato::reset() noexcept
{
    leftLine.clear();
    rightLine.clear();
    lowL1 = lowL2 = lowR1 = lowR2 = 0.0f;
    zeroWrites = FractionalDelayLine::size;
    phase = settings.startPhase;
    noiseState = settings.seed;
}

void ScannerVibrato::configure(const ScannerConfig& c) noexcept
{
    // Keeps the index inside the seven rows of modes.
    config.mode = std::min<std::uint8_t>(c.mode, 6);
    config.variant = c.variant > 1 ? 1 : c.variant;
    config.rateScale = coeff::limited(c.rateScale, 0.5f, 1.5f, 1.0f);
    config.depthScale = coeff::limited(c.depthScale, 0.0f, 1.0f, 1.0f);
    config.mix = coeff::limited(c.mix, 0.0f, 1.0f, 1.0f);
    config.spread = coeff::limited(c.spread, 0.0f, 1.0f, 0.16f);
    config.age = coeff::limited(c.age, 0.0f, 1.0f, 0.12f);
    config.noise = coeff::limited(c.noise, 0.0f, 1.0f, 0.0f);
    config.intensity = coeff::limited(c.intensity, 0.0f, 1.0f, 0.0f);
    config.outputGain = coeff::limited(c.outputGain, 0.0f, 1.5f, 1.0f);
    if (ready)
        update();
}

void ScannerVibrato::update() noexcept
{
    const double sr = settings.sampleRate;
    const float i = config.intensity;
    const float a = coeff::clamp01(config.age + 0.12f * i);
    const ModeRow& row = modes[config.mode];
    const float baseDepthMs = config.variant == 1 ? 1.12f : 0.88f;
    const float baseRate = config.variant == 1 ? 6.82f : 6.48f;
    rate.setTargetIfFinite((1.0f - 0.045f * i) * baseRate * config.rateScale);
    depth.setTargetIfFinite((float) (row.depth * baseDepthMs * config.depthScale * (1.0f + 0.1f * i) * 0.001 * sr));
    spread.setTargetIfFinite((0.038f + 0.024f * i) * config.spread);
    mix.setTargetIfFinite(coeff::clamp01((1.0f - 0.06f * i) * row.share * config.mix));
    age.setTargetIfFinite(a);
    noise.setTargetIfFinite((0.00018f + 0.00008f * a) * config.noise);
    gain.setTargetIfFinite(config.outputGain);
    // Age darkens the tone: 0.12 with variant 0 and no intensity gives 15800 - 732 = 15068 Hz, and
    // full age with variant 1 gives 8800 Hz.
    tone.setTargetIfFinite(coeff::onePoleCoefficient(sr, 15800.0 - 6100.0 * a - (config.variant == 1 ? 900.0 : 0.0)));
}

bool ScannerVibrato::silentBlock(const float* left, const float* right, std::uint64_t n) const noexcept
{
    // Once as many zeros have been written in a row as a line is long, no older sound is left in
    // it. These cheap tests come before the scan of the input.
    if (zeroWrites < FractionalDelayLine::size || lowL1 != 0.0f || lowL2 != 0.0f || lowR1 != 0.0f || lowR2 != 0.0f
        || noise.current != 0.0f || noise.target != 0.0f)
        return false;
    for (std::uint64_t j = 0; j < n; ++j)
        if (left[j] != 0.0f || (right != nullptr && right[j] != 0.0f))
            return false;
    return true;
}

// Reads the two taps around position p and crossfades between them. With p = 0.97 the position is
// 17.46, so taps 17 and 0 are read and tap 0 gets the weight for 0.46.
float ScannerVibrato::scanRead(const FractionalDelayLine& line, double p, float depthSamples) const noexcept
{
    const float* taps = tapOffsets();
    const double a = 18.0 * p;
    const int k = (int) a;
    const float f = (float) (a - k);
    // k is 0 .. 18 (p is a wrapped phase, 1 only by rounding): k % 18 without the division.
    const int t0 = k >= 18 ? k - 18 : k, t1 = k + 1 >= 18 ? k + 1 - 18 : k + 1;
    const double base = baseDelay;
    const float y1 = line.read(taps[t1] * depthSamples + base);
    const float y0 = line.read(taps[t0] * depthSamples + base);
    constexpr float halfPi = 1.5707963267948966f;
    const float s1 = coeff::sinSeries(f * halfPi), s0 = coeff::sinSeries((1.0f - f) * halfPi);
    // The two sine weights add up to 1 on a tap and about 1.41 halfway between taps; dividing by
    // their sum keeps a steady signal at a steady level.
    return (y1 * s1 + y0 * s0) / (s1 + s0 + 1e-12f);
}

// A glide whose step leaves it where it is, to the bit, stays there: the
// step is the same arithmetic on the same values every time. That is a
// glide at its target, or at the last float short of it, where the step
// is too small to move it any more.
bool ScannerVibrato::resting(const ParameterSmoother& s) noexcept
{
    // Works on a copy, so asking does not advance the real glide. Comparing bytes also tells -0
    // from +0, which a float comparison would not.
    ParameterSmoother stepped = s;
    stepped.step();
    return std::memcmp(&stepped.current, &s.current, sizeof s.current) == 0;
}

void ScannerVibrato::process(float* left, float* right, std::uint64_t n) noexcept
{
    if (!ready || left == nullptr || n == 0)
        return;
    // Most blocks find every glide at rest: such a block takes each value as
    // a constant and the phase's step as worked out once, where stepping all
    // eight glides every sample was most of what a scanner switched off cost.
    if (resting(tone) && resting(noise) && resting(rate) && resting(depth) && resting(spread) && resting(mix) && resting(age)
        && resting(gain))
        processAs<false>(left, right, n);
    else
        processAs<true>(left, right, n);
}

template <bool gliding>
void ScannerVibrato::processAs(float* left, float* right, std::uint64_t n) noexcept
{
    // A glide's next value: at rest, the value it steps to is its own.
    const auto next = [](ParameterSmoother& s) __attribute__((always_inline)) { return gliding ? s.step() : s.current; };
    const bool stereo = right != nullptr && right != left;
    // Both ends of the glide must be at zero: after switching off, the wet part still has to fade
    // out. In bypass the buffers keep their input, and outputGain is not applied.
    const bool bypass = config.mode == 0 && std::fabs(mix.current) < 0.000001f && std::fabs(mix.target) < 0.000001f;
    const double sr = settings.sampleRate;
    if (silentBlock(left, stereo ? right : nullptr, n))
    {
        // Silence in with nothing left in the filters or lines: silence out
        // (+0, as the scan of zeros gives); only the glides and the phase move.
        const double restingStep = rate.current / sr;
        for (std::uint64_t j = 0; j < n; ++j)
        {
            // Glides move on through silence too, so they stand where they would have been when
            // sound returns.
            if (gliding)
            {
                tone.step();
                noise.step();
            }
            const float r = next(rate);
            if (gliding)
            {
                depth.step();
                spread.step();
                mix.step();
                age.step();
                gain.step();
            }
            if (!bypass)
            {
                left[j] = 0.0f;
                if (stereo)
                    right[j] = 0.0f;
            }
            phase += gliding ? r / sr : restingStep;
            if (phase >= 1.0)
                phase -= std::floor(phase);
        }
        // The lines hold only zeros, so moving the write positions on by n has the same effect as
        // writing n more zeros.
        leftLine.writeIndex = (leftLine.writeIndex + n) & FractionalDelayLine::mask;
        rightLine.writeIndex = (rightLine.writeIndex + n) & FractionalDelayLine::mask;
        return;
    }
    const double restingStep = rate.current / sr;
    for (std::uint64_t j = 0; j < n; ++j)
    {
        // A NaN or infinity let in here would stay in the recursive filters and spoil the samples
        // that follow.
        const float L = std::isfinite(left[j]) ? left[j] : 0.0f;
        const float R = stereo ? (std::isfinite(right[j]) ? right[j] : 0.0f) : L;
        const float c = next(tone);
        lowL1 += (L - lowL1) * c;
        lowL2 += (lowL1 - lowL2) * c;
        lowR1 += (R - lowR1) * c;
        lowR2 += (lowR1 - lowR2) * c;
        const float nz = next(noise);
        float g = 0.0f, h = 0.0f;
        if (nz > 1e-10f || noise.target > 1e-10f)
        {
            g = OrganRandom::nextNoise32(noiseState);
            h = OrganRandom::nextNoise32(noiseState);
        }
        const float toLeft = lowL2 + g * nz, toRight = lowR2 + h * nz;
        // Filters and lines are fed even in bypass, so the scanner has recent sound to read as
        // soon as it is switched on.
        leftLine.write(toLeft);
        rightLine.write(toRight);
        zeroWrites = toLeft == 0.0f && toRight == 0.0f ? zeroWrites + 1 : 0;
        const float r = next(rate);
        const float d = next(depth);
        const float sp = next(spread);
        const float B = coeff::clamp01(next(mix));
        const float ag = next(age);
        const float gn = next(gain);
        if (!bypass)
        {
            // The channels read half the spread before and after the common phase. Spread 0.16
            // without intensity puts them about 0.006 turns apart, or a tenth of a tap.
            const double pL = coeff::wrapUnit(phase - sp * 0.5), pR = coeff::wrapUnit(phase + sp * 0.5);
            const float wL = scanRead(leftLine, pL, d), wR = scanRead(rightLine, pR, d);
            // The cubic term flattens peaks as age grows: a wet sample of 1 at age 0.12 becomes
            // about 0.9934.
            float outL = ((wL - 0.055f * ag * wL * wL * wL) * B + (1.0f - B) * L) * gn;
            float outR = ((1.0f - B) * R + B * (wR - 0.055f * ag * wR * wR * wR)) * gn;
            left[j] = std::isfinite(outL) ? outL : 0.0f;
            if (stereo)
                right[j] = std::isfinite(outR) ? outR : 0.0f;
        }
        phase += gliding ? r / sr : restingStep;
        if (phase >= 1.0)
            phase -= std::floor(phase);
    }
}
} // namespace tavreldaw::organ
