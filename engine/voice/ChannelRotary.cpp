/*
 * Simulates a rotary speaker by splitting the sound into low and high bands, writing both to delay
 * lines and reading them back at delays that swing with two rotor phases. prepare sizes the lines
 * and derives the rate-dependent coefficients, so it has to run before process. While the amount
 * is zero, process leaves the audio alone and moves the rotors with advanceRotors; otherwise it
 * steps them sample by sample. advanceIdle covers blocks in which the channel isn't processed, so
 * the rotors keep turning across all three paths.
 */
#include "engine/voice/ChannelRotary.h"
#include "engine/voice/ChannelRotaryTaps.h"

#include <cmath>

namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

double wrapPhase(double p) noexcept
{
    p = std::fmod(p, kTwoPi);
    if (p < 0.0)
        p += kTwoPi;
    // Adding two pi to a tiny negative phase can round to exactly two pi, which would break the
    // half-open range [0, two pi).
    return p >= kTwoPi ? 0.0 : p;
}

// Parabolic sine with one correction pass (about 1e-3 off at worst).
inline float fastSine(double phase) noexcept
{
    // Expects a phase in [0, two pi) and folds it once into -pi..pi, where the parabola holds. At
    // pi / 6 the parabola gives 0.5556 and the correction pass brings it to 0.5.
    float p = (float) phase;
    if (p > juce::MathConstants<float>::pi)
        p -= 2.0f * juce::MathConstants<float>::pi;
    const float j = 1.2732395f * p - 0.4052847f * p * std::abs(p);
    return 0.225f * (j * std::abs(j) - j) + j;
}
} // namespace

using tavrel::engine::detail::tap;
#if defined(__SSE2__)
using tavrel::engine::detail::tapFour;
#endif

ChannelRotary::Targets ChannelRotary::targetsFor(int mode) noexcept
{
    if (mode == stop)
        return { 0.0, 0.0 };
    // Modes above fast count as fast, and values below stop, negative ones included, fall through
    // to slow.
    if (mode >= fast)
        return { 6.67, 5.67 };
    return { 0.8, 0.67 };
}

double ChannelRotary::hornTimeConstant(double target, double speed) noexcept
{
    // A stop target has its own lag, tested first because it would otherwise be taken for ordinary
    // slowing. From 0.8 to 6.67 the lag is 0.9 s, back again 1.2 s, and to rest 1.4 s.
    if (target <= 1e-9)
        return 1.4;
    return target > speed ? 0.9 : 1.2;
}

double ChannelRotary::drumTimeConstant(double target, double speed) noexcept
{
    if (target <= 1e-9)
        return 5.0;
    return target > speed ? 3.2 : 4.5;
}

double ChannelRotary::coefficient(double seconds, double sampleRate) noexcept
{
    // The floor on seconds keeps the division finite. A 0.9 s lag at 48 kHz gives about 0.0000231
    // per sample.
    return 1.0 - std::exp(-1.0 / (juce::jmax(seconds, 0.001) * sampleRate));
}

void ChannelRotary::prepare(double sampleRate, int blockSize)
{
    rate = juce::jmax(sampleRate, 8000.0);
    // At 48 kHz with blocks of 512 this is 960 + 520 = 1480 samples. The longest tap, 0.00235 +
    // 0.00052 s or about 138 samples, stays well inside it.
    length = juce::jmax(128, (int) std::ceil(0.02 * rate) + (blockSize < 2 ? 9 : blockSize + 8));
    if (delay.getNumChannels() != 4 || delay.getNumSamples() != length)
        delay.setSize(4, length);
    amount.reset((int) std::floor(0.055 * rate));
    // One-pole coefficient for the 800 Hz split: the constant is two pi times 800, giving about
    // 0.90 at 48 kHz.
    e = (float) juce::jlimit(0.0, 0.99999, std::exp(-5026.548245743669 / rate));
    oneMinusE = 1.0f - e;
    inputCoefficient = (float) (1.0 - std::exp(-1.0 / (1.5 * rate)));
    gainCoefficient = (float) (1.0 - std::exp(-1.0 / (3.5 * rate)));
    // Comes last because it clears the delay lines sized above and sets the amount to zero with
    // its new ramp length.
    reset();
}

