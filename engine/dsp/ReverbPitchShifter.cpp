/*
 * Shifts pitch by reading a delay line at a moving delay: one that shrinks by ratio - 1 samples
 * per sample plays the input ratio times as fast. Two taps half a window apart are crossfaded, so
 * each is silent while its delay jumps. prepare must come before process, as it sizes the lines
 * and derives the steps of phase and phasor.
 */
#include "engine/dsp/ReverbPitchShifter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kResyncInterval = 2048;
} // namespace

void ReverbPitchShifter::prepare(double sampleRate, double newRatio, double windowMs)
{
    ratio = newRatio;
    window = std::clamp(sampleRate * windowMs * 0.001, 512.0, 8192.0);
    guard = std::max(sampleRate * 0.0015, 32.0);
    increment = (ratio - 1.0) / window;
    stepCos = std::cos(kTwoPi * increment);
    stepSin = std::sin(kTwoPi * increment);
    const int len = static_cast<int>(std::ceil(static_cast<float>(guard + window))) + 16;
    left.setSize(len);
    right.setSize(len);
    clear();
}

void ReverbPitchShifter::clear() noexcept
{
    left.clear();
    right.clear();
    phase = 0.0;
    phasorCos = 1.0;
    phasorSin = 0.0;
    counter = 0;
}

float ReverbPitchShifter::cubicTap(const ReverbDelayLine& line, double delay) const noexcept
{
    const int len = line.length();
    const double q = std::clamp(delay, 1.0, static_cast<double>(len - 3));
    const int n = static_cast<int>(q);
    const double frac = q - n;
    int i1 = line.writePos - n;
    double d = 0.0;
    if (frac > 0.0)
    {
        // Delay 10.25 gives n = 10 and frac = 0.25: i1 moves to 11 writes ago, and d = 0.75 leads
        // from there towards the newer sample.
        --i1;
        d = 1.0 - frac;
    }
    auto at = [&](int i) {
        i %= len;
        if (i < 0)
            i += len;
        return static_cast<double>(line.buffer[static_cast<size_t>(i)]);
    };
    const double w0 = -d * (d - 1.0) * (d - 2.0) / 6.0;
    const double w1 = (d + 1.0) * (d - 1.0) * (d - 2.0) / 2.0;
    const double w2 = -(d + 1.0) * d * (d - 2.0) / 2.0;
    const double w3 = (d + 1.0) * d * (d - 1.0) / 6.0;
    return static_cast<float>(w0 * at(i1 - 1) + w1 * at(i1) + w2 * at(i1 + 1) + w3 * at(i1 + 2));
}

void ReverbPitchShifter::process(float inL, float inR, float& outL, float& outR) noexcept
{
    left.write(inL);
    right.write(inR);

    const double p1 = phase;
    double p2 = phase + 0.5;
    if (p2 >= 1.0)
        p2 -= 1.0;
    const double q1 = (1.0 - p1) * window + guard;
    const double q2 = (1.0 - p2) * window + guard;

    // Zero at phase 0, where the first tap's delay jumps by a whole window; 1 - g is zero at phase
    // 0.5, where the second's does.
    const double g = 0.5 - 0.5 * phasorCos;
    outL = static_cast<float>(g * cubicTap(left, q1) + (1.0 - g) * cubicTap(left, q2));
    outR = static_cast<float>(g * cubicTap(right, q1) + (1.0 - g) * cubicTap(right, q2));

    phase += increment;
    // floor also wraps the negative phase that a ratio below 1 gives.
    phase -= std::floor(phase);
    const double c = phasorCos * stepCos - phasorSin * stepSin;
    const double s = phasorCos * stepSin + phasorSin * stepCos;
    phasorCos = c;
    phasorSin = s;
    // Repeated rotation gathers rounding error, so the phasor is regularly recomputed from phase.
    if (++counter >= kResyncInterval)
    {
        counter = 0;
        phasorCos = std::cos(kTwoPi * phase);
        phasorSin = std::sin(kTwoPi * phase);
    }
}
