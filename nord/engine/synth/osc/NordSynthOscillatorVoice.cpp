/*
 * Turns the host rate into the constants and the FIR kernel the oscillators read while rendering.
 * makeOscillatorContext floors the rate at 8000 Hz, rescales the noise constants and calls
 * designWaveSmoothing. That function samples the target magnitude, transforms it into symmetric
 * taps, windows them and divides by their sum.
 */
#include "nord/engine/synth/osc/NordSynthOscillatorVoice.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double oscVoiceInternalRate = 86804.6875;
constexpr double oscVoicePi = 3.14159265358979323846;

// Magnitude at f Hz of the wave path's smoothing target: a cubed second-order
// Butterworth low-pass at a quarter of 86804.6875 Hz times a half-sample
// cosine; nothing above 43402.34375 Hz.
double oscVoiceSmoothingMagnitude(double f) noexcept
{
    if (f >= oscVoiceInternalRate * 0.5)
        return 0.0;
    const double w = 2.0 * oscVoicePi * f / oscVoiceInternalRate;
    const double b =
        (2.0 * std::cos(w) + 2.0) * 0.292893201 / std::sqrt(std::cos(2.0 * w) * 0.343145996 + 1.029437293642708);
    return b * b * b * std::cos(w * 0.5);
}
} // namespace

namespace NordSynth
{
int designWaveSmoothing(double sampleRate, float* taps65) noexcept
{
    const double rate = std::max(sampleRate, 8000.0);
    // 48000 Hz gives t = 8 and 17 taps; 192000 Hz gives t = 32 and the full 65.
    const int t = std::clamp((int) std::lround(rate * 8.0 / 48000.0), 8, 32);
    double taps[65] {};
    double sum = 0.0;
    for (int k = -t; k <= t; ++k)
    {
        // Inverse cosine transform on a 256-point grid: the 0 Hz and half-rate bins count once,
        // hence the 0.5 against the mirrored bins between them.
        double f = 0.5 * oscVoiceSmoothingMagnitude(0.0)
                   + 0.5 * ((k & 1) != 0 ? -1.0 : 1.0) * oscVoiceSmoothingMagnitude(rate * 0.5);
        for (int i = 1; i <= 127; ++i)
            f += oscVoiceSmoothingMagnitude(i * rate / 256.0) * std::cos(oscVoicePi * i * k / 128.0);
        // A Hann window over t + 1 keeps the two end taps above zero.
        const double tap = f * (0.5 + 0.5 * std::cos(oscVoicePi * k / (t + 1)));
        taps[k + t] = tap;
        sum += tap;
    }
    for (int k = 0; k < 2 * t + 1; ++k)
        taps65[k] = (float) (taps[k] / sum);
    return 2 * t + 1;
}

NordSynthOscillatorContext makeOscillatorContext(double sampleRate) noexcept
{
    NordSynthOscillatorContext c;
    c.sampleRate = std::max(sampleRate, 8000.0);
    const double r = oscVoiceInternalRate / c.sampleRate;
    // Raising the per-sample pole to r keeps its decay per second equal at different rates.
    c.noisePole = std::pow(0.9985, r);
    c.noiseScale = std::sqrt(1.0 / r);
    c.noiseSmoothing = 1.0 - std::pow(0.9995, r);
    c.oversampling = r > 1.42 ? 2 : 1;
    c.nativeWaveRate = std::abs(c.sampleRate - oscVoiceInternalRate) < 0.5;
    c.waveTapCount = designWaveSmoothing(c.sampleRate, c.waveTaps.data());
    return c;
}
} // namespace NordSynth