// The crossover states are cleared along with the lines they feed. Rotor phases and speeds are
// left out on purpose of the bypass path, which clears the audio while the rotors go on turning.
void ChannelRotary::clearDelay() noexcept
{
    delay.clear();
    writeIndex = 0;
    lowStateL = lowStateR = 0.0f;
    dirty = false;
}

void ChannelRotary::resetLevel() noexcept
{
    inputPower = outputPower = 0.0f;
    targetGain = smoothedGain = 1.0f;
    counter = 0;
}

void ChannelRotary::reset() noexcept
{
    clearDelay();
    hornPhase = 0.0;
    drumPhase = juce::MathConstants<double>::halfPi;
    hornSpeed = drumSpeed = 0.0;
    amount.setCurrentAndTargetValue(0.0f);
    resetLevel();
}

void ChannelRotary::advanceRotors(int n, double hornTarget, double drumTarget, double cH, double cD) noexcept
{
    if (n <= 0)
        return;
    // speed_k = t + (s - t) q^k, so the phase moves by the sum over k = 1..n:
    // n t + (s - t) q (1 - q^n) / (1 - q).
    auto move = [this, n](double& speed, double& phase, double target, double c, double direction) {
        const double s = speed;
        const double q = juce::jlimit(0.0, 1.0, 1.0 - c);
        const double f = std::pow(q, (double) n);
        // Here 1 - q is c, hence the division by c. For n = 1 the sum is t + q (s - t), the speed
        // after one step, which matches process updating speed before phase. When c is almost zero
        // the quotient is replaced by its limit, n (s - t).
        const double travelled = (double) n * target + (c > 1e-15 ? q * (s - target) * (1.0 - f) / c : (double) n * (s - target));
        speed = target + (s - target) * f;
        phase = wrapPhase(phase + direction * kTwoPi * travelled / rate);
    };
    move(hornSpeed, hornPhase, hornTarget, cH, 1.0);
    // The drum turns against the horn, as in the per-sample loop.
    move(drumSpeed, drumPhase, drumTarget, cD, -1.0);
}

void ChannelRotary::advanceIdle(int n, int mode) noexcept
{
    const auto t = targetsFor(mode);
    // An exponential lag never lands exactly on zero, so a threshold ends the work: a drum
    // stopping from 5.67 with a 5 s lag needs about 112 s to get there.
    if (t.horn == 0.0 && t.drum == 0.0 && std::abs(hornSpeed) <= 1e-9 && std::abs(drumSpeed) <= 1e-9)
        return;
    advanceRotors(n, t.horn, t.drum, coefficient(hornTimeConstant(t.horn, hornSpeed), rate),
                  coefficient(drumTimeConstant(t.drum, drumSpeed), rate));
}

float ChannelRotary::readTap(int line, double d) const noexcept
{
    if (length < 1 || !std::isfinite(d) || line < 0 || line >= delay.getNumChannels())
        return 0.0f;
    return tap(delay.getReadPointer(line), length, writeIndex, (float) d);
}

void ChannelRotary::process(juce::AudioBuffer<float>& buffer, int n, float amountIn, int mode) noexcept
{
    if (buffer.getNumChannels() < 1 || length < 1 || delay.getNumChannels() < 4)
        return;
    n = juce::jlimit(0, buffer.getNumSamples(), n);
    // NaN, infinite and negative amounts become 0, and larger ones are capped at 1.
    amount.setTargetValue(std::isfinite(amountIn) && amountIn > 0.0f ? juce::jmin(amountIn, 1.0f) : 0.0f);

    const auto t = targetsFor(mode);
    const double cH = coefficient(hornTimeConstant(t.horn, hornSpeed), rate);
    const double cD = coefficient(drumTimeConstant(t.drum, drumSpeed), rate);

    // Both values must be near zero: during a fade-out the target is already 0 while the ramp is
    // still audible.
    if (amount.getCurrentValue() <= 1e-6f && amount.getTargetValue() <= 1e-6f)
    {
        // Bypass: the audio is left alone, only the rotors move.
        if (dirty)
            clearDelay();
        // The next switch-on then starts at gain 1 instead of a correction measured on earlier
        // sound.
        resetLevel();
        if (t.horn == 0.0 && t.drum == 0.0 && std::abs(hornSpeed) <= 1e-9 && std::abs(drumSpeed) <= 1e-9)
            return;
        advanceRotors(n, t.horn, t.drum, cH, cD);
        return;
    }
    if (n == 0)
        return;

    // Marks the lines as holding audio, so that bypass clears them once and not on every block.
    dirty = true;
    const bool mono = buffer.getNumChannels() < 2;
    float* outL = buffer.getWritePointer(0);
    float* outR = mono ? nullptr : buffer.getWritePointer(1);
    float* lines[4] = { delay.getWritePointer(lowLeft), delay.getWritePointer(lowRight), delay.getWritePointer(highLeft),
                        delay.getWritePointer(highRight) };
    const float fs = (float) rate;
    const double step = kTwoPi / rate;
    // The state in locals for the length of the call: the output and the lines
    // go through float pointers, which would otherwise make every member a load
    // and a store per sample.
    double hornSpeedNow = hornSpeed, drumSpeedNow = drumSpeed, hornPhaseNow = hornPhase, drumPhaseNow = drumPhase;
    float lowL = lowStateL, lowR = lowStateR, inPower = inputPower, outPower = outputPower;
    float gainTarget = targetGain, gain = smoothedGain;
    std::uint32_t count = counter;
    int writeAt = writeIndex;
    auto amountNow = amount;
    const float eNow = e, oneMinusENow = oneMinusE, powerCoefficient = inputCoefficient, gainStep = gainCoefficient;
    const int len = length;
    // Tap order for both sides: high and low at the still delay, then low at the drum's delay and
    // high at the horn's. The delay values and the mix below rely on these positions.
    const float* const leftTaps[4] = { lines[highLeft], lines[lowLeft], lines[lowLeft], lines[highLeft] };
    const float* const rightTaps[4] = { lines[highRight], lines[lowRight], lines[lowRight], lines[highRight] };

    for (int i = 0; i < n; ++i)
    {
        hornSpeedNow += (t.horn - hornSpeedNow) * cH;
        drumSpeedNow += (t.drum - drumSpeedNow) * cD;
        hornPhaseNow += step * hornSpeedNow;
        if (hornPhaseNow >= kTwoPi || hornPhaseNow < 0.0)
            hornPhaseNow = wrapPhase(hornPhaseNow);
        drumPhaseNow -= step * drumSpeedNow;
        if (drumPhaseNow >= kTwoPi || drumPhaseNow < 0.0)
            drumPhaseNow = wrapPhase(drumPhaseNow);

        // Non-finite input is replaced before the crossover, whose feedback would otherwise keep
        // it. The right side falls back to the left sample.
        float xL = outL[i];
        if (!std::isfinite(xL))
            xL = 0.0f;
        float xR = mono ? xL : outR[i];
        if (!std::isfinite(xR))
            xR = xL;

        lowL = eNow * lowL + oneMinusENow * xL;
        lowR = eNow * lowR + oneMinusENow * xR;
        lines[lowLeft][writeAt] = lowL;
        lines[lowRight][writeAt] = lowR;
        // The high band is the input minus the low band, so the two taps at the still delay add up
        // to the undivided signal.
        lines[highLeft][writeAt] = xL - lowL;
        lines[highRight][writeAt] = xR - lowR;

        const float sinHorn = fastSine(hornPhaseNow);
        const float sinDrum = fastSine(drumPhaseNow);
        const float a = amountNow.getNextValue();
        const float base = 0.00235f * a;
        // Slow already reaches full depth: (0.8 + 0.67) * 0.75 is 1.10, capped at 1. The
        // modulation shrinks only once the summed speeds drop below about 1.33, so it fades out as
        // the rotors come to rest.
        const float depth = juce::jlimit(0.0f, 1.0f, (float) ((std::abs(drumSpeedNow) + std::abs(hornSpeedNow)) * 0.75)) * a;
        // The base delay exceeds the swing, so the delay can't go negative: at 48 kHz and full
        // amount the horn's moves between about 88 and 138 samples.
        const float dHorn = (0.00052f * depth * sinHorn + base) * fs;
        const float dDrum = (0.00022f * depth * sinDrum + base) * fs;
        const float dStill = base * fs;
        const float wet = 0.68f * a;
        const float dry = 1.0f - wet;
        const float amD = 0.12f * 0.62f * depth * sinDrum;
        const float amH = 0.22f * 0.62f * depth * sinHorn;

        const int w = writeAt;
        // The eight taps: both sides of the split at the still delay, the
        // bass at the drum's and the treble at the horn's.
        float l[4], r[4];
#if defined(__SSE2__)
        // When the four-lane read reports false, the scalar loop below fills the same eight
        // values.
        if (!tapFour(leftTaps, rightTaps, len, w, _mm_setr_ps(dStill, dStill, dDrum, dHorn), l, r))
#endif
        {
            const float delays[4] = { dStill, dStill, dDrum, dHorn };
            for (int j = 0; j < 4; ++j)
            {
                l[j] = tap(leftTaps[j], len, w, delays[j]);
                r[j] = tap(rightTaps[j], len, w, delays[j]);
            }
        }
        // The amplitude modulation has opposite signs left and right, so each rotor seems to pass
        // from side to side. At full amount 0.32 of the still signal remains.
        const float left = (l[0] + l[1]) * dry + (l[2] * (1.0f + amD) + l[3] * (1.0f + amH)) * wet;
        const float right = (r[0] + r[1]) * dry + (r[2] * (1.0f - amD) + r[3] * (1.0f - amH)) * wet;

        // Level compensation: slow power followers of input and output.
        const float inPow = mono ? xL * xL : 0.5f * (xL * xL + xR * xR);
        // In mono only the left result is heard, so only it is measured.
        const float outPow = mono ? left * left : 0.5f * (left * left + right * right);
        inPower += (inPow - inPower) * powerCoefficient;
        outPower += (outPow - outPower) * powerCoefficient;
        // The target is refreshed every 64 samples and holds its last value in near silence, where
        // the ratio means little. Powers of 0.04 in and 0.02 out give 1.41; a ratio of 4 would
        // give 2 and is capped at 1.65.
        if ((++count & 63u) == 0 && inPower > 1e-10f && outPower > 1e-11f)
            gainTarget = juce::jlimit(0.72f, 1.65f, std::sqrt(inPower / outPower));
        gain += (gainTarget - gain) * gainStep;

        const float yL = gain * left;
        const float yR = gain * right;
        outL[i] = std::isfinite(yL) ? yL : 0.0f;
        if (outR != nullptr)
            outR[i] = std::isfinite(yR) ? yR : 0.0f;
        // Advances only after the taps are read, so a delay of 0 refers to the sample just
        // written.
        if (++writeAt >= len)
            writeAt = 0;
    }
    hornSpeed = hornSpeedNow;
    drumSpeed = drumSpeedNow;
    hornPhase = hornPhaseNow;
    drumPhase = drumPhaseNow;
    lowStateL = lowL;
    lowStateR = lowR;
    inputPower = inPower;
    outputPower = outPower;
    targetGain = gainTarget;
    smoothedGain = gain;
    counter = count;
    writeIndex = writeAt;
    // The ramp was stepped on a copy; without this the next block would repeat the same stretch of
    // it.
    amount = amountNow;
    // A follower that met a non-finite value starts over rather than keep it.
    if (!std::isfinite(inputPower) || !std::isfinite(outputPower) || !std::isfinite(smoothedGain))
        resetLevel();
}
